#include "shell/command_areas.h"

#include "acquisition/outcome.h"
#include "commands/acquisition_commands.h"
#include "commands/channel_commands.h"
#include "commands/file_commands.h"
#include "commands/general_commands.h"
#include "commands/launch_commands.h"
#include "commands/measure_commands.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/value_table.h"
#include "shell/main_menu.h"
#include "shell/status_window.h"
#include "windows/message_box.h"

using namespace core;
using namespace graph;
using namespace commands;
using namespace acquisition;

namespace shell {

void RegisterAllCommands() {
    RegisterGraphWindowSettings();
    RegisterTableCommands();
    Graph().WindowActions = &ProgramActions;
    Acquisition().PointObserver = &StatusRefresh;
}

ParameterViewers CommandLineViewers() {
    return {[](const String79& name) { ShowPcxImage(name.str()); },
            [](const String79& name) { ShowTextFile(name.str()); }};
}

} // namespace shell
