/*
 * Ends the program in a fixed order: exit procedures from the last installed to the first, then
 * the messages unless a procedure prints them, then a flush and an immediate exit. StopWithMessage
 * and AbortWithCode fill the message list and hand over to Halt, which does not return.
 */
#include "core/halt.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/bounded_string.h"
#include "core/core_state.h"

namespace core {

namespace {
std::vector<ExitProcedure>& Procedures() {
    return Core().ExitProcedures;
}
std::vector<std::string>& Messages() {
    return Core().ExitMessages;
}
} // namespace

void AddExitMessage(std::string_view text) {
    auto& m = Messages();
    if (m.size() >= 10) return;
    m.emplace_back(Utf8Prefix(text, 80));
}
const std::vector<std::string>& ExitMessages() {
    return Messages();
}
void ClearExitMessages() {
    Messages().clear();
}
void PrintExitMessages() {
    for (const auto& line : Messages())
        std::printf("%s\n", line.c_str());
    Messages().clear();
    std::fflush(stdout);
}
void SetExitMessagesPrintedByExitProcedure(bool yes) {
    Core().ExitMessagesPrintedByProcedure = yes;
}

void StopWithMessage(std::string_view text) {
    AddExitMessage(text);
    Halt(0);
}

void AbortWithCode(int code, std::string_view text) {
    // Dropping earlier lines leaves room for the error and its code under the limit of ten.
    ClearExitMessages();
    AddExitMessage(std::string("Programme arrêté. ") + std::string(text));
    char buffer[64];
    // Code 200 shows as [00C8-200].
    std::snprintf(buffer, sizeof buffer, "  Code d'erreur : [%04X-%d]", static_cast<unsigned>(code) & 0xFFFF,
                  code);
    AddExitMessage(buffer);
    Halt(code);
}

void AddExitProcedure(ExitProcedure procedure) {
    Procedures().push_back(std::move(procedure));
}

void Halt(int code) {
    // Each procedure is taken off before it runs, so one that halts again cannot loop.
    auto& procedures = Procedures();
    // The list is tested anew each round, so a procedure installed by a running one runs next.
    while (!procedures.empty()) {
        ExitProcedure p = std::move(procedures.back());
        procedures.pop_back();
        if (p) p();
    }
    if (!Core().ExitMessagesPrintedByProcedure) PrintExitMessages();
    // _Exit skips destructors and atexit handlers and need not flush streams, so buffered output
    // goes out first.
    std::fflush(nullptr);
    std::_Exit(code & 0xFF);
}

} // namespace core
