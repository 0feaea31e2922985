// Graph windows on the screen: a window made from another one leaves it in sight, and a
// large window stays inside the screen, clear of the "Aide F1" panel's corner.

#include "graph/file_window_commands.h"
#include "graph/graph_state.h"
#include "graph_test_support.h"
#include "toolkit/frame.h"
#include "windows/window_placement.h"

#include <cstdio>
#include <fstream>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace graph;

namespace {

class GraphPlacement : public GraphWindowTest {};

std::vector<GraphPoint> Ramp(unsigned n) {
    std::vector<GraphPoint> points;
    for (unsigned i = 1; i <= n; ++i)
        points.push_back(
            {static_cast<long double>(i), static_cast<long double>(i % 7), static_cast<long double>(i)});
    return points;
}

Rect OnScreen(const GraphWindow& w) {
    return FrameScreenRect(w.Frame);
}

TEST_F(GraphPlacement, DerivedWindowsAreOffsetFromTheirSource) {
    // A copy ("en~G~endrer") and a Fourier transform, from a window in the middle and
    // from one at the bottom right.
    const struct {
        int x, y;
        int item;
    } cases[] = {{100, 100, 6}, {100, 100, 7}, {300, 200, 6}};
    for (const auto& c : cases) {
        GraphWindow* w = Make(Ramp(64), 3);
        w->X1 = static_cast<std::int16_t>(c.x);
        w->Y1 = static_cast<std::int16_t>(c.y);
        w->BuildMenus(); // its size and place
        const Rect source = OnScreen(*w);
        ASSERT_EQ(source.X1, c.x);
        w->ChooseMenuItem(3, c.item);
        ASSERT_NE(Graph().NewGraphWindow, nullptr) << c.item;
        const Rect derived = OnScreen(*Graph().NewGraphWindow);
        // Both title bars show: the windows are apart by more than a title bar, both ways.
        EXPECT_GE(std::abs(derived.Y1 - source.Y1), TitleBarHeight + 1) << c.item;
        EXPECT_GE(std::abs(derived.X1 - source.X1), 20) << c.item;
        EXPECT_TRUE(derived.Intersect(HelpPanelCorner()).Empty());
        Graph().NewGraphWindow->Close();
        Graph().NewGraphWindow = nullptr;
        w->Close();
    }
}

TEST_F(GraphPlacement, ALargeWindowStaysOnTheScreenClearOfTheHelpCorner) {
    for (const double factor : {0.8, 1.0}) {
        Graph().WindowSizeFactor = factor;
        GraphWindow* w = Make(Ramp(10));
        const Rect r = OnScreen(*w);
        EXPECT_GE(r.X1, 0) << factor;
        EXPECT_GE(r.Y1, 0) << factor;
        EXPECT_LE(r.X2, ScreenMaxX()) << factor;
        EXPECT_LE(r.Y2, ScreenMaxY()) << factor;
        EXPECT_TRUE(r.Intersect(HelpPanelCorner()).Empty()) << factor;
        w->Close();
    }
}

TEST_F(GraphPlacement, FilesReadOneAfterTheOtherDoNotCoverEachOther) {
    const std::string path = testing::TempDir() + "placement.CSV";
    // A real CSV file, read as such: a file that gives no row opens no window.
    std::ofstream(path) << "3,\"P\"\r\n1,2\r\n2,3\r\n3,5\r\n";
    Settings.DataFileExtension = ".CSV";
    const Expected<GraphWindow*> first = OpenMeasureFile(path);
    ASSERT_TRUE(first) << first.message();
    const Expected<GraphWindow*> second = OpenMeasureFile(path);
    ASSERT_TRUE(second) << second.message();
    const Rect a = OnScreen(**first), b = OnScreen(**second);
    EXPECT_GE(std::abs(b.Y1 - a.Y1), TitleBarHeight + 1);
    EXPECT_GE(std::abs(b.X1 - a.X1), 20);
    std::remove(path.c_str());
}

} // namespace
