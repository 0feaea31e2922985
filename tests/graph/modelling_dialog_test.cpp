// "m~O~déliser": the dialog drives the fit, the model becomes the theoretical curve,
// the result box copies its text and makes the model window; refusals change nothing.

#include "graph/modelling_dialog.h"
#include "graph_test_support.h"

#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "toolkit/testing.h"

#include <cmath>

using namespace core;
using namespace processing;
using namespace toolkit;
using namespace graph;

namespace {

constexpr int ExploitMenu = 3;
constexpr int ModelItem = 12;

class Modelling : public GraphWindowTest {
  protected:
    // An RC charge: 5 V, τ = 2 s, a small alternating error, 60 points over 12 s.
    GraphWindow* MakeCharge(unsigned columns = 2) {
        std::vector<GraphPoint> points;
        for (int i = 0; i < 60; ++i) {
            const long double t = 0.2L * i;
            points.push_back({t, 5 - 5 * std::exp(-t / 2) + (i % 2 ? 0.01L : -0.01L), 1 - 0.5L * t});
        }
        GraphWindow* w = Make(points, columns);
        w->AbscissaName = "t (s)";
        w->MainName = "U (V)";
        SetBounds(*w, 0, 12, 0, 6, -5, 1);
        return w;
    }
};

// Replaces the text of the focused field.
void ReplaceFocusedField(std::string_view text) {
    PushKeyName("End");
    for (int k = 0; k < 40; ++k)
        PushKeyName("Backspace");
    PushText(text);
}

TEST_F(Modelling, NamedModelBecomesTheCurveAndTheBoxCopiesItsText) {
    GraphWindow* w = MakeCharge();
    EditFlags(*w, [&](PlotFlags& f) { f.MarkPoints = false; });
    ReplaceFocusedField("exponentielle");
    PushKeyName("Enter");  // "ajuster"
    PushKeyName("ctrl+c"); // in the result box
    PushKeyName("Esc");
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    ASSERT_TRUE(messages.empty()) << messages[0].text;

    const std::string copied = ClipboardText();
    EXPECT_NE(copied.find("Modèle exponentielle : y = a·exp(-x/τ) + b"), std::string::npos) << copied;
    EXPECT_NE(copied.find("τ = 1,99"), std::string::npos) << copied;
    EXPECT_NE(copied.find(" s\n"), std::string::npos) << copied;
    EXPECT_NE(copied.find(", 60 points\n"), std::string::npos) << copied;

    // The curve is the model with its numbers, shown, compiled and kept for the settings.
    const std::string curve = w->XExpression.str();
    EXPECT_EQ(curve.rfind("-5,00", 0), 0u) << curve;
    EXPECT_NE(curve.find("*exp(-X/1,99"), std::string::npos) << curve;
    EXPECT_EQ(Settings.XExpressionText.str(), curve);
    EXPECT_TRUE(w->Flags().TheoryShown);
    EXPECT_NEAR(static_cast<double>(EvaluateExpression(Graph().Forms.XForm, 2)), 5 - 5 * std::exp(-1.0),
                0.01);
    EXPECT_GT(Near(*w, Brown, 6, 5 - 5 * std::exp(-3.0L)), 0);
    EXPECT_EQ(Graph().NewGraphWindow, nullptr);
}

TEST_F(Modelling, RefusedFitsSayWhyAndChangeNothing) {
    const char* const typed[] = {"a*X+(b", "libre", "sqrt(X-a)*b"};
    const char* const said[] = {"parenthèse fermante manquante en position 7", "tapez son expression",
                                "Le modèle n'a pas de valeur en 60 points"};
    for (int k = 0; k < 3; ++k) {
        messages.clear();
        GraphWindow* w = MakeCharge();
        w->XExpression = "X";
        ReplaceFocusedField(typed[k]);
        PushKeyName("Tab");
        ReplaceFocusedField("a=100");
        PushKeyName("Enter");
        w->ChooseMenuItem(ExploitMenu, ModelItem);
        ASSERT_EQ(messages.size(), 1u) << typed[k];
        EXPECT_NE(messages[0].text.find(said[k]), std::string::npos) << messages[0].text;
        EXPECT_EQ(w->XExpression.str(), "X") << typed[k];
        EXPECT_EQ(Settings.XExpressionText.str(), "X") << typed[k];
        EXPECT_FALSE(w->Flags().TheoryShown) << typed[k];
        EXPECT_EQ(Graph().NewGraphWindow, nullptr) << typed[k];
        w->Close();
    }
}

TEST_F(Modelling, ModelWindowHoldsTheModelAndTheResiduals) {
    GraphWindow* w = MakeCharge();
    ReplaceFocusedField("a*(1-exp(-X/tau))");
    PushKeyName("Tab");
    ReplaceFocusedField("a=4; tau=1");
    PushKeyName("Enter");
    PushKeyName("ctrl+c");
    PushKeyName("alt+e"); // "engendrer le modèle"
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    EXPECT_EQ(ClipboardText().rfind("Modèle libre : y = a*(1-exp(-X/tau))\na = 5,0", 0), 0u)
        << ClipboardText();
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    GraphWindow* m = Graph().NewGraphWindow;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Count(), 60u);
    EXPECT_EQ(m->ColumnCount, 3u);
    EXPECT_EQ(m->AbscissaName.str(), "t (s)");
    EXPECT_EQ(m->AuxName.str(), "résidus");
    for (unsigned i = 1; i <= 60; ++i) {
        EXPECT_EQ(m->Data.X(i).Value(), w->Data.X(i).Value());
        EXPECT_NEAR(static_cast<double>(m->Data.P(i).Value() + m->Data.A(i).Value()),
                    static_cast<double>(w->Data.P(i).Value()), 1e-9);
        EXPECT_LT(std::fabs(m->Data.A(i).Value()), 0.02L);
    }
    // The dialog comes back with that model, and the fitted values as its start: the
    // refit settles in fewer iterations.
    auto iterations = [](const std::string& text) {
        const std::size_t at = text.find("convergé en ");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + std::string("convergé en ").size()));
    };
    const int first = iterations(ClipboardText());
    messages.clear();
    PushKeyName("Enter");
    PushKeyName("ctrl+c");
    PushKeyName("Enter");
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ClipboardText().rfind("Modèle libre : y = a*(1-exp(-X/tau))", 0), 0u) << ClipboardText();
    EXPECT_GT(first, 0);
    const int again = iterations(ClipboardText());
    EXPECT_GE(again, 0);
    EXPECT_LT(again, first) << ClipboardText();
}

TEST_F(Modelling, OfferedRangeAndAuxiliaryChannelChooseThePoints) {
    GraphWindow* w = MakeCharge(3);
    OfferModellingRange(4, 1); // the points 1,0 … 4,0 s: 16 of them
    ReplaceFocusedField("affine");
    PushKeyName("Tab"); // valeurs initiales
    PushKeyName("Tab"); // incertitude
    PushKeyName("Tab");
    PushKeyName("Space"); // voie auxiliaire
    PushKeyName("Enter");
    PushKeyName("ctrl+c");
    PushKeyName("Esc");
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const std::string copied = ClipboardText();
    EXPECT_NE(copied.find(", 16 points\n"), std::string::npos) << copied;
    EXPECT_NE(copied.find("a = -0,5"), std::string::npos) << copied;
    EXPECT_NE(copied.find("b = 1"), std::string::npos) << copied;
    // The curve follows the main axis: an auxiliary model is not drawn as it.
    EXPECT_FALSE(w->Flags().TheoryShown);
}

TEST(ModellingDialogText, ModelNamesNumbersAndTypedExpressions) {
    struct Case {
        const char* text;
        std::optional<ModelKind> kind;
    } cases[] = {
        {"2", ModelKind::Affine},
        {" Linéaire ", ModelKind::Linear},
        {"sinusoide amortie", ModelKind::DampedSine},
        {"8", ModelKind::Gaussian},
        {"libre", std::nullopt},
        {"9", std::nullopt},
        {"", std::nullopt},
        {"a*X^n+b", ModelKind::Free},
    };
    for (const Case& c : cases) {
        const auto r = ModelFromText(c.text);
        ASSERT_EQ(r.has_value(), c.kind.has_value()) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->Kind, *c.kind) << c.text;
        if (r->Kind == ModelKind::Free) {
            EXPECT_EQ(r->FreeText, c.text);
        }
    }
}

} // namespace
