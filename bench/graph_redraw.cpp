// Redraw of a graph window holding 10,921 points (three columns, joined and marked),
// then the frame presented as the user sees it: converted from palette indices, scaled
// and sent to a real window (SDL in an Xvfb server of its own, else SDL's invisible
// offscreen driver). Each run changes the picture (points marked or not) so that every
// present has rows to send. The floor: the 10,921-point polyline alone drawn with the
// toolkit's line into the same window, presented the same way when the redraw is.

#include "core/settings.h"
#include "graph/graph_window.h"
#include "toolkit/backend.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include "program_run.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace graph;

int main() {
    UseHeadlessBackend();
    ResetSettings();
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    if (!w) return 1;
    w->Capacity = Series::MaxCapacity;
    if (!w->AllocateSeries()) return 1;
    w->ColumnCount = 3;
    for (unsigned i = 1; i <= w->Capacity; ++i) {
        const long double t = i * 0.01L;
        w->Data.X(i) = t;
        w->Data.P(i) = 500 + 400 * std::sin(t);
        w->Data.A(i) = 250 + 200 * std::cos(3 * t);
    }
    w->Data.SetCount(w->Capacity);
    const std::vector<std::uint8_t> before(FrameBufferPixels(),
                                           FrameBufferPixels() + ScreenWidth * ScreenHeight);
    w->BuildMenus();
    w->Acquired = true;
    PlotFlags flags = w->Flags();
    flags.JoinPoints = flags.MarkPoints = true;
    w->SetFlags(flags);
    w->AutoScale(); // opens and draws the window, as loading a file does
    w->Draw();
    int changed = 0;
    for (int p = 0; p < ScreenWidth * ScreenHeight; ++p)
        changed += FrameBufferPixels()[p] != before[static_cast<std::size_t>(p)];
    if (!w->IsOpen() || changed == 0) {
        std::fprintf(stderr, "graph_redraw: the window drew nothing\n");
        return 1;
    }

    // The floor: the polyline of the main series alone, pixel coordinates computed
    // beforehand, drawn with the toolkit's line in the window's client area.
    Frame* frame = w->Frame;
    const Rect client = FrameClientArea(frame);
    std::vector<int> xs(w->Capacity), ys(w->Capacity);
    for (unsigned i = 0; i < w->Capacity; ++i) {
        xs[i] = static_cast<int>(i * static_cast<unsigned>(client.X2) / w->Capacity);
        ys[i] = client.Y2 / 2 + static_cast<int>(client.Y2 / 3 * std::sin(i * 0.01));
    }
    int colour = 0;
    const auto polyline = [&] {
        BeginFrameDraw(frame);
        FillBox(client, White);
        SetColor(++colour % 2 ? Blue : Red);
        for (unsigned i = 1; i < w->Capacity; ++i)
            Line(xs[i - 1], ys[i - 1], xs[i], ys[i]);
        EndFrameDraw();
    };

    const double draw = benchrun::MedianMilliseconds(51, [&] { w->Draw(); });
    const double floorAlone = benchrun::MedianMilliseconds(51, polyline);
    std::printf("graph_redraw: %u points, redraw alone: median %.3f ms (%d pixels drawn); polyline alone "
                "%.3f ms\n",
                w->Capacity, draw, changed, floorAlone);
    benchrun::PrintFigure("graph window of 10,921 points, redraw alone (median)", draw, "ms", "< 5",
                          "plancher: the polyline alone", floorAlone);

    benchrun::XServer server;
    if (!server.Name().empty())
        setenv("DISPLAY", server.Name().c_str(), 1);
    else
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    core::Expected<std::unique_ptr<Backend>> opened = CreateBackend("sdl");
    if (!opened) {
        std::printf("graph_redraw: present not measured (%s)\n", opened.message().c_str());
        return 0;
    }
    const std::string where = server.Name().empty() ? "SDL offscreen" : "SDL under Xvfb";
    std::unique_ptr<Backend> sdl = std::move(opened).value();
    Backend* b = sdl.get();
    const auto present = [b] { b->Present(FrameBufferPixels(), ScreenWidth, ScreenHeight, 0, 0, false); };
    present();
    bool marked = true;
    const double redrawn = benchrun::MedianMilliseconds(51, [&] {
        marked = !marked;
        flags.MarkPoints = marked;
        w->SetFlags(flags);
        w->Draw();
        present();
    });

    const double floor = benchrun::MedianMilliseconds(51, [&] {
        polyline();
        present();
    });
    std::printf("graph_redraw: redraw and present (%s): median %.3f ms; polyline alone and present %.3f ms\n",
                where.c_str(), redrawn, floor);
    benchrun::PrintFigure("graph window of 10,921 points, redraw, palette conversion and present, " + where +
                              " (median)",
                          redrawn, "ms", "< 5", "plancher: the polyline alone, presented", floor);
    return 0;
}
