#pragma once
// Registers the procedures of every area of main-menu commands, and the viewers the
// command line runs (IMAGEPCX, FICHTEXTE).

#include "shell/command_line.h"

namespace shell {

void RegisterAllCommands();
ParameterViewers CommandLineViewers();

} // namespace shell
