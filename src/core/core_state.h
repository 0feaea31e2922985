#pragma once
// What the core library keeps between calls: the exit procedures and messages, the
// memory budget and what is counted against it, and the UTF-8 to code page 437
// converter. One object, reached through Core(); the settings are the one other
// value of this layer that lives for the whole program (see settings.h).

#include "core/halt.h"

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace core {

struct CoreState {
    std::vector<ExitProcedure> ExitProcedures; // run from the last one installed
    std::vector<std::string> ExitMessages;     // at most 10 lines
    bool ExitMessagesPrintedByProcedure = false;

    std::size_t MemoryBudget;    // ONDIVAR_MEMOIRE, else 64 MiB, when first used
    std::size_t MemoryInUse = 0; // never above MemoryBudget unless the budget shrank

    // Opened at the first conversion; (iconv_t)-1 when the system has no CP437. The
    // converter keeps a state between calls: the lock lets threads share it.
    std::mutex Cp437Lock;
    bool Cp437Opened = false;
    iconv_t Cp437Converter = reinterpret_cast<iconv_t>(-1);

    CoreState();
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;
};

// The core library's state, made at its first use and never destroyed: objects of
// other files give their memory back from their destructors at exit, in any order.
CoreState& Core();

} // namespace core
