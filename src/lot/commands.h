#pragma once
// The subcommands of ondivar-lot. Each takes the arguments after its name, writes its
// table on out and its French messages on err, and returns the process's exit status.

#include <ostream>
#include <span>
#include <string_view>

namespace lot {

int RunModeliser(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunPointer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace lot
