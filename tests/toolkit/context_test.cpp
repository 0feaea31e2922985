// UseHeadlessBackend puts the whole toolkit back to its start: what was open is released
// as closing it would, the drawing state is the default one, the screen the bare desktop.

#include "core/memory_budget.h"
#include "platform/clock.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace core;
using namespace platform;
using namespace toolkit;

namespace {

struct Watched {
    int Released = 0;
};

TEST(ToolkitReset, ReleasesWhatIsOpenAndRestoresTheStartingState) {
    FakeClock clock{1'000'000'000};
    SetProgramClock(&clock);
    UseHeadlessBackend();
    const std::size_t inUse = MemoryInUse();
    Frame* window = OpenWindow(NewWindowRecord(100, 100, 300, 250));
    static Watched watched;
    watched.Released = 0;
    Attach(window, &watched, [](Watched* w) { ++w->Released; });
    VirtualHandle block = 0;
    ASSERT_TRUE(NewVirtualBlock(block, 5000));
    int fired = 0;
    AddTimerEvent(
        1, [&](Event&) { return ++fired; }, nullptr, nullptr);
    SetColor(Red);
    SetFillColor(Blue);
    SetViewPort(10, 10, 50, 50, true);
    SelectFont(LargeFont);
    SetTextJustify(2, 0);
    SetProportional(true);
    std::vector<std::uint8_t> picture(40 * 40);
    BeginOffscreen(picture.data(), 40, 40, 2);

    UseHeadlessBackend();

    EXPECT_EQ(watched.Released, 1);
    EXPECT_EQ(FrameCount(), 1);
    EXPECT_EQ(MemoryInUse(), inUse);
    clock.Advance(1);
    RunEventsUntilIdle();
    EXPECT_EQ(fired, 0); // the timer went with the rest
    EXPECT_EQ(GetColor(), White);
    EXPECT_EQ(GetFillColor(), White);
    const ViewPort view = GetViewSettings();
    EXPECT_EQ(view.X1, 0);
    EXPECT_EQ(view.OriginX, 0);
    EXPECT_EQ(view.X2, ScreenWidth - 1);
    EXPECT_EQ(CurrentFont(), SmallFont);
    EXPECT_FALSE(Proportional());
    EXPECT_TRUE(FontExists(LargeFont));
    // The window's pixels are gone, and drawing goes to the screen again.
    EXPECT_FALSE(OffscreenActive());
    EXPECT_EQ(GetPixel(200, 180), DesktopColour);
    FillBox({0, 0, 3, 3}, Yellow);
    EXPECT_EQ(GetPixel(2, 2), Yellow);
    EXPECT_EQ(DrawingScale(), 1);
    SetProgramClock(nullptr);
}

} // namespace
