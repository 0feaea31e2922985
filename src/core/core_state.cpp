/*
 * Builds the core's single state object on first use and sets its memory budget from the
 * environment.
 */
#include "core/core_state.h"

#include <cstdlib>

namespace core {

namespace {
std::size_t DefaultBudget() {
    if (const char* env = std::getenv("ONDIVAR_MEMOIRE")) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(env, &end, 10);
        // No digits or a zero leaves the default; "500k" gives 500 bytes.
        if (end != env && v > 0) return static_cast<std::size_t>(v);
    }
    return std::size_t{64} << 20;
}
} // namespace

CoreState::CoreState() : MemoryBudget(DefaultBudget()) {}

CoreState& Core() {
    static CoreState* const state = new CoreState;
    return *state;
}

} // namespace core
