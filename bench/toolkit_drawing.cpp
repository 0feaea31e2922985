// Drawing speed of the toolkit on the headless backend: a full redraw of a desktop with
// five windows, a menu opened and closed, 10,000 segments and 10,000 markers drawn into a
// window, and the cost of presenting a frame (SDL when a display is available). Then the
// paths a user meets with graph windows of 10,921 points each: five of them redrawn,
// fifty opened one after another (each behind a prompt that closes first, as loading a
// file does), and a dialog opened and closed over 1, 5, 20 and 50 of them.

#include "core/settings.h"
#include "graph/graph_window.h"
#include "toolkit/backend.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include "program_run.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

using namespace core;
using namespace files;
using namespace toolkit;
using namespace windows;
using namespace graph;

namespace {

double MillisecondsPer(int runs, const std::function<void()>& work) {
    work(); // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

Frame* Desktop() {
    UseHeadlessBackend();
    MenuBar* bar = NewMenuBar(0, 0, 640);
    for (const char* title : {"~F~ichier  ", "~P~réparation ", "~M~esure  ", "~O~ptions  ", "~A~ide"}) {
        Menu* m = NewMenu(SmallFont);
        for (const char* item :
             {"~C~harger un fichier", "lire un fichier-~T~exte", "~B~ibliographie", "~Q~uitter"})
            AddMenuItem(m, item, true, nullptr);
        AddBarEntry(bar, title, m);
    }
    Frame* last = nullptr;
    for (int i = 0; i < 5; ++i) {
        WindowRecord* w = NewWindowRecord(20 + 60 * i, 30 + 50 * i, 320 + 60 * i, 250 + 50 * i);
        SetWindowTitle(w, "Mesures");
        SetWindowAttribute(w, 14);
        last = OpenWindow(w);
        AddBarEntry(WindowMenuBar(w), "~T~ransformer", NewMenu(SmallFont));
        SetFrameDrawHandler(last, [](Event& e) {
            const Rect c = FrameClientArea(e.EventFrame);
            SetColor(Black);
            Line(30, 5, 30, c.Y2 - 20);
            Line(30, c.Y2 - 20, c.X2 - 5, c.Y2 - 20);
            SelectFont(AxisFont);
            for (int k = 0; k < 6; ++k)
                DrawText(30 + k * 40, c.Y2 - 18, Black, 0, "10.00");
            SetColor(Red);
            for (int x = 31; x < c.X2 - 5; x += 3)
                Line(x, 60 + (x * 7) % 50, x + 3, 60 + ((x + 3) * 7) % 50);
            return 1;
        });
        DefineTextButton(last, {3, 3, 77, 15}, 3, 1, "^Supprime", nullptr);
    }
    RedrawDesktop();
    return last;
}

// Where the windows open: where the program puts every new graph window (one on top of
// the other, the size its menus set), or cascaded by hand so that many show a part.
bool cascade = false;

// A graph window of 10,921 points (three columns, joined and marked), opened and drawn
// as loading a file does.
GraphWindow* OpenGraphWindow(int index) {
    auto x = static_cast<std::int16_t>(100), y = static_cast<std::int16_t>(100);
    if (cascade)
        x = static_cast<std::int16_t>(10 * (index % 20)),
        y = static_cast<std::int16_t>(30 + 8 * (index % 20));
    GraphWindow* w =
        GraphWindow::Init(x, y, static_cast<std::int16_t>(x + 350), static_cast<std::int16_t>(y + 100));
    if (!w) return nullptr;
    w->Capacity = Series::MaxCapacity;
    if (!w->AllocateSeries()) return nullptr;
    w->ColumnCount = 3;
    for (unsigned i = 1; i <= w->Capacity; ++i) {
        const long double t = i * 0.01L + index;
        w->Data.X(i) = t;
        w->Data.P(i) = 500 + 400 * std::sin(t);
        w->Data.A(i) = 250 + 200 * std::cos(3 * t);
    }
    w->Data.SetCount(w->Capacity);
    w->BuildMenus();
    w->Acquired = true;
    PlotFlags flags = w->Flags();
    flags.JoinPoints = flags.MarkPoints = true;
    w->SetFlags(flags);
    w->AutoScale(); // opens and draws it
    return w;
}

// A prompt-sized window in the middle of the screen, opened then closed.
Frame* OpenDialog() {
    WindowRecord* d = NewWindowRecord(170, 150, 470, 300);
    SetWindowTitle(d, "Charger un fichier");
    return OpenWindow(d);
}

void GraphWindowPaths() {
    UseHeadlessBackend();
    ResetSettings();
    // Five windows redrawn, against five polylines of 10,921 points drawn with the line.
    for (int i = 0; i < 5; ++i)
        if (!OpenGraphWindow(i)) return;
    const double five = benchrun::MedianMilliseconds(21, [] { RedrawDesktop(); });
    Frame* top = TopFrame();
    std::vector<int> ys(Series::MaxCapacity);
    for (unsigned i = 0; i < ys.size(); ++i)
        ys[i] = 120 + static_cast<int>(100 * std::sin(i * 0.01));
    const double polylines = benchrun::MedianMilliseconds(21, [&] {
        for (int k = 0; k < 5; ++k) {
            BeginFrameDraw(top);
            SetColor(Blue);
            for (unsigned i = 1; i < ys.size(); ++i)
                Line(static_cast<int>((i - 1) * 400 / ys.size()), ys[i - 1],
                     static_cast<int>(i * 400 / ys.size()), ys[i]);
            EndFrameDraw();
        }
    });
    const std::string where = cascade ? ", cascaded" : "";
    std::printf("five graph windows of 10,921 points%s, full redraw: %.3f ms (five polylines %.3f ms)\n",
                where.c_str(), five, polylines);
    benchrun::PrintFigure("full redraw, five graph windows of 10,921 points" + where + " (median)", five,
                          "ms", "-", "plancher: five polylines of 10,921 points", polylines);

    // Fifty opened one after another, each behind a prompt that closes first.
    UseHeadlessBackend();
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> afterWindows(51, -1);
    int opened = 0;
    while (opened < 50) {
        CloseFrame(OpenDialog());
        if (!OpenGraphWindow(opened)) break;
        ++opened;
        afterWindows[static_cast<std::size_t>(opened)] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double fifty = afterWindows[static_cast<std::size_t>(opened)];
    const double one = afterWindows[1];
    std::printf(
        "opening %d graph windows of 10,921 points%s, each behind a prompt: %.1f ms (the first %.2f ms)\n",
        opened, where.c_str(), fifty, one);
    benchrun::PrintFigure("opening 50 graph windows of 10,921 points" + where + ", each after a prompt",
                          fifty, "ms", cascade ? "-" : "< 500", "plancher: 50 times the first one", 50 * one);

    // A dialog over 1, 5, 20 and 50 windows: opened, then closed.
    for (int count : {1, 5, 20, 50}) {
        UseHeadlessBackend();
        for (int i = 0; i < count; ++i)
            if (!OpenGraphWindow(i)) return;
        std::vector<double> opens, closes, restores;
        for (int r = 0; r < 21; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            Frame* d = OpenDialog();
            auto t1 = std::chrono::steady_clock::now();
            CloseFrame(d);
            auto t2 = std::chrono::steady_clock::now();
            opens.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            closes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            // The floor of a close: the pixels under the dialog put back as they were.
            PushImage({170, 150, 470, 300});
            t0 = std::chrono::steady_clock::now();
            PopImage();
            restores.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const double open = benchrun::Median(opens), close = benchrun::Median(closes),
                     restore = benchrun::Median(restores);
        std::printf(
            "dialog over %2d graph windows%s: open %.3f ms, close %.3f ms (pixels put back %.4f ms)\n", count,
            where.c_str(), open, close, restore);
        const std::string over =
            " over " + std::to_string(count) + (count == 1 ? " graph window" : " graph windows") + where;
        benchrun::PrintFigure("dialog open" + over + " (median)", open, "ms", "-",
                              "plancher: its pixels put back", restore);
        benchrun::PrintFigure("dialog close" + over + " (median)", close, "ms",
                              count == 20 && !cascade ? "< 5" : "-", "plancher: its pixels put back",
                              restore);
    }
    UseHeadlessBackend();
}

} // namespace

int main() {
    GraphWindowPaths();
    cascade = true;
    GraphWindowPaths();
    Frame* top = Desktop();
    std::printf("full redraw, five windows:   %8.3f ms\n", MillisecondsPer(200, [] { RedrawDesktop(); }));
    std::printf("menu open and close:         %8.3f ms\n", MillisecondsPer(500, [] {
                    OpenBarMenu(MainMenuBar(), 2);
                    CloseMenus();
                }));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 299), y(0, 200);
    std::vector<Rect> segments(10000);
    for (auto& s : segments)
        s = {x(random), y(random), x(random) / 10 + s.X1 / 2, y(random) / 10 + s.Y1 / 2};
    for (int width : {1, 3}) {
        std::printf("10,000 segments, width %d:    %8.3f ms\n", width, MillisecondsPer(20, [&] {
                        BeginFrameDraw(top);
                        SetColor(Blue);
                        SetLineStyle(SolidLine, width);
                        for (const Rect& s : segments)
                            Line(s.X1, s.Y1, s.X2, s.Y2);
                        SetLineStyle(SolidLine, 1);
                        EndFrameDraw();
                    }));
    }
    // Covered: the window below the top one filters through the owner map.
    Frame* covered = FrameAt(FrameCount() - 2);
    std::printf("10,000 segments, covered:    %8.3f ms\n", MillisecondsPer(20, [&] {
                    BeginFrameDraw(covered);
                    SetColor(Blue);
                    for (const Rect& s : segments)
                        Line(s.X1, s.Y1, s.X2, s.Y2);
                    EndFrameDraw();
                }));
    std::printf("10,000 markers (5x5 cross):  %8.3f ms\n", MillisecondsPer(20, [&] {
                    BeginFrameDraw(top);
                    SetColor(Green);
                    for (const Rect& s : segments) {
                        Line(s.X1 - 2, s.Y1, s.X1 + 2, s.Y1);
                        Line(s.X1, s.Y1 - 2, s.X1, s.Y1 + 2);
                    }
                    EndFrameDraw();
                }));
    std::printf("present, headless:           %8.3f ms\n", MillisecondsPer(200, [] { PollWhileBusy(); }));

    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland))
        setenv("SDL_VIDEODRIVER", "offscreen", 0); // no display here
    if (auto sdl = CreateBackend("sdl")) {
        Backend* b = sdl->get();
        int mouse = 0;
        std::printf("present, SDL (%-9s):     %8.3f ms\n", SDL_GetCurrentVideoDriver(),
                    MillisecondsPer(100, [b, &mouse] {
                        b->Present(FrameBufferPixels(), ScreenWidth, ScreenHeight, 100 + (++mouse % 2), 100,
                                   true);
                    }));
        std::printf("present, SDL, unchanged:     %8.3f ms\n", MillisecondsPer(100, [b] {
                        b->Present(FrameBufferPixels(), ScreenWidth, ScreenHeight, 100, 100, true);
                    }));
    } else {
        std::printf("present, SDL:                not measured (%s)\n", sdl.message().c_str());
    }
    return 0;
}
