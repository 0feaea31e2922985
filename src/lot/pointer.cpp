// ondivar-lot pointer: not written yet; the command says so and fails.

#include "lot/commands.h"

namespace lot {

int RunPointer(std::span<const std::string_view>, std::ostream&, std::ostream& err) {
    err << "ondivar-lot pointer : pas encore disponible\n";
    return 2;
}

} // namespace lot
