// Reading a graph window at the edges of its data: zoom corners on a constant curve
// or on one abscissa, and a zoom on one point.

#include "graph_test_support.h"

#include "graph/cursors.h"
#include "graph/zoom.h"
#include "toolkit/events.h"

using namespace core;
using namespace graph;

namespace {

using ReadingEdges = GraphWindowTest;

void Keys(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        ASSERT_TRUE(toolkit::PushKeyName(key)) << key;
}

TEST_F(ReadingEdges, ZoomCornersOnOneHeightOrOneAbscissaZoomTheOtherWayOnly) {
    const struct {
        const char* what;
        std::vector<GraphPoint> points;
        std::vector<const char*> keys; // between the two Z
        long double xmin, xmax, pmin, pmax;
    } cases[] = {
        // on the curve, from the second point to the fourth of a constant
        {"a constant curve", {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}, {"Right", "Right"}, 2, 4, 0, 10},
        // two points measured at one abscissa
        {"one abscissa", {{1, 1}, {3, 2}, {3, 6}, {5, 8}}, {"Right"}, 0, 10, 2, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GraphWindow* w = Make(c.points);
        w->Draw();
        Keys({"Tab", "Home", "Right", "z"});
        for (const char* key : c.keys)
            Keys({key});
        Keys({"z", "Esc"});
        w->ChooseMenuItem(3, 13);
        ASSERT_EQ(w->Reading.Zoom.size(), 1u);
        EXPECT_EQ(w->Scale().xmin.Value(), c.xmin);
        EXPECT_EQ(w->Scale().xmax.Value(), c.xmax);
        EXPECT_EQ(w->Scale().pmin.Value(), c.pmin);
        EXPECT_EQ(w->Scale().pmax.Value(), c.pmax);
    }
}

TEST_F(ReadingEdges, BothCornersOnOnePointZoomNothing) {
    GraphWindow* w = Make({{1, 4}, {2, 5}, {3, 4}});
    w->Draw();
    Keys({"Tab", "Home", "z", "z", "Esc"});
    w->ChooseMenuItem(3, 13);
    EXPECT_TRUE(w->Reading.Zoom.empty());
    EXPECT_EQ(w->Scale().xmax.Value(), 10);
    EXPECT_FALSE(ZoomTo(*w, 2, 5, 2, 5));
}

} // namespace
