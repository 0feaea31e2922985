/*
 * Keeps a list of running child programs in Graph().Watched and polls it from a single timer.
 * StartProgramBeside adds an entry and arms the timer if none is active; PollWatchedPrograms
 * removes the ended entries, drops the timer once the list is empty, then reports early failures
 * and runs the callbacks.
 */
#include "graph/program_watch.h"

#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/spreadsheet.h"
#include "platform/launch.h"
#include "toolkit/events.h"

#include <chrono>
#include <vector>

using namespace platform;
using namespace toolkit;

namespace graph {

namespace {

// About twice a second.
constexpr int PollTicks = 9;

// The high byte of the termination word tells a signal from an ordinary exit; the low byte holds
// the signal number or the exit code.
std::string EarlyEndText(const std::string& name, std::uint16_t termination) {
    if ((termination & 0xFF00) == LaunchTerminatedBySignal)
        return "« " + name + " » s'est arrêté aussitôt (signal " + std::to_string(termination & 0xFF) + ")";
    return "« " + name + " » s'est arrêté aussitôt avec une erreur (code " +
           std::to_string(termination & 0xFF) + ")";
}

} // namespace

void PollWatchedPrograms() {
    // The list is taken first: a message box below runs a nested loop, whose timer
    // events may come back here.
    std::vector<std::pair<WatchedProgram, std::uint16_t>> ended;
    for (auto it = Graph().Watched.begin(); it != Graph().Watched.end();) {
        if (const auto termination = ChildEnded(it->Pid)) {
            // The entry is moved out before erase destroys it, since its name, start time and
            // callback are needed below.
            ended.emplace_back(std::move(*it), *termination);
            it = Graph().Watched.erase(it);
        } else {
            ++it;
        }
    }
    // This comes before the callbacks: one that starts another program then finds WatchTimer at 0
    // and arms a new timer.
    if (Graph().Watched.empty() && Graph().WatchTimer != 0) {
        RemoveTimerEvent(Graph().WatchTimer);
        Graph().WatchTimer = 0;
    }
    for (auto& [program, termination] : ended) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - program.Started).count();
        // Code 3 after 2 seconds is reported, the same code after 15 seconds is not; OnEnd runs in
        // both cases.
        if (termination != 0 && seconds < EarlyEndSeconds)
            GraphMessage(EarlyEndText(program.Name, termination));
        if (program.OnEnd) program.OnEnd(termination, seconds);
    }
}

std::string StartProgramBeside(const std::string& program, const std::string& parameters,
                               ProgramEndProc onEnd, const std::vector<std::string>& leading) {
    const StartedProgram started = StartProgram(program, parameters, leading);
    if (started.Result != 0) return LaunchFailureText(program, started.Result);
    Graph().Watched.push_back({program, started.Pid, std::chrono::steady_clock::now(), std::move(onEnd)});
    if (Graph().WatchTimer == 0)
        Graph().WatchTimer = AddTimerEvent(
            PollTicks,
            [](Event&) {
                PollWatchedPrograms();
                return 1;
            },
            nullptr, nullptr);
    return {};
}

// A program that has ended still counts until the next poll removes it.
std::size_t WatchedProgramCount() {
    return Graph().Watched.size();
}

} // namespace graph
