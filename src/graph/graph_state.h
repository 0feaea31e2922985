#pragma once
// The program-wide state of the graph windows, in one object reached through Graph():
// the windows that commands hand to each other, the defaults a new window takes, the
// kind of acquisition the next window runs, the compiled channel expressions shared by every
// window, the memory of the modelling dialog, the programs started beside Ondivar, the
// actions given to each new window, and the observers tests and the shell install.

#include "core/real.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_window.h"
#include "graph/modelling_dialog.h"
#include "graph/program_watch.h"
#include "graph/value_table.h"
#include "toolkit/events.h"
#include "windows/window_placement.h"

#include <vector>

namespace graph {

struct GraphState {
    // The window just created by a derived-window command; reset when it goes.
    GraphWindow* NewGraphWindow = nullptr;
    bool TheoryShownDefault = false;
    bool WitnessShownDefault = false;
    // Fraction of the screen width and height a graph window gets when its menus are built.
    core::Real WindowSizeFactor = 0.5;
    // Each file read opens one step further down this cascade, so that two files read one
    // after the other both show.
    windows::WindowCascade FileCascade{100, 100};
    // True once a witness has been memorised.
    bool WitnessStored = false;

    // What the first drawing of a window that has not acquired yet runs; the command
    // that makes the window sets it and puts it back.
    acquisition::AcquisitionKind NextAcquisitionKind = acquisition::AcquisitionKind::Timed;

    // The compiled function of X and the two calibrations, shared by every window.
    expression::ChannelForms Forms;

    // What the next modelling dialog offers.
    ModellingMemory Modelling;

    // The programs running beside Ondivar and the timer that watches them (0: none).
    std::vector<WatchedProgram> Watched;
    toolkit::TimerId WatchTimer = 0;

    // The actions every window made from now on takes (GraphWindow::Actions).
    const GraphWindowActions* WindowActions = &NoGraphWindowActions;

    // The window whose table is being drawn: moving the window repaints it from inside
    // ShowTable, and that repaint is left to the drawing under way.
    const GraphWindow* TableInProgress = nullptr;

    // Tests watch the window's messages and the tables drawn through these.
    GraphMessageObserver MessageObserver;
    TableObserver TableWatcher;
};

// The one graph state of the program.
GraphState& Graph();

} // namespace graph
