#include "graph/graph_actions.h"

#include "graph/acquisition.h"
#include "graph/file_window_commands.h"
#include "graph/graph_printing.h"
#include "graph/graph_state.h"
#include "graph/spreadsheet.h"
#include "graph/value_table.h"

namespace graph {

const ProgramWindowActions ProgramActions{};

bool ProgramWindowActions::RunAcquisition(GraphWindow& w) const {
    AcquireInto(w);
    return true;
}

bool ProgramWindowActions::MeasurePoint(GraphWindow& w) const {
    graph::MeasurePoint(w);
    return true;
}

bool ProgramWindowActions::ShowTable(GraphWindow& w) const {
    graph::ShowTable(w);
    return true;
}

bool ProgramWindowActions::LeaveTable(GraphWindow& w) const {
    graph::LeaveTable(w);
    return true;
}

bool ProgramWindowActions::PrintValues(GraphWindow& w) const {
    graph::PrintValues(w);
    return true;
}

bool ProgramWindowActions::PrintGraph(GraphWindow& w) const {
    PrintWindowGraph(w);
    return true;
}

bool ProgramWindowActions::Save(GraphWindow& w) const {
    SaveWindowCommand(w);
    return true;
}

bool ProgramWindowActions::Spreadsheet(GraphWindow& w) const {
    SpreadsheetHandOff(w);
    return true;
}

} // namespace graph
