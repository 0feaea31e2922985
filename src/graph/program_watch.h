#pragma once
// Programs with their own window (the spreadsheet, the bibliography's viewer, an
// external program) run beside Ondivar when a graphical desktop is there: they are
// started without handing the screen over, and a timer event of the event loop
// notices their end. One that ends with an error soon after its start is reported.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace graph {

// Seconds after its start within which a failing program is reported: past them the
// user has worked in it and closed it himself.
inline constexpr double EarlyEndSeconds = 10.0;

// What a watched program's end means to its caller: its termination word and the
// seconds it ran.
using ProgramEndProc = std::function<void(std::uint16_t termination, double seconds)>;

// A program started beside Ondivar and still watched (Graph().Watched).
struct WatchedProgram {
    std::string Name;
    pid_t Pid;
    std::chrono::steady_clock::time_point Started;
    ProgramEndProc OnEnd;
};

// Starts program with its parameters beside Ondivar and watches it. Returns the French
// failure text when it could not start (nothing is watched then), empty when it runs.
// onEnd, when given, runs from the event loop once the program has ended (after the
// early-failure message, if any).
std::string StartProgramBeside(const std::string& program, const std::string& parameters,
                               ProgramEndProc onEnd = {}, const std::vector<std::string>& leading = {});

// The timer's work: reaps the watched programs that ended. Tests call it directly.
void PollWatchedPrograms();
// How many started programs are still running.
std::size_t WatchedProgramCount();

} // namespace graph
