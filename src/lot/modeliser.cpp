// ondivar-lot modeliser: not written yet; the command says so and fails.

#include "lot/commands.h"

namespace lot {

int RunModeliser(std::span<const std::string_view>, std::ostream&, std::ostream& err) {
    err << "ondivar-lot modeliser : pas encore disponible\n";
    return 2;
}

} // namespace lot
