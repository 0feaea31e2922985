#pragma once
// What the main-menu commands install beside their menu items (the graph windows'
// settings of the configuration file, their actions and printing, the status window's
// observer), and the viewers the command line runs (IMAGEPCX, FICHTEXTE).

#include "shell/command_line.h"

namespace shell {

void RegisterAllCommands();
ParameterViewers CommandLineViewers();

} // namespace shell
