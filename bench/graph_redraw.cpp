// Redraw of a graph window holding 10,921 points (three columns, joined and marked) on
// the headless backend. Goal: under 5 ms per redraw.

#include "core/settings.h"
#include "graph/graph_window.h"
#include "toolkit/testing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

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
    w->BuildMenus();
    w->Acquired = true;
    w->JoinPoints = true;
    w->MarkPoints = true;
    w->AutoScale();

    std::vector<double> times;
    for (int run = 0; run < 50; ++run) {
        const auto start = std::chrono::steady_clock::now();
        w->Draw();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("graph_redraw: %u points, median %.3f ms, best %.3f ms, worst %.3f ms (goal < 5 ms)\n",
                w->Capacity, times[times.size() / 2], times.front(), times.back());
    return 0;
}
