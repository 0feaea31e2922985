#include "core/memory_budget.h"

#include "core/core_state.h"

namespace core {

void SetMemoryBudget(std::size_t bytes) {
    Core().MemoryBudget = bytes;
}
std::size_t MemoryBudget() {
    return Core().MemoryBudget;
}
std::size_t MemoryInUse() {
    return Core().MemoryInUse;
}
std::size_t MemoryFree() {
    const CoreState& core = Core();
    return core.MemoryInUse >= core.MemoryBudget ? 0 : core.MemoryBudget - core.MemoryInUse;
}

bool ReserveMemory(std::size_t bytes) {
    if (bytes > MemoryFree()) return false;
    Core().MemoryInUse += bytes;
    return true;
}

void ReleaseMemory(std::size_t bytes) {
    std::size_t& used = Core().MemoryInUse;
    used = bytes > used ? 0 : used - bytes;
}

} // namespace core
