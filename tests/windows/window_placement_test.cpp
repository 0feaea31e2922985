// Where new windows go: inside the screen, clear of the help panel's corner, in a
// cascade, and offset from the window they were made from.

#include "windows/window_placement.h"

#include "toolkit/testing.h"

#include <gtest/gtest.h>

#include <set>

using namespace toolkit;
using namespace windows;

namespace {

TEST(WindowPlacement, WindowsStayOnTheScreenAndClearOfTheHelpCorner) {
    UseHeadlessBackend();
    const Rect corner = HelpPanelCorner();
    ASSERT_EQ(corner, (Rect{569, 444, 639, 479}));
    const struct {
        Rect given, placed;
    } cases[] = {
        {{100, 100, 420, 340}, {100, 100, 420, 340}}, // fits: stays
        {{500, 100, 820, 340}, {319, 100, 639, 340}}, // off the right edge: moved in
        {{-20, -5, 300, 235}, {0, 0, 320, 240}},      // off the top left
        {{300, 300, 620, 470}, {300, 273, 620, 443}}, // over the corner: up is the shorter way
        {{400, 60, 580, 470}, {388, 60, 568, 470}},   // over the corner: left is shorter
        {{0, 0, 639, 479}, {0, 0, 639, 443}},         // the whole screen: ends above the corner
        {{200, 100, 900, 900}, {0, 0, 639, 443}},     // larger than the screen
    };
    for (const auto& c : cases) {
        const Rect p = PlacedOnScreen(c.given);
        EXPECT_EQ(p, c.placed) << c.given.X1 << "," << c.given.Y1 << " -> " << p.X1 << "," << p.Y1 << " "
                               << p.X2 << "," << p.Y2;
        EXPECT_TRUE(p.Intersect(corner).Empty());
    }
}

TEST(WindowPlacement, TheCascadeStepsDownThenStartsAgain) {
    WindowCascade cascade(10, 40);
    std::set<std::pair<int, int>> corners;
    std::int16_t x = 0, y = 0;
    for (int i = 0; i < 8; ++i) {
        cascade.Next(x, y);
        EXPECT_EQ(x, 10 + 24 * i);
        EXPECT_EQ(y, 40 + 24 * i);
        corners.insert({x, y});
    }
    cascade.Next(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(corners.size(), 8u);
}

TEST(WindowPlacement, ADerivedWindowLeavesItsSourceInSight) {
    UseHeadlessBackend();
    const struct {
        Rect source, derived;
    } cases[] = {
        {{100, 100, 420, 340}, {132, 132, 452, 372}},
        {{300, 200, 620, 440}, {268, 168, 588, 408}}, // at the bottom right: above and left of it
        {{0, 0, 639, 443}, {0, 0, 639, 443}},         // the whole screen: nowhere else to go
    };
    for (const auto& c : cases) {
        const Rect d = DerivedWindowRect(c.source);
        EXPECT_EQ(d, c.derived) << d.X1 << "," << d.Y1;
        EXPECT_EQ(PlacedOnScreen(d), d);
    }
}

} // namespace
