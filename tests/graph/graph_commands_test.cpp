/*
 * Runs the commands of a graph window through ChooseMenuItem or queued keys and checks what they
 * leave behind. A typical test builds a window from a list of points, runs a command, then reads
 * the window's series, bounds and flags, the recorded `messages`, or Graph().NewGraphWindow, where
 * a command puts the window it derived. Dialog input has to be queued before the command that
 * opens the dialog, because the command returns only once the dialog has ended. Memory budget,
 * Settings, Graph() and the `actions` hooks live outside the window, so a value set for one step
 * is still there for the next unless it is put back.
 */
#include "graph_test_support.h"

#include "asking_window.h"
#include "core/memory_budget.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "guarded/module_trace.h"
#include "toolkit/events.h"
#include "toolkit/memory.h"
#include "toolkit/window.h"
#include "windows/dialog_types.h"

#include <cmath>
#include <string>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace toolkit;
using namespace graph;

namespace {

using GraphCommands = GraphWindowTest;

// Fills abscissa, main and auxiliary value in that order. The main values are the squares modulo
// 7, so 1, 4, 2, 2, 4, 1, 0 and again from the start: neither flat nor sorted, which lets a
// command that works on them show a difference. The auxiliary values simply repeat the abscissae.
std::vector<GraphPoint> Ramp(unsigned n) {
    std::vector<GraphPoint> points;
    for (unsigned i = 1; i <= n; ++i)
        points.push_back(
            {static_cast<long double>(i), static_cast<long double>(i * i % 7), static_cast<long double>(i)});
    return points;
}

// Takes a copy of the main channel, so that a test can compare it exactly with the state after a
// command. Points are numbered from 1 to Count(), hence the loop limits; a window without points
// gives an empty list.
std::vector<long double> MainValues(const GraphWindow& w) {
    std::vector<long double> values;
    for (unsigned i = 1; i <= w.Count(); ++i)
        values.push_back(w.Data.P(i).Value());
    return values;
}

// Lissage and Derivee are tried on both sides of their limits: 5 points pass and 4 do not for the
// first, 6 pass and 5 do not for the second. The other rows check only a count that is refused. Of
// the refusals listed, only that of Lissage is expected as a modal message.
TEST_F(GraphCommands, PointCountGuards) {
    struct Case {
        const char* what;
        int menu, item;
        unsigned n;
        bool refused;
        bool modal;
    } cases[] = {
        {"Lissage with 5", 4, 5, 5, false, false},  {"Lissage with 4", 4, 5, 4, true, true},
        {"Derivee with 5", 4, 1, 5, true, false},   {"Derivee with 6", 4, 1, 6, false, false},
        {"Integrale with 5", 4, 2, 5, true, false}, {"Tri with 5", 4, 3, 5, true, false},
        {"Fourier with 63", 3, 7, 63, true, false},
    };
    for (const auto& c : cases) {
        messages.clear();
        GraphWindow* w = Make(Ramp(c.n));
        const std::vector<long double> before = MainValues(*w);
        w->ChooseMenuItem(c.menu, c.item);
        if (c.refused) {
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(messages[0].text, "Pas assez de données !") << c.what;
            EXPECT_EQ(messages[0].modal, c.modal) << c.what;
            // A refusal must come before the command touches the series, so the comparison is
            // exact. In the accepted cases below, unchanged values would mean that the command did
            // nothing.
            EXPECT_EQ(MainValues(*w), before) << c.what;
        } else {
            EXPECT_TRUE(messages.empty()) << c.what;
            EXPECT_NE(MainValues(*w), before) << c.what;
        }
        EXPECT_EQ(Graph().NewGraphWindow, nullptr) << c.what;
        w->Close();
    }
}

// Sixty-four is the first count accepted, as the guard test shows 63 refused. The spectrum has
// half as many points as the samples, 32, and keeps the three columns of its source.
TEST_F(GraphCommands, FourierWithSixtyFourPointsMakesTheSpectrumWindow) {
    GraphWindow* w = Make(Ramp(64), 3);
    w->ChooseMenuItem(3, 7);
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(Graph().NewGraphWindow, nullptr);
    GraphWindow& s = *Graph().NewGraphWindow;
    EXPECT_TRUE(s.Flags().SpectrumMode);
    EXPECT_TRUE(s.Flags().JoinPoints);
    EXPECT_EQ(s.Count(), 32u);
    EXPECT_EQ(s.ColumnCount, 3u);
    EXPECT_EQ(s.Title.str(), "Transformée de Fourier");
    // The title is held twice, in the window object and in the toolkit's record, and both have to
    // be set for the screen to agree with the data.
    EXPECT_EQ(WindowTitle(s.Record), "Transformée de Fourier");
    EXPECT_EQ(s.AbscissaName.str(), "Fréquence");
    EXPECT_TRUE(s.Acquired);
    // AutoScale ran on the new window: the bounds enclose the spectrum.
    for (unsigned i = 1; i <= s.Count(); ++i) {
        EXPECT_LE(s.Scale().pmin.Value(), s.Data.P(i).Value());
        EXPECT_GE(s.Scale().pmax.Value(), s.Data.P(i).Value());
    }
    EXPECT_EQ(s.Scale().xmin.Value(), s.Data.X(1).Value());
}

TEST_F(GraphCommands, TheSecondOrderTransformsAndTheAmplitudeSpectrumAreInTheMenus) {
    // t² on uneven abscissae: "dérivée centrée" reads 2t at every point, the ends
    // included, and "Annuler" brings the values back; "intégrale (trapèzes)" of 3t + 1
    // is 1,5t² + t exactly. "spectre en amplitudes" of a sine of amplitude 2 with 8
    // periods over 64 samples stands at 2, at its own frequency.
    const std::vector<long double> t{0, 0.5L, 1.5L, 2, 3.5L, 4, 5};
    // A second-order derivative is exact on a parabola and the trapezoid rule is exact on a
    // straight line, whatever the spacing. The tolerances of 1e-9 therefore cover rounding only.
    std::vector<GraphPoint> square, line;
    for (long double v : t) {
        square.push_back({v, v * v, 0});
        line.push_back({v, 3 * v + 1, 0});
    }
    GraphWindow* w = Make(square, 2);
    const std::vector<long double> before = MainValues(*w);
    w->ChooseMenuItem(4, 9);
    ASSERT_TRUE(messages.empty());
    for (unsigned i = 1; i <= w->Count(); ++i)
        EXPECT_NEAR(static_cast<double>(w->Data.P(i).Value()), 2.0 * static_cast<double>(t[i - 1]), 1e-9)
            << "t = " << static_cast<double>(t[i - 1]);
    w->ChooseMenuItem(4, 7); // "~A~nnuler"
    EXPECT_EQ(MainValues(*w), before);
    w->Close();

    w = Make(line, 2);
    w->ChooseMenuItem(4, 10);
    // The integral starts from 0 at the first point. For the first step, from t = 0 to 0.5, the
    // line goes from 1 to 2.5, so the trapezoid is 0.5 x 1.75 = 0.875, the same as 1.5 x 0.25 +
    // 0.5.
    for (unsigned i = 1; i <= w->Count(); ++i) {
        const double v = static_cast<double>(t[i - 1]);
        EXPECT_NEAR(static_cast<double>(w->Data.P(i).Value()), 1.5 * v * v + v, 1e-9) << "t = " << v;
    }
    w->Close();

    std::vector<GraphPoint> sine;
    for (int i = 0; i < 64; ++i)
        sine.push_back({0.01L * i, 2 * std::sin(2 * 3.14159265358979L * 8 * i / 64), 0});
    w = Make(sine, 2);
    w->ChooseMenuItem(3, 18);
    ASSERT_NE(Graph().NewGraphWindow, nullptr);
    const GraphWindow& s = *Graph().NewGraphWindow;
    EXPECT_EQ(s.Title.str(), "Spectre en amplitudes");
    EXPECT_EQ(s.Count(), 256u); // the 64 samples padded to 512
    EXPECT_FALSE(s.Flags().SpectrumMode);
    // Searches for the largest value by index; the strict comparison keeps the first one if two
    // are equal.
    unsigned peak = 1;
    for (unsigned i = 1; i <= s.Count(); ++i)
        if (s.Data.P(i).Value() > s.Data.P(peak).Value()) peak = i;
    EXPECT_NEAR(static_cast<double>(s.Data.P(peak).Value()), 2.0, 1e-6);
    // Eight periods in 64 x 0.01 = 0.64 give 12.5. After padding to 512 samples the frequencies
    // are 1 / 5.12 apart and 12.5 is exactly 64 of these steps, so the peak falls on a computed
    // frequency and not between two. That is why the height can be compared with 2 so closely.
    EXPECT_NEAR(static_cast<double>(s.Data.X(peak).Value()), 8 / 0.64, 1e-6);
}

// A spectrum too large for the guarded square is refused with a message; the program
// goes on (the fatal report would have ended it).
TEST_F(GraphCommands, FourierOfHugeValuesIsRefusedWithoutEndingTheProgram) {
    std::vector<GraphPoint> points = Ramp(64);
    for (auto& p : points)
        p.p = 1e17L; // the constant term, 6.4E18, is beyond what Sqr takes
    GraphWindow* w = Make(points, 2);
    ASSERT_TRUE(LitFatal());
    w->ChooseMenuItem(3, 7);
    EXPECT_TRUE(LitFatal());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Débordement arithmétique réel");
    EXPECT_EQ(Graph().NewGraphWindow, nullptr);
}

TEST_F(GraphCommands, LowMemoryRefusesDerivedWindows) {
    // Seventy points are enough for the Fourier command, so its refusal below comes from the
    // memory and not from the point count. The budget is lowered only after the window exists,
    // which leaves its own series out of the matter.
    GraphWindow* w = Make(Ramp(70), 3);
    SetMemoryBudget(MemoryInUse() + 4000);
    ASSERT_LE(MemoryAvailable(), 5000u);
    for (int item : {4, 6, 7, 10}) {
        messages.clear();
        w->ChooseMenuItem(3, item);
        ASSERT_EQ(messages.size(), 1u) << item;
        EXPECT_EQ(messages[0].text, "Mémoire insuffisante !") << item;
        EXPECT_EQ(Graph().NewGraphWindow, nullptr) << item;
    }
}

TEST_F(GraphCommands, AllocateSeriesRefusals) {
    GraphWindow* w = Make({});
    struct Case {
        unsigned capacity;
        // A budget of 0 is a marker, not a size: the loop replaces it by the memory in use plus
        // 24000 bytes, 24 short of the 24024 needed for a capacity of 1000.
        std::size_t budget;
        bool ok;
    } cases[] = {
        {10921, 64u << 20, true},
        {10922, 64u << 20, false},
        {1000, 0, false}, // the budget cannot take 24 x 1001 bytes
    };
    for (const auto& c : cases) {
        messages.clear();
        // The block of the previous case is given back first. Otherwise Allocated() could still
        // answer for that one, and MemoryInUse() below would count it.
        w->Data.Release();
        SetMemoryBudget(c.budget ? c.budget : MemoryInUse() + 24 * 1000);
        w->Capacity = c.capacity;
        EXPECT_EQ(w->AllocateSeries(), c.ok) << c.capacity;
        EXPECT_EQ(w->Data.Allocated(), c.ok) << c.capacity;
        EXPECT_EQ(messages.size(), c.ok ? 0u : 1u) << c.capacity;
        if (!c.ok) {
            EXPECT_EQ(messages[0].text, "Mémoire insuffisante !");
        }
        EXPECT_EQ(w->Count(), 0u);
    }
    SetMemoryBudget(64u << 20);
}

// Opens a menu of the window's bar by its hot letter and presses `keys` in it.
void Press(std::initializer_list<const char*> keys) {
    // The keys are all queued before the event loop runs, so that the menu finds them in order. A
    // failing ASSERT leaves only this helper; the calling test goes on.
    for (const char* key : keys)
        ASSERT_TRUE(PushKeyName(key)) << key;
    RunEventsUntilIdle();
}

// Uses the keyboard instead of ChooseMenuItem, because the subject is how the menu bar treats a
// disabled item. The same keys are pressed with two and with three columns, and only the latter
// may have an effect.
TEST_F(GraphCommands, TwoColumnWindowsHaveTheAuxiliaryItemsDisabled) {
    for (unsigned columns : {2u, 3u}) {
        GraphWindow* w = Make(Ramp(8), columns);
        // "princ=f(~A~ux)"
        Press({"alt+e", "a"});
        EXPECT_EQ(Graph().NewGraphWindow != nullptr, columns == 3) << columns;
        if (Graph().NewGraphWindow) Graph().NewGraphWindow->Close();
        // The pointer is cleared by hand after the close, so that the next check sees only a
        // window made by the next command.
        Graph().NewGraphWindow = nullptr;
        // The derived window may have come to the front; the tested one is raised again so that
        // the next keys reach its own menu bar.
        RaiseFrame(w->Frame);
        // "~P~ermute P/Aux"
        const std::vector<long double> before = MainValues(*w);
        Press({"alt+t", "p"});
        EXPECT_EQ(MainValues(*w) != before, columns == 3) << columns;
        // "engendre-ôte Aux" has no hot letter: nine items up from the bottom when it is
        // enabled; the highlight skips it otherwise and lands on "~M~émorise en témoin".
        Graph().WitnessStored = false;
        Press({"alt+e", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Enter"});
        EXPECT_EQ(Graph().NewGraphWindow != nullptr, columns == 3) << columns;
        EXPECT_EQ(Graph().WitnessStored, columns == 2) << columns;
        if (Graph().NewGraphWindow) {
            EXPECT_EQ(Graph().NewGraphWindow->ColumnCount, 2u);
            Graph().NewGraphWindow->Close();
        }
        Graph().NewGraphWindow = nullptr;
        w->Close();
        RunEventsUntilIdle();
    }
}

// The menu's close command asks in all four cases, even when SaveWanted is false. It saves only if
// saving is wanted and the answer is yes; the window then stays open, as the hook merely counts.
// In the other three cases it closes without a save.
TEST_F(GraphCommands, CloseAsksThenSavesOrCloses) {
    struct Case {
        bool saveWanted, reply, saved;
    } cases[] = {
        {true, true, true},
        {true, false, false},
        {false, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        auto* w = new testsupport::AskingWindow(100, 100, 450, 200);
        w->SaveWanted = c.saveWanted;
        w->Reply = c.reply;
        w->BuildMenus();
        // Copied out of the window beforehand, because the list is read after the command, when
        // the window may already be deleted.
        const auto questions = w->Questions;
        int saves = 0;
        actions.Saving = [&](GraphWindow& window) {
            ++saves;
            EXPECT_EQ(&window, w);
        };
        // Watch the window through its frame: closing it deletes the object.
        Frame* frame = w->Frame;
        w->ChooseMenuItem(1, 3);
        const bool closed = !FrameIsOpen(frame);
        EXPECT_EQ(*questions, std::vector<std::string>{"sauvegarder les mesures ?"});
        EXPECT_EQ(saves, c.saved ? 1 : 0) << c.saveWanted << c.reply;
        EXPECT_EQ(closed, !c.saved) << c.saveWanted << c.reply;
        if (!closed) w->Close();
        RunEventsUntilIdle();
    }
}

TEST_F(GraphCommands, WitnessKeepsTheLastMemorisedAndEveryShowingWindowDrawsIt) {
    GraphWindow* first = Make({{1, 9}, {9, 9}});
    GraphWindow* second = Make({{1, 1}, {5, 5}, {9, 1}});
    // Both windows store their curve, one after the other, and the second must replace the first
    // completely: three points are expected, not two plus three.
    first->ChooseMenuItem(3, 9);
    second->ChooseMenuItem(3, 9);
    ASSERT_TRUE(Graph().WitnessStored);
    std::vector<std::pair<long double, long double>> points;
    ForEachWitnessPoint([&](long double t, long double v) { points.push_back({t, v}); });
    const std::vector<std::pair<long double, long double>> expected{{1, 1}, {5, 5}, {9, 1}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(WitnessPointCount(), 3u);
    // Both sources are closed before anything is drawn, so the witness has to come from its own
    // stored copy.
    first->Close();
    second->Close();

    for (bool shown : {false, true}) {
        GraphWindow* other = Make({});
        EditFlags(*other, [&](PlotFlags& f) { f.WitnessShown = shown; });
        other->Draw();
        // (3, 3) is halfway between the stored points (1, 1) and (5, 5), so ink there shows that
        // the points are joined by a line. (5, 9) is the middle of the first witness's line and
        // has to stay empty.
        EXPECT_EQ(Near(*other, Black, 3, 3, 1) > 0, shown) << shown;
        EXPECT_EQ(Near(*other, Black, 5, 9, 2), 0) << "the first witness is gone";
        other->Close();
    }
}

// The two dialogs end without input here: the curve's text is compiled anyway, the
// function's target is the main channel, and nothing else changes.
TEST_F(GraphCommands, DialogCommandsEndedWithoutInput) {
    GraphWindow* w = Make(Ramp(6));
    w->XExpression = "2*X";
    const std::vector<long double> before = MainValues(*w);
    w->ChooseMenuItem(3, 8); // "~C~ourbe théorique"
    // The form compiled from "2*X" is evaluated at 3, which proves that the window's text was
    // compiled although the dialog ended without input.
    EXPECT_EQ(EvaluateExpression(Graph().Forms.XForm, 3), 6);
    w->ChooseMenuItem(4, 4); // "~F~onction numérique"
    EXPECT_EQ(w->MainFunctionTarget.str(), "P");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(MainValues(*w), before);
    EXPECT_FALSE(w->History.CanUndo()) << "no change, no undo step";
    // Places where there is no item do nothing.
    for (auto [menu, item] : {std::pair{5, 1}, {2, 11}, {0, 1}, {3, 100}}) {
        w->ChooseMenuItem(menu, item);
        EXPECT_TRUE(messages.empty()) << menu << "/" << item;
        EXPECT_EQ(MainValues(*w), before) << menu << "/" << item;
    }
}

TEST_F(GraphCommands, CommandsOfOtherModulesUseTheirHooks) {
    GraphWindow* w = Make(Ramp(6));
    struct Case {
        const char* what;
        void (*run)(GraphWindow&);
        // A pointer to member lets one loop install its counter in a different hook for each row.
        TestWindowActions::Action TestWindowActions::*hook;
    } cases[] = {
        {"sauvegarde", [](GraphWindow& g) { g.ChooseMenuItem(1, 1); }, &TestWindowActions::Saving},
        {"tableur", [](GraphWindow& g) { g.ChooseMenuItem(1, 2); }, &TestWindowActions::Sheet},
        {"éditer valeurs", [](GraphWindow& g) { g.ChooseMenuItem(3, 2); }, &TestWindowActions::Table},
        {"imprimer valeurs", [](GraphWindow& g) { g.ChooseMenuItem(3, 3); }, &TestWindowActions::Values},
        {"point", [](GraphWindow& g) { g.MeasurePoint(); }, &TestWindowActions::Measure},
        {"imprimer le graphe", [](GraphWindow& g) { g.ChooseMenuItem(3, 11); },
         &TestWindowActions::PrintedGraph},
    };
    for (const auto& c : cases) {
        messages.clear();
        // While a hook is unset, its command must answer with a message instead of failing.
        // Printing the graph is left out of this step and is checked only with its hook in place.
        if (c.hook != &TestWindowActions::PrintedGraph) {
            c.run(*w);
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(messages[0].text, "Pas encore disponible");
        }
        int calls = 0;
        actions.*c.hook = [&](GraphWindow& window) {
            ++calls;
            EXPECT_EQ(&window, w);
        };
        messages.clear();
        c.run(*w);
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(GraphCommands, CopiesTakeTheBoundsButNotTheNames) {
    GraphWindow* w = Make({{1, 2, 3}, {2, 4, 5}, {3, 6, 7}}, 3);
    w->MainName = "U (V)";
    // The arguments are lower and upper bound for abscissa, main and auxiliary axis in turn: -1 to
    // 4, 0 to 8 and 2 to 9.
    SetBounds(*w, -1, 4, 0, 8, 2, 9);
    EditReferenceLines(*w, [&](References& r) {
        r.TimeShown = true;
        r.Time = 1.5;
    });
    w->ChooseMenuItem(3, 6);
    ASSERT_NE(Graph().NewGraphWindow, nullptr);
    GraphWindow& c = *Graph().NewGraphWindow;
    EXPECT_EQ(c.Count(), 3u);
    EXPECT_EQ(c.ColumnCount, 3u);
    EXPECT_EQ(c.Data.A(3).Value(), 7);
    // The copy shows the default name "P" and not "U (V)", while the princ=f(Aux) window further
    // down does keep the source's main name.
    EXPECT_EQ(c.MainName.str(), "P");
    EXPECT_EQ(WindowTitle(c.Record), "nouveau");
    EXPECT_EQ(c.Scale().xmin.Value(), -1);
    EXPECT_EQ(c.Scale().amax.Value(), 9);
    EXPECT_TRUE(c.ReferenceLines().TimeShown);
    EXPECT_EQ(c.ReferenceLines().Time.Value(), 1.5);
    // The world window is a tenth of the range wider on this side: -1 - (4 + 1) / 10 = -1.5.
    EXPECT_EQ(c.Plot.Mapping.WorldLeft(), -1.5L);

    // The auxiliary axis becomes the abscissa, its reference line with it.
    EditReferenceLines(*w, [](References& r) {
        r.Aux = 6;
        r.AuxShown = true;
    });
    w->ChooseMenuItem(3, 4); // princ=f(Aux)
    ASSERT_NE(Graph().NewGraphWindow, nullptr);
    GraphWindow& m = *Graph().NewGraphWindow;
    EXPECT_EQ(WindowTitle(m.Record), "P = f(Aux)");
    EXPECT_EQ(m.AbscissaName.str(), "A");
    EXPECT_EQ(m.MainName.str(), "U (V)");
    EXPECT_EQ(m.Data.X(2).Value(), 5);
    // The auxiliary bounds 2 to 9 have become those of the abscissa and the main bounds are kept.
    // In the same way the auxiliary reference line at 6 replaces the time line at 1.5.
    EXPECT_EQ(m.Scale().xmin.Value(), 2);
    EXPECT_EQ(m.Scale().xmax.Value(), 9);
    EXPECT_EQ(m.Scale().pmax.Value(), 8);
    EXPECT_EQ(m.ReferenceLines().Time.Value(), 6);
    EXPECT_TRUE(m.ReferenceLines().TimeShown);
    EXPECT_TRUE(m.ReferenceLines().AuxShown);
}

TEST_F(GraphCommands, AutoScaleSetsBoundsAndWorldWindow) {
    // The abscissae are out of order on purpose: the largest, 20, is in the middle, so taking the
    // last point as the maximum would give 10.
    GraphWindow* w = Make({{0, 10}, {20, 12}, {10, 11}});
    w->ChooseMenuItem(2, 4);
    // The lower main bound is placed below the smallest value, 8.99 for 10, while the upper one is
    // the largest value itself. The expected number passes through Real so that both sides are
    // rounded alike.
    EXPECT_EQ(w->Scale().pmin.Value(), Real(8.99L).Value());
    EXPECT_EQ(w->Scale().pmax.Value(), 12);
    EXPECT_EQ(w->Scale().xmax.Value(), 20);
    // The margin is a tenth of the range on each side: 20 / 10 = 2 gives -2 and 22.
    EXPECT_EQ(w->Plot.Mapping.WorldLeft(), -2);
    EXPECT_EQ(w->Plot.Mapping.WorldRight(), 22);
    const long double dy = w->Scale().pmax.Value() - w->Scale().pmin.Value();
    EXPECT_EQ(w->Plot.Mapping.WorldTop(), w->Scale().pmax.Value() + dy / 10);
}

TEST_F(GraphCommands, NewWindowCopiesTheSettingsOfItsTime) {
    // Here the upper bound comes before the lower one for each axis, unlike in SetBounds: the
    // checks below read 100 as xmax, -5 as pmin and 2 as amin.
    Settings.DefaultScale = {100, 1, 50, -5, 20, 2};
    Settings.WindowTemplate[0].Name = "Essai";
    Settings.PlotForms = {true, false};
    Graph().TheoryShownDefault = true;
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    ASSERT_NE(w, nullptr);
    // The settings are changed again after the window was made. A window that referred to them
    // instead of keeping its own copy would now show "Autre" and a maximum of 1.
    Settings.DefaultScale = {1, 0, 1, 0, 1, 0};
    Settings.WindowTemplate[0].Name = "Autre";
    EXPECT_EQ(w->Title.str(), "Essai");
    EXPECT_EQ(w->AbscissaName.str(), "t (s)");
    EXPECT_EQ(w->Scale().xmax.Value(), 100);
    EXPECT_EQ(w->Scale().pmin.Value(), -5);
    EXPECT_EQ(w->Scale().amin.Value(), 2);
    EXPECT_TRUE(w->Flags().JoinPoints);
    EXPECT_FALSE(w->Flags().MarkPoints);
    EXPECT_TRUE(w->Flags().TheoryShown);
    EXPECT_EQ(w->XExpression.str(), "X");
    EXPECT_EQ(WindowTitle(w->Record), "Essai");
}

TEST_F(GraphCommands, StatisticsShowTheExtremes) {
    // The auxiliary value is 9 at every point, a number found nowhere else in the data, so its
    // absence from the text shows that the auxiliary channel was left out.
    GraphWindow* w = Make({{1, 5, 9}, {2, -3, 9}, {3, 4, 9}});
    w->ChooseMenuItem(3, 5);
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0].text;
    EXPECT_NE(text.find("xmin:"), std::string::npos);
    EXPECT_NE(text.find("~pmin:"), std::string::npos);
    EXPECT_NE(text.find("-3.0000"), std::string::npos);
    EXPECT_NE(text.find("5.0000"), std::string::npos);
    EXPECT_EQ(text.find("9.0000"), std::string::npos) << "two columns show no auxiliary values";
}

} // namespace

namespace {

// Replaces the text of the focused field and confirms the dialog.
void TypeIntoFirstFieldAndConfirm(std::string_view text) {
    // End puts the cursor behind the old text so that the backspaces can remove it; thirty of them
    // clear a text of at most thirty characters. Nothing is processed here: the keys wait in the
    // queue until the command called next opens its dialog.
    PushKeyName("End");
    for (int k = 0; k < 30; ++k)
        PushKeyName("Backspace");
    PushText(text);
    PushKeyName("Enter");
}

TEST_F(GraphCommands, ConfirmedBoundsRedrawWithTheirWorldWindow) {
    GraphWindow* w = Make({{5, 5}});
    TypeIntoFirstFieldAndConfirm("20");
    w->ChooseMenuItem(2, 1);
    EXPECT_EQ(w->Scale().xmax.Value(), 20);
    // Both the bounds and the mapping derived from them must follow the dialog: 20 plus a tenth of
    // the range gives 22. A mapping left at the old bounds would draw the point in the wrong
    // place.
    EXPECT_EQ(w->Plot.Mapping.WorldRight(), 22);
    EXPECT_GT(Near(*w, LightRed, 5, 5), 0);

    // Esc changes nothing.
    PushKeyName("Esc");
    w->ChooseMenuItem(2, 1);
    EXPECT_EQ(w->Scale().xmax.Value(), 20);
}

TEST_F(GraphCommands, ConfirmedTitlesRetitleTheWindow) {
    GraphWindow* w = Make({});
    TypeIntoFirstFieldAndConfirm("Pendule");
    w->ChooseMenuItem(2, 3);
    EXPECT_EQ(w->Title.str(), "Pendule");
    EXPECT_EQ(WindowTitle(w->Record), "Pendule");
}

TEST_F(GraphCommands, NumericFunctionAppliesTheConfirmedTextOrRestoresThePrevious) {
    GraphWindow* w = Make({{1, 1}, {2, 2}});
    TypeIntoFirstFieldAndConfirm("P*2+T");
    w->ChooseMenuItem(4, 4);
    // P*2+T gives 1 x 2 + 1 = 3 and 2 x 2 + 2 = 6. The accepted text is kept in Settings, and the
    // faulty one below must change neither that text nor the values.
    EXPECT_EQ(MainValues(*w), (std::vector<long double>{3, 6}));
    EXPECT_EQ(Settings.NumericFunctionText.str(), "P*2+T");
    EXPECT_TRUE(messages.empty());

    TypeIntoFirstFieldAndConfirm("P*(");
    w->ChooseMenuItem(4, 4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Erreur !   ");
    EXPECT_EQ(MainValues(*w), (std::vector<long double>{3, 6}));
    EXPECT_EQ(Settings.NumericFunctionText.str(), "P*2+T");
}

// A division by zero inside the function gives 0 at that point and one message naming
// the error, instead of ending the program.
TEST_F(GraphCommands, NumericFunctionThatFailsAtAPointSaysWhyOnce) {
    GraphWindow* w = Make({{0, 1}, {1, 2}, {2, 4}});
    TypeIntoFirstFieldAndConfirm("P/T");
    w->ChooseMenuItem(4, 4);
    // The division fails only at t = 0; the other two points would both give 2. The series still
    // reads 1, 2, 4, so a single failing point holds back the whole result, and the message names
    // that point.
    EXPECT_EQ(MainValues(*w), (std::vector<long double>{1, 2, 4})) << "nothing changed";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, EvaluationErrorMessage(3) + "~au point 1 (t = 0), rien n'est changé");
}

TEST_F(GraphCommands, ConfirmedTheoreticalCurveIsShown) {
    GraphWindow* w = Make({{2, 1}, {4, 1}, {6, 1}, {8, 1}});
    EditFlags(*w, [&](PlotFlags& f) { f.MarkPoints = false; });
    TypeIntoFirstFieldAndConfirm("X");
    w->ChooseMenuItem(3, 8);
    EXPECT_EQ(w->XExpression.str(), "X");
    EXPECT_TRUE(w->Flags().TheoryShown);
    // The curve f(X) = X passes through (7, 7), away from the data points, which all have the
    // value 1, so brown there can only be the theoretical curve.
    EXPECT_GT(Near(*w, Brown, 7, 7), 0);
}

TEST_F(GraphCommands, EveryCommandIsSafeOnAWindowWithoutSeriesOrWithOnePoint) {
    for (bool allocated : {false, true}) {
        GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
        ASSERT_NE(w, nullptr);
        w->Capacity = 1;
        if (allocated) {
            ASSERT_TRUE(w->AllocateSeries());
            w->Data.X(1) = 1;
            w->Data.P(1) = 1;
            w->Data.SetCount(1);
        } else {
            // With the budget equal to the memory in use, not even a capacity of one can be
            // allocated. The budget is raised again at once, so that the commands meet a missing
            // series and not a lack of memory.
            SetMemoryBudget(MemoryInUse());
            EXPECT_FALSE(w->AllocateSeries());
            SetMemoryBudget(64u << 20);
        }
        // Three columns are declared so that the commands on the auxiliary channel are tried as
        // well.
        w->ColumnCount = 3;
        w->BuildMenus();
        int acquisitions = 0;
        actions.Acquire = [&](GraphWindow&) { ++acquisitions; };
        w->Draw();
        // The first drawing starts an acquisition only if there is a series to receive the points.
        EXPECT_EQ(acquisitions, allocated ? 1 : 0);
        const int items[] = {3, 4, 12, 6};
        for (int menu = 1; menu <= 4; ++menu)
            for (int item = 1; item <= items[menu - 1]; ++item) {
                if (menu == 1 && item == 3) continue; // closes the window
                w->ChooseMenuItem(menu, item);
                ASSERT_TRUE(w->IsOpen()) << menu << "/" << item;
                EXPECT_EQ(w->Data.Allocated(), allocated) << menu << "/" << item;
                // A window derived by one command is closed and forgotten before the next one
                // runs, so that the windows do not pile up during the sweep.
                if (Graph().NewGraphWindow) Graph().NewGraphWindow->Close();
                Graph().NewGraphWindow = nullptr;
                RunEventsUntilIdle();
            }
        w->MeasurePoint();
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->Data.Allocated(), allocated);
        w->Close();
    }
}

} // namespace

namespace {

// f(X) failing at one abscissa neither stops the program nor passes unseen: the
// command shows the error once, and a later good curve shows none.
TEST_F(GraphCommands, TheoreticalCurveThatFailsSomewhereSaysWhy) {
    // The abscissae lie on both sides of 0, so 1/X has valid stretches left and right of the point
    // where it fails.
    GraphWindow* w = Make({{-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}});
    EditFlags(*w, [&](PlotFlags& f) { f.MarkPoints = false; });
    TypeIntoFirstFieldAndConfirm("1/X");
    w->ChooseMenuItem(3, 8);
    ASSERT_TRUE(w->IsOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Erreur de calcul : division par zéro ou dépassement dans une division");
    EXPECT_FALSE(messages[0].modal);

    messages.clear();
    TypeIntoFirstFieldAndConfirm("X+1");
    w->ChooseMenuItem(3, 8);
    EXPECT_TRUE(messages.empty());
    // (1.5, 2.5) lies on X+1 between two data abscissae, which shows that the new curve was really
    // drawn after the earlier failure.
    EXPECT_GT(Near(*w, Brown, 1.5L, 2.5L), 0);
}

} // namespace
