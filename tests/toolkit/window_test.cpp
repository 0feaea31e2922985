// Scripted tests of windows and panels: dragging, shrinking to an icon, the close box,
// user data, window text, drawing into covered frames, buttons and sliders.

#include "toolkit/controls.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/menu.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace toolkit;

namespace {

int Count(const Rect& r, int colour) {
    int n = 0;
    for (int y = r.Y1; y <= r.Y2; ++y)
        for (int x = r.X1; x <= r.X2; ++x)
            n += GetPixel(x, y) == colour;
    return n;
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
};

TEST_F(Windows, DraggingTheTitleBarMovesTheWindowAndUncoversTheDesktop) {
    // Desktop drawing (a splash) survives being covered and uncovered.
    FillBox({150, 150, 160, 160}, Red);
    WindowRecord* w = NewWindowRecord(100, 100, 300, 250);
    SetWindowAttribute(w, 14);
    SetWindowTitle(w, "Mesures");
    OpenWindow(w);
    EXPECT_EQ(Count({150, 150, 160, 160}, Red), 0);
    PushDrag(200, 105, 300, 205);
    RunEventsUntilIdle();
    EXPECT_EQ(WindowRect(w), (Rect{200, 200, 400, 350}));
    EXPECT_EQ(GetPixel(250, 202), Yellow);        // title bar at its new place
    EXPECT_EQ(GetPixel(120, 102), DesktopColour); // desktop where it was
    EXPECT_EQ(Count({150, 150, 160, 160}, Red), 121);
    // Dragged past the edge, the window stays on the screen.
    PushDrag(300, 205, 900, 205);
    RunEventsUntilIdle();
    EXPECT_EQ(WindowRect(w).X2, 639);
}

TEST_F(Windows, TheCornerResizesWithinTheLimits) {
    WindowRecord* w = NewWindowRecord(100, 100, 300, 250);
    SetWindowSizeLimits(w, 250, 150, 640, 480);
    Frame* f = OpenWindow(w);
    PushDrag(299, 249, 500, 400);
    RunEventsUntilIdle();
    EXPECT_EQ(WindowRect(w), (Rect{100, 100, 501, 401}));
    EXPECT_EQ(FrameClientArea(f).Width(), 402 - 2 * BorderWidth);
    PushDrag(500, 400, 120, 120);
    RunEventsUntilIdle();
    EXPECT_EQ(WindowRect(w).Width(), 250);
    EXPECT_EQ(WindowRect(w).Height(), 150);
}

TEST_F(Windows, CloseBoxOffersFermeWhichShrinksWhenSoHandledAndAClickRestores) {
    WindowRecord* status = NewWindowRecord(420, 1, 620, 60);
    SetWindowCloseHandler(status, ShrinkToIcon);
    SetWindowTitle(status, "Actuellement");
    Frame* f = OpenWindow(status);
    WriteWindowText(status, 1, 1, "P   12.000");
    PushClick(426, 7); // the close box
    PushKeyName("f");  // "~F~erme "
    RunEventsUntilIdle();
    ASSERT_TRUE(WindowShrunk(status));
    EXPECT_TRUE(FrameIsOpen(f));
    EXPECT_EQ(Count({420, 1, 620, 60}, DesktopColour), 201 * 60); // the desktop shows where the window was
    const Rect icon = WindowIconRect(status);
    EXPECT_GT(Count(icon, LightGray), 0);
    // Keys bound by a shrunk window do not reach it.
    int keys = 0;
    DefineKeyClick(f, {}, KeyCode(0, 59), 1, [&](Event&) { return ++keys; });
    PushKeyName("F1");
    PushClick(icon.X1 + 5, icon.Y1 + 5);
    RunEventsUntilIdle();
    EXPECT_EQ(keys, 0);
    EXPECT_FALSE(WindowShrunk(status));
    EXPECT_EQ(WindowIconRect(status), (Rect{0, 0, -1, -1}));
    EXPECT_EQ(GetPixel(500, 5), Blue);               // the window is back, title bar
    EXPECT_GT(Count({420, 16, 620, 40}, Black), 20); // and its text
}

TEST_F(Windows, DefaultCloseReleasesTheFrameAndItsUserData) {
    WindowRecord* w = NewWindowRecord(100, 100, 300, 250);
    Frame* f = OpenWindow(w);
    struct Kept {
        int Value;
    };
    struct Dropped {
        int Value;
    };
    struct Absent {};
    int released = 0;
    static Kept kept{5}, older{4};
    static Dropped dropped{6};
    Attach(f, &older, [&](Kept*) { released += 100; });
    // Attaching again under the same type releases the older object.
    Attach(f, &kept, [&](Kept* p) {
        EXPECT_EQ(p, &kept);
        ++released;
    });
    EXPECT_EQ(released, 100);
    Attach(f, &dropped, [&](Dropped*) { released += 10; });
    EXPECT_EQ(Attached<Kept>(f), &kept);
    EXPECT_EQ(Attached<Dropped>(f), &dropped);
    EXPECT_EQ(Attached<Absent>(f), nullptr);
    Detach<Dropped>(f);
    EXPECT_EQ(released, 110);
    EXPECT_EQ(Attached<Dropped>(f), nullptr);
    EXPECT_EQ(Attached<Kept>(f), &kept);
    const int frames = FrameCount();
    PushClick(106, 107);
    PushKeyName("f");
    RunEventsUntilIdle();
    EXPECT_FALSE(FrameIsOpen(f));
    EXPECT_EQ(FrameCount(), frames - 1);
    EXPECT_EQ(released, 111);
    EXPECT_EQ(Count({100, 100, 300, 250}, DesktopColour), 201 * 151);
    // Esc on the close-box menu keeps the window.
    WindowRecord* other = NewWindowRecord(100, 100, 300, 250);
    Frame* g = OpenWindow(other);
    PushClick(106, 107);
    PushKeyName("esc");
    RunEventsUntilIdle();
    EXPECT_TRUE(FrameIsOpen(g));
}

TEST_F(Windows, DrawingIntoACoveredFrameLeavesTheFramesAboveIt) {
    Frame* below = OpenWindow(NewWindowRecord(50, 50, 250, 200));
    Frame* above = OpenWindow(NewWindowRecord(150, 100, 350, 300));
    const std::vector<std::uint8_t> before(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    BeginFrameDraw(below);
    FillBox({-100, -100, 1000, 1000}, Magenta);
    EndFrameDraw();
    const Rect client{FrameOriginX(below), FrameOriginY(below),
                      FrameOriginX(below) + FrameClientArea(below).X2,
                      FrameOriginY(below) + FrameClientArea(below).Y2};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool visible = client.Contains(x, y) && !FrameScreenRect(above).Contains(x, y);
            const int expected = visible ? int{Magenta} : int{before[static_cast<std::size_t>(y * 640 + x)]};
            ASSERT_EQ(GetPixel(x, y), expected) << x << "," << y;
        }
    // Raising the lower window repaints it whole through its draw handler.
    SetFrameDrawHandler(below, [](Event& e) {
        FillBox(FrameClientArea(e.EventFrame), Green);
        return 1;
    });
    RaiseFrame(below);
    EXPECT_EQ(GetPixel(240, 190), Green);
    EXPECT_EQ(TopFrame(), below);
}

TEST_F(Windows, ClosingOrRaisingRepaintsOnlyWhatItUncoversAndShowsWhatAFullRedrawShows) {
    // Each window paints its client in its own colour and counts its paints. The
    // desktop keeps a drawing of its own.
    FillBox({600, 440, 630, 470}, Red);
    std::vector<int> paints(4, 0);
    std::vector<Frame*> frames;
    std::vector<WindowRecord*> records;
    const Rect places[] = {{0, 0, 639, 479}, {20, 20, 300, 240}, {40, 40, 200, 200}, {400, 300, 560, 420}};
    const int colours[] = {Blue, Green, Cyan, Brown};
    for (int i = 0; i < 4; ++i) {
        WindowRecord* w = NewWindowRecord(places[i].X1, places[i].Y1, places[i].X2, places[i].Y2);
        Frame* f = OpenWindow(w);
        const int colour = colours[i];
        int* count = &paints[static_cast<std::size_t>(i)];
        SetFrameDrawHandler(f, [colour, count](Event& e) {
            ++*count;
            FillBox(FrameClientArea(e.EventFrame), colour);
            Line(0, 0, 1000, 700); // crosses the whole client, clipped to it
            return 1;
        });
        frames.push_back(f);
        records.push_back(w);
    }
    RedrawDesktop();
    const auto screen = [] {
        return std::vector<std::uint8_t>(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    };
    const auto fullRedraw = [&] {
        const auto now = screen();
        RedrawDesktop();
        return now == screen();
    };
    // A dialog over the second window, inside it: closing it repaints that window alone
    // (the full-screen one under it is covered there, the others are elsewhere).
    Frame* dialog = OpenWindow(NewWindowRecord(210, 60, 290, 230));
    std::fill(paints.begin(), paints.end(), 0);
    CloseFrame(dialog);
    EXPECT_EQ(paints, (std::vector<int>{0, 1, 0, 0}));
    EXPECT_TRUE(fullRedraw()) << "closing the dialog";
    // Over the edge of the second window: the full-screen window shows there too.
    dialog = OpenWindow(NewWindowRecord(250, 150, 350, 260));
    std::fill(paints.begin(), paints.end(), 0);
    CloseFrame(dialog);
    EXPECT_EQ(paints, (std::vector<int>{1, 1, 0, 0}));
    EXPECT_TRUE(fullRedraw()) << "closing the dialog over two windows";
    // Raising paints the raised window only.
    std::fill(paints.begin(), paints.end(), 0);
    RaiseFrame(frames[1]);
    EXPECT_EQ(paints, (std::vector<int>{0, 1, 0, 0}));
    EXPECT_TRUE(fullRedraw()) << "raising";
    // Moving, shrinking to an icon and restoring: what the window left and where it
    // went are repainted, the window far from both is not.
    // Each window that shows there paints once, however the two rectangles overlap.
    std::fill(paints.begin(), paints.end(), 0);
    MoveWindow(records[2], 100, 120);
    EXPECT_EQ(paints, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_TRUE(fullRedraw()) << "moving";
    ShrinkWindow(records[1]);
    EXPECT_TRUE(fullRedraw()) << "shrinking";
    RestoreWindow(records[1]);
    EXPECT_TRUE(fullRedraw()) << "restoring";
    // Closing the full-screen window uncovers the desktop's own drawing.
    CloseFrame(frames[0]);
    EXPECT_EQ(GetPixel(615, 455), Red);
    EXPECT_TRUE(fullRedraw()) << "closing the bottom window";
}

TEST_F(Windows, AWindowThatKeepsItsImageIsPutBackWithoutRunningItsDrawHandler) {
    // The draw handler paints in a colour the test changes, draws a line across, and sets
    // a viewport of its own in screen coordinates, as the program's windows do.
    int paints = 0, colour = Green;
    WindowRecord* w = NewWindowRecord(50, 60, 300, 260);
    Frame* kept = OpenWindow(w);
    SetFrameDrawHandler(kept, [&](Event& e) {
        ++paints;
        FillBox(FrameClientArea(e.EventFrame), colour);
        SetColor(Red);
        Line(0, 0, 1000, 700);
        const int x = FrameOriginX(e.EventFrame), y = FrameOriginY(e.EventFrame);
        SetViewPort(x + 10, y + 10, x + 60, y + 40, true);
        FillBox({0, 0, 200, 200}, Yellow);
        return 1;
    });
    WriteWindowText(w, 3, 8, "texte");
    SetFrameKeepsImage(kept, true);
    WindowRecord* other = NewWindowRecord(200, 150, 400, 350);
    OpenWindow(other);
    RedrawDesktop(); // the image is made while the other window covers a part of it
    EXPECT_TRUE(FrameImageValid(kept));

    const auto screen = [] {
        return std::vector<std::uint8_t>(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    };
    // What the screen shows with the window painted by its handler, the image made again.
    const auto asPainted = [&] {
        const auto now = screen();
        SetFrameKeepsImage(kept, false);
        RedrawDesktop();
        const bool same = now == screen();
        SetFrameKeepsImage(kept, true);
        RedrawDesktop();
        paints = 0;
        return same;
    };
    ASSERT_TRUE(asPainted());

    // Uncovered by a dialog closing, by the other window moving away, raised: the image.
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    MoveWindow(other, 380, 250);
    RaiseFrame(kept);
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(asPainted()) << "put back";

    // A new colour without a word: the image still shows the old one (the owner's to
    // invalidate); invalidated, the window's next painting runs the handler once and
    // uncovering it then puts the new picture back.
    colour = Cyan;
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(GetPixel(150, 150), Green);
    InvalidateFrameImage(kept);
    RedrawFrame(kept);
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(GetPixel(150, 150), Cyan);
    EXPECT_TRUE(asPainted()) << "invalidated";

    // Drawn into by its owner, given new text, or resized: made again at the next paint.
    BeginFrameDraw(kept);
    FillBox({0, 0, 20, 20}, Magenta);
    EndFrameDraw();
    EXPECT_FALSE(FrameImageValid(kept));
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    EXPECT_EQ(paints, 1);
    WriteWindowText(w, 3, 9, "encore");
    EXPECT_FALSE(FrameImageValid(kept));
    SetWindowRect(w, {40, 50, 360, 300});
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(asPainted()) << "resized";

    // With a stamp of the colour, a new colour is seen when the window is uncovered.
    SetFrameImageStamp(kept, [&] { return static_cast<std::uint64_t>(colour); });
    RedrawFrame(kept);
    paints = 0;
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    EXPECT_EQ(paints, 0);
    colour = Brown;
    EXPECT_FALSE(FrameImageValid(kept));
    CloseFrame(OpenWindow(NewWindowRecord(100, 100, 250, 200)));
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(GetPixel(150, 150), Brown);
}

TEST_F(Windows, AKeptImageWhoseHandlerMovesAWindowLeavesTheScreenAsAFullRedraw) {
    // The handler moves the other window the first time it runs (a table window giving a
    // window back its place does as much): that repaint goes to the screen, not into the
    // picture being painted.
    WindowRecord* other = NewWindowRecord(300, 200, 450, 330);
    Frame* kept = OpenWindow(NewWindowRecord(50, 60, 320, 260));
    OpenWindow(other);
    bool moved = false;
    SetFrameDrawHandler(kept, [&](Event& e) {
        FillBox(FrameClientArea(e.EventFrame), Green);
        if (!moved) {
            moved = true;
            MoveWindow(other, 100, 300);
        }
        SetColor(Red);
        Line(0, 0, 1000, 700);
        return 1;
    });
    SetFrameKeepsImage(kept, true);
    RedrawFrame(kept);
    ASSERT_TRUE(moved);
    const std::vector<std::uint8_t> now(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    SetFrameKeepsImage(kept, false);
    RedrawDesktop();
    EXPECT_TRUE(now == std::vector<std::uint8_t>(FrameBufferPixels(), FrameBufferPixels() + 640 * 480));
}

TEST_F(Windows, AWindowHeldWhileItIsSetUpIsPaintedOnlyOnceReleased) {
    const std::vector<std::uint8_t> before(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    int paints = 0;
    WindowRecord* w = NewWindowRecord(100, 100, 300, 250);
    Frame* f = OpenWindow(w);
    HoldFramePainting(f, true);
    SetFrameDrawHandler(f, [&](Event& e) {
        ++paints;
        FillBox(FrameClientArea(e.EventFrame), Green);
        return 1;
    });
    // Set up while held: retitled, resized, given a menu bar.
    SetWindowTitle(w, "Mesures");
    SetWindowRect(w, {100, 100, 350, 280});
    AddBarEntry(WindowMenuBar(w), "~T~ransformer", NewMenu(SmallFont));
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(GetPixel(120, 200), before[200 * 640 + 120]);
    EXPECT_TRUE(FramePaintingHeld(f));
    HoldFramePainting(f, false);
    RedrawFrame(f);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(GetPixel(120, 200), Green);

    // Drawn into by its owner while held: painted first, then the drawing.
    HoldFramePainting(f, true);
    BeginFrameDraw(f);
    FillBox({0, 0, 10, 10}, Red);
    EndFrameDraw();
    EXPECT_FALSE(FramePaintingHeld(f));
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(GetPixel(FrameOriginX(f) + 5, FrameOriginY(f) + 5), Red);
    // Still held when an event comes: released and painted.
    HoldFramePainting(f, true);
    PushKeyName("F2");
    RunEventsUntilIdle();
    EXPECT_FALSE(FramePaintingHeld(f));
    EXPECT_EQ(paints, 3);
}

TEST_F(Windows, WindowTextIsKeptAcrossRedraws) {
    WindowRecord* w = NewWindowRecord(100, 100, 300, 200);
    Frame* f = OpenWindow(w);
    SetWindowTextColor(w, LightRed);
    WriteWindowText(w, 1, 1, "P   12.000");
    SetWindowTextColor(w, Green);
    WriteWindowText(w, 1, 2, "A    3.000");
    const Rect client = FrameScreenRect(f);
    const int red = Count(client, LightRed), green = Count(client, Green);
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20);
    WindowRecord* cover = NewWindowRecord(90, 90, 310, 210);
    OpenWindow(cover);
    CloseWindow(cover);
    // Each character comes back in the colour it was written in.
    EXPECT_EQ(Count(client, LightRed), red);
    EXPECT_EQ(Count(client, Green), green);
    ClearWindowText(w);
    EXPECT_EQ(Count(client, Green), 0);
}

TEST_F(Windows, ButtonsRunOnPressAndTrackButtonTellsWhereTheyWereReleased) {
    Frame* panel = nullptr;
    OpenPanel(panel, 569, 444, 70, 35);
    EXPECT_EQ(FrameOriginX(panel), 569);
    std::vector<bool> releasedInside;
    Button* help = DefineTextButton(panel, {0, 0, 69, 34}, 10, 5, "Aide F1", [&](Event& e) {
        releasedInside.push_back(TrackButton(e));
        return 1;
    });
    ASSERT_NE(help, nullptr);
    PushClick(600, 460);
    PushMouseDown(600, 460);
    PushMouseMove(300, 300);
    PushMouseUp(300, 300);
    RunEventsUntilIdle();
    EXPECT_EQ(releasedInside, (std::vector<bool>{true, false}));
    // Released, the button is drawn raised again: its top-left edge is white.
    EXPECT_EQ(GetPixel(569, 444), White);

    int arrows = 0;
    DefineIconButton(panel, {50, 0, 69, 10}, UpArrowIcon(), [&](Event&) { return ++arrows; });
    PushClick(560 + 9 + 60, 449);
    RunEventsUntilIdle();
    EXPECT_EQ(arrows, 1);
    EXPECT_EQ(releasedInside.size(), 2u); // the later button is on top
}

TEST_F(Windows, SlidersPlaceTheThumbAndReadItBack) {
    Frame* f = OpenWindow(NewWindowRecord(100, 100, 300, 300));
    const Rect track{180, 10, 189, 110}, thumb{180, 10, 189, 19};
    int moves = 0, last = -1;
    Slider* s = DefineSlider(f, track, thumb, [&](Event& e) {
        int h, v;
        GetSliderPos(GetSlider(e), 0, h, 100, v);
        last = v;
        return ++moves;
    });
    struct Case {
        int set, thumbTop;
    } cases[] = {{0, 10}, {100, 101}, {50, 55}, {250, 101}, {-3, 10}};
    for (const Case& c : cases) {
        SetSliderPos(s, 0, 0, 100, c.set);
        EXPECT_EQ(SliderThumb(s).Y1, c.thumbTop) << c.set;
        EXPECT_EQ(SliderThumb(s).X1, 180) << c.set; // a max of 0 leaves that direction
        int h, v;
        GetSliderPos(s, 0, h, 100, v);
        EXPECT_EQ(v, std::clamp(c.set, 0, 100)) << c.set;
    }
    // Dragging the thumb half-way down the track.
    SetSliderPos(s, 0, 0, 100, 0);
    const int ox = FrameOriginX(f), oy = FrameOriginY(f);
    PushDrag(ox + 184, oy + 14, ox + 184, oy + 14 + 45);
    RunEventsUntilIdle();
    EXPECT_GT(moves, 0);
    EXPECT_EQ(last, 50);
    RemoveSliders(f);
    EXPECT_EQ(SliderCount(f), 0);
    DefineSlider(f, track, thumb, nullptr);
    EXPECT_EQ(SliderCount(f), 1);
}

} // namespace
