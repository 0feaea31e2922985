// Which commands leave a window with points not yet saved: those that change its
// series, and a window made from a changed one.

#include "graph_test_support.h"

#include "graph/graph_state.h"
#include "graph/graph_window.h"

using namespace toolkit;
using namespace graph;

namespace {

using UnsavedFlag = GraphWindowTest;

// The points (1, 1), (2, 4) up to (8, 64) are already in ascending order, so the sort has nothing
// to move and its case expects no mark. Each case gets its own window, which keeps one command's
// mark from reaching the next.
TEST_F(UnsavedFlag, TransformsThatChangeTheSeriesMarkTheWindowOthersDoNot) {
    std::vector<GraphPoint> points;
    for (int i = 1; i <= 8; ++i)
        points.push_back({static_cast<long double>(i), static_cast<long double>(i * i), 0});
    struct Case {
        const char* what;
        int menu, item;
        bool changes;
    } cases[] = {
        {"Dérivée", 4, 1, true},      {"Tri of sorted points", 4, 3, false}, {"Lissage", 4, 5, true},
        {"Autocadrage", 2, 4, false}, {"Statistiques", 3, 5, false},
    };
    for (const auto& c : cases) {
        GraphWindow* w = Make(points);
        ASSERT_FALSE(w->HasUnsavedChanges());
        w->ChooseMenuItem(c.menu, c.item);
        EXPECT_EQ(w->HasUnsavedChanges(), c.changes) << c.what;
        // Run for the unmarked cases too: saving must leave the flag clear whether or not it was
        // set.
        w->MarkSaved();
        EXPECT_FALSE(w->HasUnsavedChanges()) << c.what;
        w->Close();
        RunEventsUntilIdle();
    }
}

TEST_F(UnsavedFlag, AWindowMadeFromAChangedOneIsChangedToo) {
    for (bool changed : {false, true}) {
        GraphWindow* w = Make({{1, 1, 0}, {2, 4, 0}, {3, 9, 0}});
        if (changed) w->MarkChanged();
        // Cleared first, so that a non-null pointer after the command can only be the window this
        // command made.
        Graph().NewGraphWindow = nullptr;
        w->ChooseMenuItem(3, 6); // "en~G~endrer": a copy
        ASSERT_NE(Graph().NewGraphWindow, nullptr);
        EXPECT_EQ(Graph().NewGraphWindow->HasUnsavedChanges(), changed);
        // The copy is closed and its pointer dropped before the next round, so the shared state
        // keeps no pointer to a closed window.
        Graph().NewGraphWindow->Close();
        Graph().NewGraphWindow = nullptr;
        w->Close();
        RunEventsUntilIdle();
    }
}

} // namespace
