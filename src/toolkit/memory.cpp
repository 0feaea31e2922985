// The toolkit heap and virtual blocks, counted against the program's memory budget,
// and the memory failure screen.

#include "toolkit/memory.h"

#include "core/halt.h"
#include "core/memory_budget.h"
#include "toolkit/context.h"

#include <cstdlib>
#include <map>
#include <new>

using namespace core;

namespace toolkit {

using toolkit::Ctx;

// Frees each block and gives its size back to the budget. The handle counter is left alone, so a
// handle kept from before the release does not name one of the blocks created next.
void ReleaseVirtualBlocks() {
    auto& mem = Ctx().memory;
    for (auto& [handle, block] : mem.blocks) {
        std::free(block.Data);
        ReleaseMemory(block.Size);
    }
    mem.blocks.clear();
}

// The budget is charged before the system is asked, and the charge is undone when calloc fails. A
// size of 0 charges nothing but still allocates one byte, so nullptr means failure and not an
// empty block.
void* HeapAlloc(std::size_t size) {
    if (!ReserveMemory(size)) return nullptr;
    void* p = std::calloc(1, size ? size : 1);
    if (!p) ReleaseMemory(size);
    return p;
}

// The size must be the one given to HeapAlloc: the pointer does not carry it, and another value
// would leave the budget count off. Null returns early because a failed allocation holds no
// charge.
void HeapFree(void* pointer, std::size_t size) {
    if (!pointer) return;
    std::free(pointer);
    ReleaseMemory(size);
}

void* HeapAllocOrDie(std::size_t size) {
    void* p = HeapAlloc(size);
    if (!p) MemoryFailureScreen(MemoryFailure::StandardHeap);
    return p;
}

// The incoming handle is overwritten without disposing of its block, so dispose of that block
// first or it stays charged until ReleaseVirtualBlocks.
bool NewVirtualBlock(VirtualHandle& handle, std::size_t size) {
    auto& mem = Ctx().memory;
    handle = 0;
    if (!ReserveMemory(size)) return false;
    void* p = std::calloc(1, size ? size : 1);
    if (!p) {
        ReleaseMemory(size);
        return false;
    }
    handle = mem.nextHandle++;
    mem.blocks[handle] = {p, size};
    return true;
}

// An unknown handle is ignored, and zeroing the caller's variable makes a second call on it
// harmless. Other copies of the handle are not reset, and AccessVirtualBlock aborts on them.
void DisposeVirtualBlock(VirtualHandle& handle) {
    auto& mem = Ctx().memory;
    auto it = mem.blocks.find(handle);
    if (it != mem.blocks.end()) {
        std::free(it->second.Data);
        ReleaseMemory(it->second.Size);
        mem.blocks.erase(it);
    }
    handle = 0;
}

void* AccessVirtualBlock(VirtualHandle handle) {
    auto& mem = Ctx().memory;
    auto it = mem.blocks.find(handle);
    if (it == mem.blocks.end()) AbortWithCode(249, "Invalid virtual block handle");
    return it->second.Data;
}

void BindVirtualBlock(VirtualHandle handle, void*& pointer) {
    pointer = AccessVirtualBlock(handle);
}

// An unknown handle gives 0 here instead of aborting, so 0 does not tell a missing block from an
// empty one.
std::size_t VirtualBlockSize(VirtualHandle handle) {
    auto& mem = Ctx().memory;
    auto it = mem.blocks.find(handle);
    return it == mem.blocks.end() ? 0 : it->second.Size;
}

// Only compares: it neither frees nor reserves anything, so a later allocation must still check
// its own result.
bool MakeRoom(std::size_t bytes) {
    return MemoryFree() >= bytes;
}
void SetVirtualSize(std::size_t bytes) {
    Ctx().memory.virtualSize = bytes;
}
std::size_t VirtualSize() {
    return Ctx().memory.virtualSize;
}
std::size_t MemoryAvailable() {
    return MemoryFree();
}

std::string_view MemoryFailureCaption(MemoryFailure kind) {
    switch (kind) {
    case MemoryFailure::StandardHeap:
        return "Mémoire standard du tas!!";
    case MemoryFailure::VirtualDisk:
        return "ERREUR DISQUE VIRTUEL";
    case MemoryFailure::ToolkitMemory:
        break;
    }
    return "PLUS DE MEMOIRE SVP!!";
}

namespace {

// operator new calls this when the system refuses memory. Freeing the reserve first leaves the
// failure screen some heap for its caption string and drawing.
void HeapExhausted() {
    auto& mem = Ctx().memory;
    if (!mem.reserve) {
        // Failing again while the screen is shown: operator new throws as usual.
        std::set_new_handler(nullptr);
        return;
    }
    std::free(mem.reserve);
    mem.reserve = nullptr;
    MemoryFailureScreen(MemoryFailure::StandardHeap);
}
} // namespace

// The reserve comes straight from malloc and is not charged to the budget. Calling this again
// keeps a reserve that is still held.
void InstallMemoryFailureHook() {
    auto& mem = Ctx().memory;
    if (!mem.reserve) mem.reserve = std::malloc(256 * 1024);
    std::set_new_handler(HeapExhausted);
}

// Open menus are closed first, then the viewport and owner filter are reset so that the box covers
// whatever is there. None of this drawing state is restored because the function does not return.
void MemoryFailureScreen(MemoryFailure kind) {
    const std::string caption(MemoryFailureCaption(kind));
    using namespace toolkit;
    if (MenuOpen()) CloseMenus();
    ResetViewPort();
    SetOwnerFilter(-1);
    const Rect box{120, 130, 519, 339};
    DrawRaisedBox(box, LightGray);
    SetColor(Black);
    SetLineStyle(SolidLine, 1);
    Rectangle(box.X1, box.Y1, box.X2, box.Y2);
    Rectangle(box.X1 + 3, box.Y1 + 3, box.X2 - 3, box.Y2 - 3);
    FillBox({box.X1 + 4, box.Y1 + 4, box.X2 - 4, box.Y1 + 22}, Red);
    SelectFont(SmallFont);
    SetTextJustify(1, 2);
    DrawText(320, box.Y1 + 7, White, 0, caption);
    static const char* lines[] = {
        "Because of the graphical nature of this Program",
        "this program was unable to allocate the required",
        "memory for processing a screen image.",
        "Program Aborting......",
    };
    // The four lines land at y 170, 190, 210 and 230; the loop leaves y at 250, which puts the
    // status line at 256, above the button that starts at 299.
    int y = box.Y1 + 40;
    for (const char* line : lines) {
        DrawText(320, y, Black, 0, line);
        y += 20;
    }
    DrawText(320, y + 6, Blue, 0, "VDSKStatus[0],EMSStatus[0]");
    const Rect button{280, box.Y2 - 40, 359, box.Y2 - 14};
    DrawRaisedBox(button, LightGray);
    DrawText(320, button.Y1 + 6, Black, 0, "EXIT");
    SetTextJustify(0, 2);
    FlushKeys();
    WaitKeyOrClick();
    AbortWithCode(2500, caption);
}

} // namespace toolkit
