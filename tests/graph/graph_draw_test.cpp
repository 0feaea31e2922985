#include "graph_test_support.h"

using namespace core;
using namespace toolkit;
using namespace graph;

namespace {

using GraphDraw = GraphWindowTest;

TEST_F(GraphDraw, AxesArrowsAndLabelsStandWhereTheyBelong) {
    GraphWindow* w = Make({}, 3);
    w->MainName = "PPPPPPPP";
    w->AuxName = "AAAAAAAA";
    const int drawings = w->DrawCount;
    w->Draw();

    EXPECT_EQ(Pixel(Screen(*w, 5.5L, 0).first, Screen(*w, 5.5L, 0).second), Black) << "abscissa axis";
    EXPECT_EQ(Pixel(Screen(*w, 0, 3.5L).first, Screen(*w, 0, 3.5L).second), Red) << "main axis";
    EXPECT_EQ(Pixel(Screen(*w, 10, 3.5L).first, Screen(*w, 10, 3.5L).second), Green) << "auxiliary axis";
    // Arrow heads: the upper branch of the abscissa arrow, the right branch of the main one.
    EXPECT_GT(Near(*w, Black, 10 - 10.0L / 60, 10.0L / 100), 0);
    EXPECT_GT(Near(*w, Red, 10.0L / 100, 10 - 10.0L / 60), 0);
    EXPECT_GT(Near(*w, Green, 10 - 10.0L / 100, 10 - 10.0L / 60), 0);
    // Eleven graduations across the abscissa axis: one below the axis at each tenth.
    for (int k = 1; k <= 10; ++k)
        EXPECT_GT(Near(*w, Black, k, -0.07L, 0), 0) << "tick " << k;

    const auto [mx, my] = Screen(*w, 0, 10);  // top of the main axis
    const auto [ax, ay] = Screen(*w, 10, 10); // top of the auxiliary axis
    // The pmax label stands above the top of the main axis, centred on it.
    EXPECT_GT(CountColour(Red, mx - 24, my - 10, mx - 3, my - 1), 0);
    EXPECT_GT(CountColour(Red, mx + 3, my - 10, mx + 24, my - 1), 0);
    // The main name hangs from the top of the axis, starting at it (right of the arrow).
    EXPECT_GT(CountColour(Red, mx + 12, my + 2, mx + 50, my + 10), 0);
    EXPECT_EQ(CountColour(Red, mx - 24, my + 2, mx - 12, my + 10), 0);
    // The auxiliary name ends at the auxiliary axis.
    EXPECT_GT(CountColour(Green, ax - 50, ay + 2, ax - 12, ay + 10), 0);
    EXPECT_EQ(CountColour(Green, ax + 12, ay + 2, ax + 24, ay + 10), 0);
    // The xmin label hangs below the abscissa axis, centred on xmin, a twentieth down.
    const auto [lx, ly] = Screen(*w, 0, -0.5L);
    EXPECT_GT(CountColour(Black, lx - 24, ly, lx - 3, ly + 9), 0);
    EXPECT_GT(CountColour(Black, lx + 3, ly, lx + 24, ly + 9), 0);
    EXPECT_EQ(w->DrawCount, drawings + 1);
    EXPECT_FALSE(w->TableShown);
}

TEST_F(GraphDraw, ThickLinesGiveThreePixelLinesAndLineWidthReturnsToOne) {
    for (bool thick : {false, true}) {
        Settings.ThickLines = thick;
        GraphWindow* w = Make({});
        w->Draw();
        const auto [x, y] = Screen(*w, 5.5L, 0);
        EXPECT_EQ(Pixel(x, y), Black);
        EXPECT_EQ(Pixel(x, y - 1) == Black && Pixel(x, y + 1) == Black, thick) << "thick " << thick;
        EXPECT_NE(Pixel(x, y - 2), Black);
        const auto [mx, my] = Screen(*w, 0, 5.5L);
        EXPECT_EQ(Pixel(mx - 1, my) == Red && Pixel(mx + 1, my) == Red, thick) << "thick " << thick;
        EXPECT_EQ(Settings.LineWidth, 1);
        w->Close();
    }
}

TEST_F(GraphDraw, SpectrumSticksOnlyOnStrictInnerMaxima) {
    // Point 1 is the largest but an end; points 3-4 a plateau; point 6 a strict maximum;
    // point 7 an end.
    GraphWindow* w = Make({{1, 5}, {2, 1}, {3, 3}, {4, 3}, {5, 1}, {6, 4}, {7, 2}});
    EditFlags(*w, [&](PlotFlags& f) {
        f.SpectrumMode = true;
        f.JoinPoints = true;
    });
    w->Draw();
    EXPECT_GT(Near(*w, LightRed, 6, 2, 0), 0) << "stick of point 6";
    for (long double x : {1.0L, 2.0L, 3.0L, 4.0L, 5.0L, 7.0L})
        EXPECT_EQ(Near(*w, LightRed, x, 0.5L, 1), 0) << "no stick at " << x;
    EXPECT_EQ(Near(*w, LightRed, 1.5L, 3, 2), 0) << "no segment in spectrum mode";
}

TEST_F(GraphDraw, SegmentsMarkersAndRangeTest) {
    GraphWindow* w = Make({{1, 1, 9}, {3, 3, 7}, {5, 40, 5}}, 3);
    EditFlags(*w, [&](PlotFlags& f) {
        f.JoinPoints = true;
        f.MarkPoints = true;
    });
    w->Draw();
    EXPECT_GT(Near(*w, LightRed, 2, 2), 0) << "main segment 1-2";
    EXPECT_EQ(Near(*w, LightRed, 4, 5, 2), 0) << "main value 40 is far outside: no segment";
    EXPECT_GT(Near(*w, Green, 2, 8), 0) << "auxiliary segment";
    EXPECT_GT(Near(*w, Green, 4, 6), 0) << "auxiliary segments have no range test";
    const auto [mx, my] = Screen(*w, 1, 1);
    EXPECT_EQ(Pixel(mx - MarkRadius, my), LightRed) << "marker cross";
    EXPECT_EQ(Pixel(mx, my + MarkRadius), LightRed);
}

TEST_F(GraphDraw, OnePointWithoutMarkersShowsOnlyTheAxes) {
    GraphWindow* w = Make({{5, 5, 5}}, 3);
    EditFlags(*w, [&](PlotFlags& f) {
        f.JoinPoints = true;
        f.MarkPoints = false;
    });
    w->Draw();
    EXPECT_EQ(CountInClient(*w, LightRed), 0);
    EXPECT_GT(CountInClient(*w, Black), 0);
}

TEST_F(GraphDraw, TheoreticalCurveStartsAtTheSecondPoint) {
    for (unsigned n : {2u, 3u}) {
        std::vector<GraphPoint> points;
        for (unsigned i = 1; i <= n; ++i)
            points.push_back({static_cast<long double>(2 * i), 1});
        GraphWindow* w = Make(points);
        EditFlags(*w, [&](PlotFlags& f) {
            f.MarkPoints = false;
            f.TheoryShown = true;
        });
        w->XExpression = "X";
        w->Draw();
        const Rect client = ClientOnScreen(*w);
        EXPECT_EQ(CountColour(Brown, client.X1, client.Y1, Screen(*w, 4, 0).first - 2, client.Y2), 0)
            << "never between points 1 and 2, n=" << n;
        EXPECT_EQ(Near(*w, Brown, 5, 5, 1) > 0, n == 3) << "segment from point 2 to 3, n=" << n;
        w->Close();
    }
}

TEST_F(GraphDraw, WitnessOfOnePointIsNotDrawnTwoPointsAre) {
    for (unsigned n : {1u, 2u}) {
        Series source;
        ASSERT_TRUE(source.Allocate(2));
        source.X(1) = 2;
        source.P(1) = 2;
        source.X(2) = 8;
        source.P(2) = 8;
        source.SetCount(n);
        MemoriseWitness(source);
        GraphWindow* w = Make({});
        EditFlags(*w, [&](PlotFlags& f) { f.WitnessShown = true; });
        w->Draw();
        if (n == 1)
            EXPECT_EQ(Near(*w, Black, 2, 2, 1), 0);
        else
            EXPECT_GT(Near(*w, Black, 5, 5, 2), 0);
        w->Close();
    }
}

TEST_F(GraphDraw, AuxiliaryAxisRule) {
    struct Case {
        bool auxEnabled, acquired;
        unsigned columns;
        bool axis;
    } cases[] = {
        {true, false, 2, true}, // not acquired yet, the auxiliary channel will be measured
        {false, false, 3, false},
        {false, true, 3, true},
        {true, true, 2, false},
    };
    for (const auto& c : cases) {
        Settings.AuxEnabled = c.auxEnabled;
        GraphWindow* w = Make({}, c.columns);
        w->Acquired = c.acquired;
        // A repaint draws the axes without acquiring; an acquired window once its creator
        // has drawn it (before that a repaint only clears it).
        if (c.acquired) w->Draw();
        w->Refresh();
        EXPECT_EQ(Near(*w, Green, 10, 3.5L, 0) > 0, c.axis)
            << c.auxEnabled << " " << c.acquired << " " << c.columns;
        EXPECT_EQ(w->Acquired, c.acquired);
        w->Close();
    }
}

TEST_F(GraphDraw, FirstDrawRunsTheAcquisitionBetweenAxesAndPoints) {
    GraphWindow* w = Make({});
    w->Acquired = false;
    int runs = 0;
    const int drawings = w->DrawCount;
    actions.Acquire = [&](GraphWindow& window) {
        ++runs;
        EXPECT_EQ(window.DrawCount, drawings + 1) << "the axes are drawn first";
        EXPECT_GT(CountInClient(window, Black), 0) << "the axes are on the screen";
        window.Data.X(1) = 5;
        window.Data.P(1) = 5;
        window.Data.SetCount(1);
    };
    w->Draw();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w->Acquired);
    EXPECT_GT(Near(*w, LightRed, 5, 5), 0) << "the acquired point is drawn";
    w->Draw();
    EXPECT_EQ(runs, 1);
}

TEST_F(GraphDraw, HiddenContentsDrawNothing) {
    GraphWindow* w = Make({{5, 5}});
    w->Draw();
    ASSERT_GT(Near(*w, LightRed, 5, 5), 0);
    w->ContentsHidden = true;
    w->Data.X(1) = 2;
    w->Data.P(1) = 2;
    const int drawings = w->DrawCount;
    w->Draw();
    EXPECT_EQ(w->DrawCount, drawings);
    EXPECT_EQ(Settings.FrameFlagCopy, 1);
    EXPECT_EQ(Near(*w, LightRed, 2, 2), 0);
    EXPECT_GT(Near(*w, LightRed, 5, 5), 0) << "not even cleared";
}

TEST_F(GraphDraw, HugeValuesAreClippedToTheArea) {
    GraphWindow* w = Make({{2, 5, 5}, {8, 1e37L, -1e37L}}, 3);
    EditFlags(*w, [&](PlotFlags& f) { f.JoinPoints = true; });
    w->Draw();
    const Rect client = ClientOnScreen(*w);
    EXPECT_GT(CountColour(Green, client.X1, client.Y2 - 3, client.X2, client.Y2), 0)
        << "runs to the bottom edge";
    EXPECT_EQ(Near(*w, LightRed, 5, 7, 3), 0) << "no main segment to a value out of range";
}

TEST_F(GraphDraw, EqualBoundsStillDrawTheirPoint) {
    GraphWindow* w = Make({{5, 5, 5}});
    w->AutoScale(); // xmin = xmax = 5
    EXPECT_EQ(w->Scale().xmin.Value(), w->Scale().xmax.Value());
    EXPECT_GT(Near(*w, LightRed, 5, 5), 0);
}

} // namespace

namespace {

using GraphDrawTheory = GraphWindowTest;

// The compiled X form is shared by every window: a window whose own text does not
// compile must not draw the curve another window compiled before it.
TEST_F(GraphDrawTheory, AFaultyExpressionDrawsNoCurve) {
    const std::vector<GraphPoint> points{{2, 1}, {4, 1}, {6, 1}, {8, 1}};
    GraphWindow* good = Make(points);
    EditFlags(*good, [&](PlotFlags& f) {
        f.MarkPoints = false;
        f.TheoryShown = true;
    });
    good->XExpression = "X";
    good->Draw();
    ASSERT_GT(Near(*good, Brown, 7, 7), 0);
    good->Close();

    GraphWindow* faulty = Make(points);
    EditFlags(*faulty, [&](PlotFlags& f) {
        f.MarkPoints = false;
        f.TheoryShown = true;
    });
    faulty->XExpression = "X*(";
    faulty->Draw();
    EXPECT_EQ(CountInClient(*faulty, Brown), 0);
}

} // namespace

namespace {

using GraphDrawEqualBounds = GraphWindowTest;

// One point far from zero: the abscissa bounds and the auxiliary bounds come out equal
// and must still place the point and its auxiliary value on the screen.
TEST_F(GraphDrawEqualBounds, OneHugePointIsDrawnWithItsAuxiliaryValue) {
    const long double x = Real(1e20L).Value(), a = Real(3e25L).Value();
    GraphWindow* w = Make({{x, 5, a}}, 3);
    w->AutoScale();
    ASSERT_EQ(w->Scale().xmin.Value(), w->Scale().xmax.Value());
    EditScale(*w, [&](Bounds& b) { b.amin = b.amax = a; });
    const long double middle = (w->Scale().pmin.Value() + w->Scale().pmax.Value()) / 2;
    EXPECT_NEAR(static_cast<double>(w->AuxToMain(a)), static_cast<double>(middle), 1e-9);
    EditFlags(*w, [&](PlotFlags& f) { f.MarkPoints = true; });
    // With one point the auxiliary marker covers the main one: look at each alone.
    w->ColumnCount = 2;
    w->Draw();
    EXPECT_GT(Near(*w, LightRed, x, 5), 0);
    w->ColumnCount = 3;
    w->Draw();
    EXPECT_GT(Near(*w, Green, x, middle), 0);
}

} // namespace
