// Drawing speed of the toolkit on the headless backend: a full redraw of a desktop with
// five windows, a menu opened and closed, 10,000 segments and 10,000 markers drawn into a
// window, and the cost of presenting a frame (SDL when a display is available). Then the
// paths a user meets with graph windows of 10,921 points each, every one loaded from a
// file through the load dialog as the user does (the dialog, the name typed, the file
// read, the window cascaded where the program puts it): five of them redrawn, fifty
// loaded one after another, and the load dialog's rectangle opened and closed over 1,
// 5, 20 and 50 of them.

#include "commands/file_commands.h"
#include "core/settings.h"
#include "files/measure_file.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/settings_inputs.h"
#include "toolkit/backend.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"
#include "windows/window_placement.h"

#include "program_run.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace commands;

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

// A file of 10,921 points on three columns, written as the program saves it.
bool WriteMeasureFile(const std::string& path, int index) {
    Series s;
    if (!s.Allocate(Series::MaxCapacity)) return false;
    s.ColumnCount = 3;
    for (unsigned i = 1; i <= Series::MaxCapacity; ++i) {
        const long double t = i * 0.01L + index;
        s.X(i) = t;
        s.P(i) = 500 + 400 * std::sin(t);
        s.A(i) = 250 + 200 * std::cos(3 * t);
    }
    s.SetCount(Series::MaxCapacity);
    return static_cast<bool>(SaveFile(path, s, DataFileFormat()));
}

// "~C~harger un fichier" as the user runs it: the dialog opens on the current folder and
// lists it, the name is typed, Enter; the file is read, its window opened where the
// program cascades new windows, autoscaled and drawn.
GraphWindow* LoadThroughDialog(const std::string& name) {
    Graph().NewGraphWindow = nullptr;
    PushText(name);
    PushKeyName("enter");
    LoadFileCommand();
    return Graph().NewGraphWindow;
}

std::string FileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "mesure%02d.DIF", index);
    return name;
}

// A new start: no window, and the next file window where the first one goes.
void FreshDesktop() {
    UseHeadlessBackend();
    Graph().FileCascade = WindowCascade{100, 100};
    Graph().NewGraphWindow = nullptr;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The load dialog's rectangle, opened as a plain window and closed.
Frame* OpenDialogWindow() {
    WindowRecord* d = NewWindowRecord(120, 60, 520, 400);
    SetWindowTitle(d, "charge le fichier");
    return OpenWindow(d);
}

bool GraphWindowPaths() {
    benchrun::ScratchDirectory dir;
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ResetSettings();
    Graph().WindowActions = &ProgramActions;
    for (int i = 0; i < 50; ++i)
        if (!WriteMeasureFile(FileName(i), i)) {
            std::fprintf(stderr, "toolkit_drawing: cannot write %s\n", FileName(i).c_str());
            return false;
        }

    // The floor of a window read from a file: the file read alone.
    std::vector<double> parses;
    for (int i = 0; i < 21; ++i) {
        Series s;
        const auto t0 = std::chrono::steady_clock::now();
        const Expected<void> r = LoadFile(FileName(i), s, DataFileFormat());
        parses.push_back(Since(t0));
        if (!r || s.Count() != Series::MaxCapacity) {
            std::fprintf(stderr, "toolkit_drawing: %s read back wrong\n", FileName(i).c_str());
            return false;
        }
    }
    const double parse = benchrun::Median(parses);

    // Five windows redrawn, against five polylines of 10,921 points drawn with the line.
    FreshDesktop();
    for (int i = 0; i < 5; ++i)
        if (!LoadThroughDialog(FileName(i))) return false;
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
    std::printf("five graph windows of 10,921 points, full redraw: %.3f ms (five polylines %.3f ms)\n", five,
                polylines);
    benchrun::PrintFigure("full redraw, five graph windows of 10,921 points (median)", five, "ms", "-",
                          "plancher: five polylines of 10,921 points", polylines);

    // Fifty files loaded one after another through the dialog.
    FreshDesktop();
    std::vector<double> each;
    const auto all = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!LoadThroughDialog(FileName(i))) {
            std::fprintf(stderr, "toolkit_drawing: %s not loaded\n", FileName(i).c_str());
            return false;
        }
        each.push_back(Since(t0));
    }
    const double fifty = Since(all);
    const double further = benchrun::Median(std::vector<double>(each.begin() + 1, each.end()));
    std::printf("50 files of 10,921 points loaded through the dialog, cascaded: %.1f ms (the first %.2f ms, "
                "each further one %.2f ms; the file read alone %.2f ms)\n",
                fifty, each[0], further, parse);
    benchrun::PrintFigure("each further window of 10,921 points loaded through the dialog (median)", further,
                          "ms", "< 8", "plancher: the file read alone", parse);
    benchrun::PrintFigure("50 windows of 10,921 points loaded through the dialog, one after another", fifty,
                          "ms", "< 500", "plancher: the 50 files read alone", 50 * parse);

    // The load dialog's rectangle opened and closed over 1, 5, 20 and 50 of them, and the
    // dialog itself shown (its folder listed) and cancelled with Esc over the 50.
    for (int count : {1, 5, 20, 50}) {
        FreshDesktop();
        for (int i = 0; i < count; ++i)
            if (!LoadThroughDialog(FileName(i))) return false;
        std::vector<double> opens, closes, restores;
        for (int r = 0; r < 21; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            Frame* d = OpenDialogWindow();
            auto t1 = std::chrono::steady_clock::now();
            CloseFrame(d);
            auto t2 = std::chrono::steady_clock::now();
            opens.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            closes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            // The floor: the pixels under the dialog put back as they were.
            PushImage({120, 60, 520, 400});
            t0 = std::chrono::steady_clock::now();
            PopImage();
            restores.push_back(Since(t0));
        }
        const double open = benchrun::Median(opens), close = benchrun::Median(closes),
                     restore = benchrun::Median(restores);
        std::printf(
            "dialog (400 x 340) over %2d cascaded graph windows: open %.3f ms, close %.3f ms (pixels put "
            "back %.4f ms)\n",
            count, open, close, restore);
        const std::string over =
            " over " + std::to_string(count) + (count == 1 ? " graph window" : " cascaded graph windows");
        benchrun::PrintFigure("load dialog's rectangle opened and closed" + over + " (median)", open + close,
                              "ms", count == 50 ? "< 2" : "-", "plancher: its pixels put back", restore);
        benchrun::PrintFigure("load dialog's rectangle closed" + over + " (median)", close, "ms", "-",
                              "plancher: its pixels put back", restore);
        if (count == 50) {
            std::vector<double> shown;
            for (int r = 0; r < 21; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                PushKeyName("esc");
                LoadFileCommand();
                shown.push_back(Since(t0));
            }
            benchrun::PrintFigure(
                "load dialog shown with its folder of 50 files and cancelled" + over + " (median)",
                benchrun::Median(shown), "ms", "-", "plancher: its pixels put back", restore);
        }
    }
    UseHeadlessBackend();
    std::filesystem::current_path(start);
    return true;
}

} // namespace

int main() {
    if (!GraphWindowPaths()) return 1;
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
