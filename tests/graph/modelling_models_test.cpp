// The models of a graph window: drawn from their formula at the screen's resolution,
// their confidence band, up to three per window in their colours, and the dialog's
// measurement uncertainty and fixed parameters.

#include "graph/fitted_models.h"
#include "graph/modelling_dialog.h"
#include "graph_test_support.h"

#include "graph/graph_state.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace core;
using namespace processing;
using namespace toolkit;
using namespace graph;

namespace {

constexpr int ExploitMenu = 3;
constexpr int ModelItem = 12;

void ReplaceFocusedField(std::string_view text) {
    PushKeyName("End");
    for (int k = 0; k < 60; ++k)
        PushKeyName("Backspace");
    PushText(text);
}

// Tab from the model field to the field `steps` further (2 columns: initial values,
// uncertainty, all points, from, to, band, place).
void TabTo(int steps) {
    for (int k = 0; k < steps; ++k)
        PushKeyName("Tab");
}

class ModellingModels : public GraphWindowTest {
  protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        Graph().Modelling = ModellingMemory{}; // what the dialog offers is program-wide
        Settings.MainUncertaintyText = "";
        Settings.AuxUncertaintyText = "";
    }
    // An RC charge 5(1 - e^(-t/2)) at `n` points over 12 s, alternating error `e`.
    GraphWindow* Charge(int n, long double e) {
        std::vector<GraphPoint> points;
        for (int i = 0; i < n; ++i) {
            const long double t = 12.0L * i / (n - 1);
            points.push_back({t, 5 - 5 * std::exp(-t / 2) + (i % 2 ? e : -e)});
        }
        GraphWindow* w = Make(points);
        w->AbscissaName = "t (s)";
        w->MainName = "U (V)";
        SetBounds(*w, 0, 12, 0, 6, 0, 1);
        EditFlags(*w, [](PlotFlags& f) { f.MarkPoints = false; });
        return w;
    }
    // Runs the dialog: the model, then `fields` (steps from the model field, text).
    void Fit(GraphWindow& w, std::string_view model,
             const std::vector<std::pair<int, std::string>>& fields = {}) {
        ReplaceFocusedField(model);
        int at = 0;
        for (const auto& [step, text] : fields) {
            TabTo(step - at);
            at = step;
            if (text == " ")
                PushKeyName("Space");
            else
                ReplaceFocusedField(text);
        }
        PushKeyName("Enter");  // "ajuster"
        PushKeyName("ctrl+c"); // in the result box
        PushKeyName("Esc");
        w.ChooseMenuItem(ExploitMenu, ModelItem);
    }
};

} // namespace

TEST_F(ModellingModels, TheCurveFollowsTheFormulaBetweenFarPoints) {
    // Six points: between the first two the chord and the curve lie 0,5 V apart.
    GraphWindow* w = Charge(6, 0.002L);
    Fit(*w, "exponentielle");
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    ASSERT_EQ(w->Models.size(), 1u);
    EXPECT_EQ(w->Models[0].CurveText, w->XExpression.str());
    EXPECT_TRUE(w->Flags().TheoryShown);
    const long double t = 1.2L;
    const long double curve = 5 - 5 * std::exp(-t / 2);
    const long double chord = (5 - 5 * std::exp(-2.4L / 2)) / 2;
    EXPECT_GT(Near(*w, Brown, t, curve), 0);
    EXPECT_EQ(Near(*w, Brown, t, chord), 0);
    // Hidden with the theoretical curve it is.
    EditFlags(*w, [](PlotFlags& f) { f.TheoryShown = false; });
    w->Draw();
    EXPECT_EQ(Near(*w, Brown, t, curve), 0);
}

TEST_F(ModellingModels, ThreeModelsInTheirColoursAndPlaces) {
    GraphWindow* w = Charge(40, 0.01L);
    Fit(*w, "exponentielle");
    Fit(*w, "affine", {{7, "2"}});
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    ASSERT_EQ(w->Models.size(), 2u);
    EXPECT_EQ(w->Models[1].Request.Kind, ModelKind::Affine);
    EXPECT_TRUE(w->Models[1].CurveText.empty()); // the theoretical curve stays the first
    const double a = w->Models[1].Result.Values[0], b = w->Models[1].Result.Values[1];
    EXPECT_GT(Near(*w, FittedModelColour(1), 6, a * 6 + b), 0);
    EXPECT_GT(Near(*w, FittedModelColour(0), 6, 5 - 5 * std::exp(-3.0L)), 0);
    // The second place again replaces it; a fourth is refused.
    Fit(*w, "parabole", {{7, "2"}});
    ASSERT_EQ(w->Models.size(), 2u);
    EXPECT_EQ(w->Models[1].Request.Kind, ModelKind::Parabola);
    Fit(*w, "affine", {{7, "4"}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("une fenêtre garde 1 à 3 modèles"), std::string::npos)
        << messages[0].text;
    EXPECT_EQ(w->Models.size(), 2u);
}

TEST_F(ModellingModels, TheBandIsDrawnWhenAsked) {
    // Eight points, 0,3 V of error: a band of a few pixels each side.
    GraphWindow* w = Charge(8, 0.3L);
    Fit(*w, "exponentielle", {{6, " "}});
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    ASSERT_EQ(w->Models.size(), 1u);
    ASSERT_TRUE(w->Models[0].Band);
    std::vector<double> half;
    ASSERT_TRUE(ConfidenceBand(w->Models[0].Request, w->Models[0].Result, {11.0}, half));
    std::vector<double> y;
    ASSERT_TRUE(ModelValues(w->Models[0].Request, w->Models[0].Result, {11.0}, y));
    ASSERT_GT(half[0], 0.15); // five pixels and more on this axis
    EXPECT_GT(Near(*w, Brown, 11, y[0] + half[0], 2), 0);
    EXPECT_GT(Near(*w, Brown, 11, y[0] - half[0], 2), 0);
    // Without it, nothing there.
    Fit(*w, "exponentielle", {{6, " "}});
    ASSERT_FALSE(w->Models[0].Band);
    EXPECT_EQ(Near(*w, Brown, 11, y[0] + half[0], 1), 0);
}

TEST_F(ModellingModels, UncertaintyAndFixedParametersThroughTheDialog) {
    GraphWindow* w = Charge(60, 0.01L);
    Fit(*w, "exponentielle", {{1, "b=5!"}, {2, "0,01"}});
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const std::string box = ClipboardText();
    for (const char* part : {"b = 5 V (fixé)\n", "; ddl = 58 ; χ²/ddl = ", "P(χ² ≥ ",
                             "incertitudes tirées des incertitudes de mesure", "de 0 à 12 s, 60 points"})
        EXPECT_NE(box.find(part), std::string::npos) << part << " in\n" << box;
    // The alternating error of 0,01 V is the uncertainty: χ²/ddl near 1.
    EXPECT_NEAR(w->Models[0].Result.ChiSquare / 58, 1.0, 0.1);
    // A typed model's refit starts from its values, the fixed one still fixed and its
    // bounds kept.
    Fit(*w, "a*(1-exp(-X/tau))", {{1, "a=5!; tau=1; 0<tau<10"}, {2, ""}});
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const std::string again = Graph().Modelling.InitialValues.str();
    EXPECT_EQ(again.rfind("a=5!; τ=", 0), 0u) << again;
    EXPECT_NEAR(std::stod(again.substr(again.find("τ=") + 3, 7).replace(1, 1, ".")), 2.0, 0.01) << again;
    EXPECT_NE(again.find("; 0<tau<10"), std::string::npos) << again;
    // A bad uncertainty is refused, the models untouched.
    Fit(*w, "exponentielle", {{2, "0"}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("nulle ou sans valeur"), std::string::npos) << messages[0].text;
}

TEST_F(ModellingModels, RangeFieldsReadTheDecimalComma) {
    GraphWindow* w = Charge(41, 0.01L); // a point every 0,3 s
    Fit(*w, "exponentielle", {{3, " "}, {4, "1,45"}, {5, "9,35"}});
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_NE(ClipboardText().find("de 1,5 à 9,3 s, 27 points\n"), std::string::npos) << ClipboardText();
    Fit(*w, "exponentielle", {{3, " "}, {4, "un"}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("« sinon de » : ce n'est pas un nombre"), std::string::npos)
        << messages[0].text;
}

TEST_F(ModellingModels, ChannelUncertaintyGivesErrorBarsAndTheFitsWeights) {
    Settings.MainUncertaintyText = "0,5";
    GraphWindow* w = Charge(7, 0.0L); // a point every 2 s
    const long double t = 4, p = 5 - 5 * std::exp(-2.0L);
    EXPECT_EQ(Near(*w, LightRed, t, p + 0.4L), 0);
    // "Cadrer", "barres d'incertitude": a bar of ±0,5 V at each point.
    constexpr int FrameMenu = 2, ErrorBarsItem = 9;
    w->ChooseMenuItem(FrameMenu, ErrorBarsItem);
    EXPECT_TRUE(w->Flags().ErrorBars);
    EXPECT_GT(Near(*w, LightRed, t, p + 0.4L), 0);
    EXPECT_GT(Near(*w, LightRed, t, p - 0.4L), 0);
    EXPECT_EQ(Near(*w, LightRed, t, p + 0.7L), 0);
    // The modelling dialog offers the channel's uncertainty: the fit is weighted.
    Fit(*w, "exponentielle");
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_TRUE(w->Models[0].Result.Weighted);
    Settings.MainUncertaintyText = "";
}

TEST_F(ModellingModels, AdjustByHandThenFitFromThere) {
    GraphWindow* w = Charge(60, 0.01L);
    Fit(*w, "exponentielle", {{1, "b=5!"}});
    ASSERT_EQ(w->Models.size(), 1u);
    const FitResult fitted = w->Models[0].Result;
    const double step = std::pow(10.0, std::floor(std::log10(fitted.Uncertainties[1])));
    // In the result box, "ajuster à la main": Tab from a to τ, the step ten times
    // larger, twenty steps up, then Entrée fits from there.
    ReplaceFocusedField("exponentielle");
    PushKeyName("Enter");
    PushKeyName("alt+m");
    PushKeyName("Tab");
    PushKeyName("PgUp");
    for (int k = 0; k < 20; ++k)
        PushKeyName("Up");
    PushKeyName("Enter");  // the fit from there
    PushKeyName("ctrl+c"); // its result box
    PushKeyName("Esc");
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const std::string start = w->Models[0].Request.InitialValues;
    const std::size_t at = start.find("τ=");
    ASSERT_NE(at, std::string::npos) << start;
    std::string tau = start.substr(at + 3, start.find(';', at) - at - 3);
    std::replace(tau.begin(), tau.end(), ',', '.');
    EXPECT_NEAR(std::stod(tau), fitted.Values[1] + 200 * step, 1e-4 * fitted.Values[1]) << start;
    EXPECT_NE(start.find("b=5!"), std::string::npos) << start;
    // The fit comes back to the same minimum, b still held.
    EXPECT_NEAR(w->Models[0].Result.Values[1], fitted.Values[1], 1e-5 * fitted.Values[1]);
    EXPECT_EQ(w->Models[0].Result.Values[2], 5.0);
    EXPECT_NE(ClipboardText().find("b = 5 V (fixé)"), std::string::npos) << ClipboardText();
    // Échap puts the fitted values back.
    PushKeyName("Enter");
    PushKeyName("alt+m");
    PushKeyName("Up");
    PushKeyName("Esc"); // the hand box
    PushKeyName("Esc"); // nothing more
    w->ChooseMenuItem(ExploitMenu, ModelItem);
    const FitResult again = w->Models[0].Result;
    EXPECT_NEAR(again.Values[0], fitted.Values[0], 1e-6 * std::fabs(fitted.Values[0]));
}
