#pragma once
// Halting: exit procedures run in reverse order of installation, then the process
// ends with the given code (the operating system keeps its low byte).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using ExitProcedure = std::function<void()>;

void AddExitProcedure(ExitProcedure procedure);
[[noreturn]] void Halt(int code);

// Exit codes of the program.
enum ExitCode : int {
    ExitNormal = 0,      // "Au revoir"
    ExitEmptyStack = 1,  // popping an empty Real stack
    ExitNoDriver = 2,    // no interface driver answered at start-up
    ExitFatalReport = 3, // fatal arithmetic report or internal error
};

// Exit messages: up to 10 lines of at most 80 characters, printed on standard output
// by the toolkit's exit procedure once graphics are left (or by PrintExitMessages
// when no toolkit exit procedure was installed). Appending an 11th line does nothing.
void AddExitMessage(std::string_view text);
const std::vector<std::string>& ExitMessages();
void ClearExitMessages();
// Writes every stored line on standard output, each on its own line, and empties the list.
void PrintExitMessages();
// Whether some exit procedure (the toolkit's) takes care of printing the messages;
// otherwise Halt prints them itself after the exit procedures ran.
void SetExitMessagesPrintedByExitProcedure(bool yes);

// Appends the text to the exit messages and halts with code 0.
[[noreturn]] void StopWithMessage(std::string_view text);
// Empties the exit messages, appends "Programme arrêté. " + text and
// "  Code d'erreur : [" + 4 upper-case hex digits + "-" + decimal + "]", halts with code.
[[noreturn]] void AbortWithCode(int code, std::string_view text);

} // namespace core
