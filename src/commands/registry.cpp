#include "commands/registry.h"

#include "commands/command_state.h"

using namespace core;
using namespace toolkit;
using namespace windows;

namespace commands {

void RegisterCommand(MainCommand command, CommandProcedure procedure) {
    Commands().Registered[command] = std::move(procedure);
}

bool HasCommand(MainCommand command) {
    const auto& registered = Commands().Registered;
    const auto it = registered.find(command);
    return it != registered.end() && it->second;
}

void RunCommand(MainCommand command) {
    const auto& registered = Commands().Registered;
    const auto it = registered.find(command);
    if (it != registered.end() && it->second) {
        it->second();
    } else if (const auto& missing = Commands().Missing) {
        missing();
    }
}

void SetMissingCommandHandler(CommandProcedure handler) {
    Commands().Missing = std::move(handler);
}

} // namespace commands
