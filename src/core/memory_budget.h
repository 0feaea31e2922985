#pragma once
// The program's memory budget: the toolkit heap, its virtual blocks and the series
// count their bytes here, so that "Mémoire insuffisante !" paths are real and testable.
// Default 64 MiB; ONDIVAR_MEMOIRE (bytes) or SetMemoryBudget changes it.

#include <cstddef>

namespace core {

void SetMemoryBudget(std::size_t bytes);
std::size_t MemoryBudget();
std::size_t MemoryInUse();
std::size_t MemoryFree();
// True and counted when the bytes fit in what is left; false and nothing counted otherwise.
bool ReserveMemory(std::size_t bytes);
void ReleaseMemory(std::size_t bytes);

} // namespace core
