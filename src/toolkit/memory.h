#pragma once
// The toolkit's heap and its swappable (virtual) blocks, counted against the program's
// memory budget (core/memory_budget.h) with the series, and the memory failure screen.
// New blocks are zero-filled.

#include <cstddef>
#include <string_view>

namespace toolkit {

// nullptr when the budget cannot take it.
void* HeapAlloc(std::size_t size);
void HeapFree(void* pointer, std::size_t size);
// An allocation that must succeed: on failure the memory failure screen is shown and
// the program ends with code 2500.
void* HeapAllocOrDie(std::size_t size);

using VirtualHandle = int; // 0 is no block
// False (and handle 0) when the budget cannot take the block.
bool NewVirtualBlock(VirtualHandle& handle, std::size_t size);
void DisposeVirtualBlock(VirtualHandle& handle); // sets it to 0
// Makes the block present (always so here) and returns its storage.
void* AccessVirtualBlock(VirtualHandle handle);
void BindVirtualBlock(VirtualHandle handle, void*& pointer);
std::size_t VirtualBlockSize(VirtualHandle handle);
// True when that many bytes are free in the budget.
bool MakeRoom(std::size_t bytes);
// The virtual memory size (kept; the budget bounds the blocks).
void SetVirtualSize(std::size_t bytes);
std::size_t VirtualSize();
std::size_t MemoryAvailable();

enum class MemoryFailure { StandardHeap, VirtualDisk, ToolkitMemory };
// The caption of each failure: "Mémoire standard du tas!!", "ERREUR DISQUE VIRTUEL",
// "PLUS DE MEMOIRE SVP!!".
std::string_view MemoryFailureCaption(MemoryFailure kind);
// Draws the failure box, drops pending keys, waits for a key or a click, then
// AbortWithCode(2500, caption).
[[noreturn]] void MemoryFailureScreen(MemoryFailure kind);
// Makes every allocation of the process that the system refuses (operator new) end on
// the failure screen of the standard heap; RegisterScreenDrivers installs it.
void InstallMemoryFailureHook();

} // namespace toolkit
