#pragma once
// The program's actions of a graph window: the timed or block acquisition, the
// point-by-point measure, the value table, the printing of the values and of the graph,
// the save prompt and the spreadsheet. The shell makes it the actions of every window
// (Graph().WindowActions) at start-up.

#include "graph/graph_window.h"

namespace graph {

class ProgramWindowActions final : public GraphWindowActions {
  public:
    bool RunAcquisition(GraphWindow& window) const override;
    bool MeasurePoint(GraphWindow& window) const override;
    bool ShowTable(GraphWindow& window) const override;
    bool LeaveTable(GraphWindow& window) const override;
    bool PrintValues(GraphWindow& window) const override;
    bool PrintGraph(GraphWindow& window) const override;
    bool Save(GraphWindow& window) const override;
    bool Spreadsheet(GraphWindow& window) const override;
};
extern const ProgramWindowActions ProgramActions;

} // namespace graph
