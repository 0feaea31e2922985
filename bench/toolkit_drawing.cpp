// Drawing speed of the toolkit on the headless backend: a full redraw of a desktop with
// five windows, a menu opened and closed, 10,000 segments and 10,000 markers drawn into a
// window, and the cost of presenting a frame (SDL when a display is available).

#include "toolkit/backend.h"
#include "toolkit/toolkit.h"
#include "toolkit/testing.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

double MillisecondsPer(int runs, const std::function<void()>& work) {
    work(); // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

Frame* Desktop() {
    UseHeadlessBackend();
    MenuBar* bar = NewMenuBar(0, 0, 640);
    for (const char* title : {"~F~ichier  ", "~P~réparation ", "~M~esure  ", "~O~ptions  ", "~A~ide"}) {
        Menu* m = NewMenu(SmallFont);
        for (const char* item : {"~C~harger un fichier", "lire un fichier-~T~exte", "~B~ibliographie", "~Q~uitter"})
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
            for (int k = 0; k < 6; ++k) DrawText(30 + k * 40, c.Y2 - 18, Black, 0, "10.00");
            SetColor(Red);
            for (int x = 31; x < c.X2 - 5; x += 3) Line(x, 60 + (x * 7) % 50, x + 3, 60 + ((x + 3) * 7) % 50);
            return 1;
        });
        DefineTextButton(last, {3, 3, 77, 15}, 3, 1, "^Supprime", nullptr);
    }
    RedrawDesktop();
    return last;
}

} // namespace

int main() {
    Frame* top = Desktop();
    std::printf("full redraw, five windows:   %8.3f ms\n", MillisecondsPer(200, [] { RedrawDesktop(); }));
    std::printf("menu open and close:         %8.3f ms\n", MillisecondsPer(500, [] {
                    OpenBarMenu(MainMenuBar(), 2);
                    CloseMenus();
                }));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 299), y(0, 200);
    std::vector<Rect> segments(10000);
    for (auto& s : segments) s = {x(random), y(random), x(random) / 10 + s.X1 / 2, y(random) / 10 + s.Y1 / 2};
    for (int width : {1, 3}) {
        std::printf("10,000 segments, width %d:    %8.3f ms\n", width, MillisecondsPer(20, [&] {
                        BeginFrameDraw(top);
                        SetColor(Blue);
                        SetLineStyle(SolidLine, width);
                        for (const Rect& s : segments) Line(s.X1, s.Y1, s.X2, s.Y2);
                        SetLineStyle(SolidLine, 1);
                        EndFrameDraw();
                    }));
    }
    // Covered: the window below the top one filters through the owner map.
    Frame* covered = FrameAt(FrameCount() - 2);
    std::printf("10,000 segments, covered:    %8.3f ms\n", MillisecondsPer(20, [&] {
                    BeginFrameDraw(covered);
                    SetColor(Blue);
                    for (const Rect& s : segments) Line(s.X1, s.Y1, s.X2, s.Y2);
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

    std::string error;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) setenv("SDL_VIDEODRIVER", "offscreen", 0); // no display here
    if (auto sdl = CreateBackend("sdl", error)) {
        Backend* b = sdl.get();
        int mouse = 0;
        std::printf("present, SDL (%-9s):     %8.3f ms\n", SDL_GetCurrentVideoDriver(), MillisecondsPer(100, [b, &mouse] {
                        b->Present(FrameBufferPixels(), ScreenWidth, ScreenHeight, 100 + (++mouse % 2), 100, true);
                    }));
        std::printf("present, SDL, unchanged:     %8.3f ms\n", MillisecondsPer(100, [b] {
                        b->Present(FrameBufferPixels(), ScreenWidth, ScreenHeight, 100, 100, true);
                    }));
    } else {
        std::printf("present, SDL:                not measured (%s)\n", error.c_str());
    }
    return 0;
}
