#pragma once
// Halting: exit procedures run in reverse order of installation, then the process
// ends with the given code (the operating system keeps its low byte).

#include <functional>

using ExitProcedure = std::function<void()>;

void AddExitProcedure(ExitProcedure procedure);
[[noreturn]] void Halt(int code);

// Exit codes of the program.
enum ExitCode : int {
    ExitNormal = 0,         // "Au revoir"
    ExitEmptyStack = 1,     // popping an empty Real stack
    ExitNoDriver = 2,       // no interface driver answered at start-up
    ExitFatalReport = 3,    // fatal arithmetic report or internal error
};
