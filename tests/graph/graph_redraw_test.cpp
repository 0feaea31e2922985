// The window shows what its data and switches have become after each command that
// changes them: transforms redraw (and reframe where the range changes), the
// theoretical curve breaks where f(X) has no value and its dialog refuses what does not
// compile, and the witness can be switched off in one window.

#include "graph_test_support.h"

#include "graph/theory_curve.h"
#include "toolkit/events.h"

#include <string>

using namespace core;
using namespace toolkit;
using namespace graph;

namespace {

using GraphRedraw = GraphWindowTest;

void TypeIntoFirstFieldAndConfirm(std::string_view text) {
    PushKeyName("End");
    for (int k = 0; k < 30; ++k)
        PushKeyName("Backspace");
    PushText(text);
    PushKeyName("Enter");
}

bool MainInsideBounds(const GraphWindow& w) {
    for (unsigned i = 1; i <= w.Count(); ++i) {
        const long double p = w.Data.P(i).Value();
        if (p < w.Scale().pmin.Value() || p > w.Scale().pmax.Value()) return false;
    }
    return true;
}

// Values far outside the bounds 0..10: the result must be framed to be seen.
TEST_F(GraphRedraw, TransformsThatChangeTheRangeReframeTheWindow) {
    const struct {
        const char* what;
        int item;
        unsigned columns;
    } cases[] = {{"Dérivée", 1, 2}, {"Intégrale", 2, 2}, {"Permute P/Aux", 6, 3}};
    for (const auto& c : cases) {
        std::vector<GraphPoint> points;
        for (int i = 0; i < 8; ++i)
            points.push_back({i * 1.0L, i * i * 100.0L, 500.0L + i * 50});
        GraphWindow* w = Make(points, c.columns);
        w->Draw();
        const int drawings = w->DrawCount;
        w->ChooseMenuItem(4, c.item);
        EXPECT_TRUE(messages.empty()) << c.what;
        EXPECT_TRUE(MainInsideBounds(*w))
            << c.what << " pmin " << w->Scale().pmin.Value() << " pmax " << w->Scale().pmax.Value();
        EXPECT_GT(w->DrawCount, drawings) << c.what;
        // A middle point is drawn where its new value is.
        EXPECT_GT(Near(*w, LightRed, 4, w->Data.P(5).Value(), 2), 0) << c.what;
        w->Close();
    }
}

TEST_F(GraphRedraw, SwappedChannelsTakeTheirReferenceLinesAlong) {
    GraphWindow* w = Make({{1, 2, 50}, {2, 4, 60}, {3, 6, 70}}, 3);
    EditReferenceLines(*w, [&](References& r) {
        r.MainShown = true;
        r.Main = 3;
        r.Aux = 65;
    });
    w->ChooseMenuItem(4, 6);
    EXPECT_TRUE(w->ReferenceLines().AuxShown);
    EXPECT_FALSE(w->ReferenceLines().MainShown);
    EXPECT_EQ(w->ReferenceLines().Aux.Value(), 3);
    EXPECT_EQ(w->ReferenceLines().Main.Value(), 65);
    w->ChooseMenuItem(4, 6);
    EXPECT_TRUE(w->ReferenceLines().MainShown);
    EXPECT_FALSE(w->ReferenceLines().AuxShown);
    EXPECT_EQ(w->ReferenceLines().Main.Value(), 3);
    EXPECT_EQ(w->Data.P(1).Value(), 2);
}

TEST_F(GraphRedraw, SortAndNumericFunctionRedraw) {
    GraphWindow* w = Make({{3, 3}, {1, 1}, {2, 8}, {5, 5}, {4, 4}, {6, 6}});
    EditFlags(*w, [&](PlotFlags& f) {
        f.MarkPoints = false;
        f.JoinPoints = true;
    });
    w->Draw();
    // Drawn in file order the segment 3 -> 1 passes (2, 2); sorted, 1 -> 2 rises to 8.
    EXPECT_GT(Near(*w, LightRed, 2, 2, 1), 0);
    w->ChooseMenuItem(4, 3);
    EXPECT_EQ(Near(*w, LightRed, 2, 2, 1), 0) << "the unsorted segment is gone";
    EXPECT_GT(Near(*w, LightRed, 1.5L, 4.5L, 1), 0) << "the sorted one is drawn";

    TypeIntoFirstFieldAndConfirm("P/2");
    w->ChooseMenuItem(4, 4);
    EXPECT_EQ(w->Data.P(1).Value(), 0.5L);
    EXPECT_GT(Near(*w, LightRed, 1.5L, 2.25L, 1), 0) << "halved values are shown";
    EXPECT_EQ(Near(*w, LightRed, 1.5L, 4.5L, 1), 0) << "the values before the function are gone";
}

TEST_F(GraphRedraw, TheoreticalCurveBreaksWhereItHasNoValue) {
    std::vector<GraphPoint> points;
    for (int i = 1; i <= 9; ++i)
        points.push_back({i * 1.0L, 0});
    GraphWindow* w = Make(points);
    SetBounds(*w, 0, 10, -10, 10, 0, 10);
    EditFlags(*w, [&](PlotFlags& f) {
        f.MarkPoints = false;
        f.TheoryShown = true;
    });

    // A pole at a point: the curve goes up to X = 4 and on from X = 6, nothing between.
    w->XExpression = "1/(X-5)";
    w->Draw();
    EXPECT_NE(w->TheoryError, 0);
    EXPECT_GT(Near(*w, Brown, 3.5L, -1.0L / 1.5L, 2), 0) << "segment 3-4";
    EXPECT_GT(Near(*w, Brown, 6.5L, 1.0L / 1.5L, 2), 0) << "segment 6-7";
    for (long double x : {4.5L, 5.5L})
        EXPECT_EQ(Near(*w, Brown, x, x < 5 ? -0.5L : 0.5L, 3), 0) << x;

    // No value left of 5: nothing drawn there, the curve from 5 on.
    w->XExpression = "sqrt(X-5)";
    w->Draw();
    const Rect client = ClientOnScreen(*w);
    EXPECT_EQ(CountColour(Brown, client.X1, client.Y1, Screen(*w, 5, 0).first - 1, client.Y2), 0);
    EXPECT_GT(Near(*w, Brown, 7.5L, std::sqrt(2.5L), 2), 0);
}

TEST_F(GraphRedraw, TheoryTextsThatDoNotCompileAreRefusedWithTheirPosition) {
    const struct {
        const char* text;
        const char* part; // empty: accepted
    } cases[] = {
        {"2*X+1", ""},
        {"", ""},
        {"   ", ""},
        {"T+1", "la variable est X (l'abscisse)"},
        {"X+abc", "en position 3"},
        {"sin(X", "parenthèse fermante manquante"},
    };
    for (const auto& c : cases) {
        const std::string problem = TheoryTextProblem(c.text);
        if (*c.part == 0) {
            EXPECT_EQ(problem, "") << c.text;
        } else {
            EXPECT_NE(problem.find("fonction de X refusée"), std::string::npos) << c.text << ": " << problem;
            EXPECT_NE(problem.find(c.part), std::string::npos) << c.text << ": " << problem;
        }
    }
    // "nom inconnu" gets the hint, other faults do not.
    EXPECT_EQ(TheoryTextProblem("sin(X").find("la variable est X"), std::string::npos);
}

TEST_F(GraphRedraw, TheoryDialogKeepsARefusedTextAndAnEmptyOneSwitchesTheCurveOff) {
    GraphWindow* w = Make({{2, 1}, {4, 1}, {6, 1}, {8, 1}});
    EditFlags(*w, [&](PlotFlags& f) { f.MarkPoints = false; });
    TypeIntoFirstFieldAndConfirm("X");
    w->ChooseMenuItem(3, 8);
    ASSERT_TRUE(w->Flags().TheoryShown);
    ASSERT_GT(Near(*w, Brown, 7, 7), 0);

    // Refused: the dialog stays open until Esc (the empty queue), nothing changes.
    TypeIntoFirstFieldAndConfirm("T*2");
    w->ChooseMenuItem(3, 8);
    EXPECT_EQ(w->XExpression.str(), "X");
    EXPECT_TRUE(w->Flags().TheoryShown);

    TypeIntoFirstFieldAndConfirm("");
    w->ChooseMenuItem(3, 8);
    EXPECT_FALSE(w->Flags().TheoryShown);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(CountInClient(*w, Brown), 0);
}

TEST_F(GraphRedraw, WitnessIsSwitchedOffAndOnInOneWindow) {
    Series source;
    ASSERT_TRUE(source.Allocate(2));
    source.X(1) = 2;
    source.P(1) = 2;
    source.X(2) = 8;
    source.P(2) = 8;
    source.SetCount(2);
    MemoriseWitness(source);
    GraphWindow* other = Make({});
    GraphWindow* w = Make({}); // on top of the other
    for (GraphWindow* g : {w, other})
        EditFlags(*g, [](PlotFlags& f) { f.WitnessShown = true; });
    w->Draw();
    ASSERT_GT(Near(*w, Black, 5, 5, 2), 0);
    w->ChooseMenuItem(2, 7);
    EXPECT_FALSE(w->Flags().WitnessShown);
    EXPECT_EQ(Near(*w, Black, 5, 5, 2), 0);
    EXPECT_TRUE(other->Flags().WitnessShown) << "other windows keep theirs";
    w->ChooseMenuItem(2, 7);
    EXPECT_GT(Near(*w, Black, 5, 5, 2), 0);
}

} // namespace
