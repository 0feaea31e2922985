// A graph window is painted once when it opens from a file, and put back from its kept
// image when it is uncovered, until its series or bounds change.

#include "graph_test_support.h"

#include "files/measure_file.h"
#include "graph/file_window_commands.h"
#include "graph/settings_inputs.h"
#include "toolkit/window.h"

#include "test_support.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace graph;

namespace {

using KeptImage = GraphWindowTest;

std::vector<std::uint8_t> ScreenPixels() {
    return {FrameBufferPixels(), FrameBufferPixels() + ScreenWidth * ScreenHeight};
}

// The screen now, against the screen with every window painted afresh by its handler.
bool ShowsWhatAFreshPaintShows(GraphWindow& w) {
    const auto now = ScreenPixels();
    InvalidateFrameImage(w.Frame);
    RedrawDesktop();
    return now == ScreenPixels();
}

TEST_F(KeptImage, AWindowFromAFileIsPaintedOnceAndPutBackUntilItsDataChange) {
    testsupport::ScratchDir dir{"ondv-image"};
    ASSERT_TRUE(dir.Ok());
    Series s;
    ASSERT_TRUE(s.Allocate(200));
    s.ColumnCount = 3;
    for (unsigned i = 1; i <= 200; ++i) {
        s.X(i) = 200.0L - i; // in reverse order, for "Tri" to change
        s.P(i) = std::sin(i * 0.05L) * 100;
        s.A(i) = std::cos(i * 0.05L) * 50;
    }
    s.SetCount(200);
    const std::string file = dir.File("mesure.DIF");
    ASSERT_TRUE(SaveFile(file, s, DataFileFormat()));
    // Another window under it, as when files are loaded one after another.
    GraphWindow* below = Make({{1, 1}, {5, 5}, {9, 2}});
    below->Draw();

    const Expected<GraphWindow*> opened = OpenMeasureFile(file);
    ASSERT_TRUE(opened);
    GraphWindow& w = **opened;
    EXPECT_EQ(w.DrawCount, 1) << "painted once when it opens";
    EXPECT_GT(CountColour(LightRed, 0, 0, ScreenWidth - 1, ScreenHeight - 1), 0);
    EXPECT_TRUE(ShowsWhatAFreshPaintShows(w));

    // Covered and uncovered, moved, covered by the window under it raised: put back.
    const int drawings = w.DrawCount, belowDrawings = below->DrawCount;
    CloseFrame(OpenWindow(NewWindowRecord(120, 60, 520, 400)));
    MoveWindow(w.Record, 150, 160);
    RaiseFrame(below->Frame);
    RaiseFrame(w.Frame);
    EXPECT_EQ(w.DrawCount, drawings);
    EXPECT_EQ(below->DrawCount, belowDrawings);
    EXPECT_TRUE(ShowsWhatAFreshPaintShows(w));

    // "Tri" changes the series without drawing: the next uncovering draws it again, as
    // sorted, and a change of bounds does the same.
    const int beforeSort = w.DrawCount;
    w.SortByAbscissa();
    CloseFrame(OpenWindow(NewWindowRecord(120, 60, 520, 400)));
    EXPECT_EQ(w.DrawCount, beforeSort + 1);
    EXPECT_TRUE(ShowsWhatAFreshPaintShows(w));
    Bounds b = w.Scale();
    b.pmax = b.pmax.Value() * 3;
    w.SetScale(b);
    const int beforeScale = w.DrawCount;
    CloseFrame(OpenWindow(NewWindowRecord(120, 60, 520, 400)));
    EXPECT_EQ(w.DrawCount, beforeScale + 1);
}

TEST_F(KeptImage, WhatTheDrawingReadsChangesTheStamp) {
    // A covered window whose stamp stays put would come back as it was: each thing the
    // drawing shows must change it.
    GraphWindow* w = Make({{1, 1}, {5, 5}, {9, 2}});
    w->Draw();
    struct Case {
        const char* what;
        std::function<void(GraphWindow&)> change;
    } cases[] = {
        {"a fitted model", [](GraphWindow& g) { g.Models.push_back({}); }},
        {"its parameters",
         [](GraphWindow& g) {
             g.Models.front().Result.Values = {1.0, 2.0};
         }},
        {"its band", [](GraphWindow& g) { g.Models.front().Band = true; }},
        {"the error bars",
         [](GraphWindow& g) {
             PlotFlags f = g.Flags();
             f.ErrorBars = !f.ErrorBars;
             g.SetFlags(f);
         }},
        {"the main channel's uncertainty", [](GraphWindow&) { Settings.MainUncertaintyText = "2%"; }},
        {"a kept tangent",
         [](GraphWindow& g) { g.Reading.KeptTangents.push_back(LineThrough(1, 2.0L, 0.5L)); }},
        {"the parameter box",
         [](GraphWindow& g) {
             PlotFlags f = g.Flags();
             f.ParametersShown = !f.ParametersShown;
             g.SetFlags(f);
         }},
        {"the title", [](GraphWindow& g) { g.Title = "Charge du condensateur"; }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = w->ImageStamp();
        c.change(*w);
        EXPECT_NE(w->ImageStamp(), before) << c.what;
    }
}

} // namespace
