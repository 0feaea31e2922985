#pragma once
// Shared set-up of the graph window tests: a fresh headless toolkit and settings, a
// window filled with given points, and reading the screen back in world coordinates.

#include "core/memory_budget.h"
#include "core/settings.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/witness.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct GraphPoint {
    long double x, p, a = 0;
};

// A window's plot flags, reference lines or bounds changed by `edit`, the rest kept.
template <class Edit> void EditFlags(graph::GraphWindow& w, Edit edit) {
    graph::PlotFlags flags = w.Flags();
    edit(flags);
    w.SetFlags(flags);
}
template <class Edit> void EditReferenceLines(graph::GraphWindow& w, Edit edit) {
    graph::References lines = w.ReferenceLines();
    edit(lines);
    w.SetReferenceLines(lines);
}
template <class Edit> void EditScale(graph::GraphWindow& w, Edit edit) {
    graph::Bounds bounds = w.Scale();
    edit(bounds);
    w.SetScale(bounds);
}

// Window actions the tests set one by one; one left empty is not provided.
struct TestWindowActions final : graph::GraphWindowActions {
    using Action = std::function<void(graph::GraphWindow&)>;
    Action Acquire, Measure, Table, Values, PrintedGraph, Saving, Sheet;
    static bool Run(const Action& action, graph::GraphWindow& w) {
        if (action) action(w);
        return static_cast<bool>(action);
    }
    bool RunAcquisition(graph::GraphWindow& w) const override { return Run(Acquire, w); }
    bool MeasurePoint(graph::GraphWindow& w) const override { return Run(Measure, w); }
    bool ShowTable(graph::GraphWindow& w) const override { return Run(Table, w); }
    bool PrintValues(graph::GraphWindow& w) const override { return Run(Values, w); }
    bool PrintGraph(graph::GraphWindow& w) const override { return Run(PrintedGraph, w); }
    bool Save(graph::GraphWindow& w) const override { return Run(Saving, w); }
    bool Spreadsheet(graph::GraphWindow& w) const override { return Run(Sheet, w); }
};

class GraphWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        toolkit::UseHeadlessBackend();
        core::ResetSettings();
        core::SetMemoryBudget(64u << 20);
        graph::Graph().WitnessStored = false;
        graph::Graph().TheoryShownDefault = false;
        graph::Graph().WitnessShownDefault = false;
        graph::Graph().WindowSizeFactor = 0.5;
        graph::Graph().NewGraphWindow = nullptr;
        actions = TestWindowActions{};
        graph::Graph().WindowActions = &actions;
        graph::SetGraphMessageObserver([this](std::string_view text, bool modal) {
            messages.push_back({std::string(text), modal});
        });
    }
    void TearDown() override {
        graph::SetGraphMessageObserver(nullptr);
        toolkit::UseHeadlessBackend(); // closes (and deletes) every window
        graph::Graph().WindowActions = &graph::NoGraphWindowActions;
        core::SetMemoryBudget(64u << 20);
    }

    // A shown window with the points, bounds 0..10 on every axis unless given.
    graph::GraphWindow* Make(const std::vector<GraphPoint>& points, unsigned columns = 2,
                             unsigned capacity = 0) {
        graph::GraphWindow* w = graph::GraphWindow::Init(100, 100, 450, 200);
        EXPECT_NE(w, nullptr);
        w->Capacity = capacity ? capacity : static_cast<unsigned>(points.size()) + 1;
        EXPECT_TRUE(w->AllocateSeries());
        w->ColumnCount = columns;
        for (unsigned i = 0; i < points.size(); ++i) {
            w->Data.X(i + 1) = points[i].x;
            w->Data.P(i + 1) = points[i].p;
            w->Data.A(i + 1) = points[i].a;
        }
        w->Data.SetCount(static_cast<unsigned>(points.size()));
        w->BuildMenus();
        w->Acquired = true;
        SetBounds(*w, 0, 10, 0, 10, 0, 10);
        return w;
    }

    static void SetBounds(graph::GraphWindow& w, long double x0, long double x1, long double p0,
                          long double p1, long double a0, long double a1) {
        w.SetScale({x1, x0, p1, p0, a1, a0});
        w.ApplyWorldWindow();
    }

    // Screen pixel of a world point of the window.
    static std::pair<int, int> Screen(const graph::GraphWindow& w, long double x, long double y) {
        const graph::PixelPoint p = w.Plot.Mapping.ToPixel(x, y);
        return {static_cast<int>(std::lround(p.x)) + toolkit::FrameOriginX(w.Frame),
                static_cast<int>(std::lround(p.y)) + toolkit::FrameOriginY(w.Frame)};
    }
    static int Pixel(int sx, int sy) { return toolkit::FrameBufferPixels()[sy * toolkit::ScreenWidth + sx]; }
    // Pixels of that colour in the screen rectangle (inclusive).
    static int CountColour(int colour, int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = std::max(0, y1); y <= std::min(toolkit::ScreenHeight - 1, y2); ++y)
            for (int x = std::max(0, x1); x <= std::min(toolkit::ScreenWidth - 1, x2); ++x)
                count += Pixel(x, y) == colour;
        return count;
    }
    // Pixels of that colour within `radius` of the world point.
    static int Near(const graph::GraphWindow& w, int colour, long double x, long double y, int radius = 1) {
        const auto [sx, sy] = Screen(w, x, y);
        return CountColour(colour, sx - radius, sy - radius, sx + radius, sy + radius);
    }
    // The client area of the window on the screen.
    static toolkit::Rect ClientOnScreen(const graph::GraphWindow& w) {
        return {toolkit::FrameOriginX(w.Frame), toolkit::FrameOriginY(w.Frame),
                toolkit::FrameOriginX(w.Frame) + w.ClientWidth - 1,
                toolkit::FrameOriginY(w.Frame) + w.ClientHeight - 1};
    }
    static int CountInClient(const graph::GraphWindow& w, int colour) {
        const toolkit::Rect r = ClientOnScreen(w);
        return CountColour(colour, r.X1, r.Y1, r.X2, r.Y2);
    }

    struct Shown {
        std::string text;
        bool modal;
    };
    std::vector<Shown> messages;
    // The actions of every window the test makes.
    TestWindowActions actions;
};
