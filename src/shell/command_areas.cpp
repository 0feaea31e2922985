#include "shell/command_areas.h"

#include "commands/registry.h"
#include "shell/main_menu.h"
#include "windows/message_box.h"

void RegisterAllCommands() {
    SetMissingCommandHandler([] { MessageLines("Pas encore disponible"); });
    RegisterCommand(MainCommand::Quit, [] { QuitCommand(); });
}

ParameterViewers CommandLineViewers() { return {}; }
