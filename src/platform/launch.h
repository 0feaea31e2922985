#pragma once
// Running other programs while the program stays loaded: the program search, the
// environment look-ups and table, and ExecuteProgram, which starts a child with
// posix_spawn (never through a shell, except for a ".BAT"/".SH" script) and waits.

#include "core/bounded_string.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text written on standard output before every child starts
// (Platform().Launch.SwapMessage) starts as the first and may become the second.
inline constexpr std::string_view SwapMessageInitial = "Frappez EXIT pour revenir au programme";
inline constexpr std::string_view SwapMessageShell = "Frappez EXIT pour revenir à Ondivar";

// Result codes of ExecuteProgram besides the child's termination word, which is
// (0 << 8) | exit status for a normal end and (1 << 8) | signal number when a signal
// ended the child.
enum LaunchResult : std::uint16_t {
    LaunchTerminatedBySignal = 0x0100, // high byte; the low byte is the signal
    LaunchNotFound = 0x0200,
    LaunchStartFailed = 0x0300, // + the system's error number (low byte)
    LaunchNoEnvironmentMemory = 0x0400,
};

// Finds the program and runs it with the parameters split into words (SplitWords).
// swap and neededParagraphs are kept for callers: nothing is swapped out. Around the
// child the launch hooks run (screen hand-over), and SwapMessage is written after the
// first hook, just before the child starts. An executable file is run directly (its
// "#!" line names the interpreter); a readable ".BAT"/".SH" that may not be executed,
// or an executable text without "#!", is read by /bin/sh. A name found but not
// runnable gives LaunchStartFailed + EISDIR (a directory) or + EACCES (no right).
// `leading` words go before the parameters' words, outside their 128-character tail: the
// program's own options (a spreadsheet's import filter), never what the user typed.
std::uint16_t ExecuteProgram(std::string_view program, std::string_view parameters, std::int16_t swap = 1,
                             std::uint16_t neededParagraphs = 0xFFFF, bool useTable = false,
                             const std::vector<std::string>& leading = {});

// Procedures run before a child starts and after it ended; the program installs the
// toolkit's hand-over here (hide the pointer, save the screen, remove the handlers,
// hide the window, and the reverse). Either may be empty.
void SetLaunchHooks(std::function<void()> before, std::function<void()> after);

// What the search for a program found.
enum class ProgramSearch { Found, NotFound, NotExecutable, Directory };

// Completes name to the program file found: an empty name is the command interpreter
// (SHELL, else /bin/sh); a name with "/" ("./name" for the current directory) is taken
// as it is; a bare name is looked up in each directory of PATH split at ":", never in
// the current directory. The first executable regular file wins; a script
// (".BAT"/".SH", any case) only needs to be readable. When nothing runs, says why: no
// such file, a directory, or a file without the right to run it.
ProgramSearch LocateProgram(std::string& name);
// LocateProgram(name) == ProgramSearch::Found.
bool FindProgram(std::string& name);

// With EnvironmentTable present: the text after the first "=" of the first entry whose
// name matches without regard to case; otherwise the process environment's value
// (case-sensitive, as on Linux). Empty when there is none.
core::String255 GetEnvironmentString(std::string_view name);

// True when name is an existing file that is not a directory.
bool FileExists(std::string_view name);

// TMPDIR, else TMP, else TEMP, as a writable existing directory ending in "/";
// empty (the current directory) when none qualifies.
core::String79 SwapDirectory();

// True when the name ends in ".BAT" or ".SH", whatever the case: a script for /bin/sh.
bool IsScriptName(std::string_view name);

// Splits a parameter text into words at blanks (spaces and tabs). Single or double
// quotes keep blanks inside one word ('Mes documents/biblio.txt'); outside quotes a
// backslash takes the next character as it is, inside double quotes it escapes '"'
// and '\\'. Nothing is expanded: no variable, no wildcard, no command.
std::vector<std::string> SplitWords(std::string_view text);

// Runs argv (argv[0] found with FindProgram) without a shell, standard input from
// /dev/null, and returns what it wrote on standard output (at most maxOutput bytes)
// and its ExecuteProgram-style termination word. With environment, the child gets
// exactly those strings. No launch hooks, no SwapMessage. Empty when it cannot start.
// One still running after timeoutSeconds is killed (its termination word says so).
struct CapturedRun {
    std::uint16_t Termination = 0;
    std::string Output;
};
std::optional<CapturedRun> RunAndCapture(const std::vector<std::string>& argv,
                                         const std::vector<std::string>* environment = nullptr,
                                         std::size_t maxOutput = 65536, double timeoutSeconds = 5.0);

// The spawning underneath, shared with the printer sinks. Starts path with argv
// (argv[0] included) without a shell; stdinFd, stdoutFd, stderrFd (-1: the program's
// own) become the child's 0, 1, 2. The child gets default SIGINT, SIGQUIT and SIGPIPE
// handling and no blocked signals. Returns 0 and the child's id, or the error number.
struct ChildSpec {
    std::string Path;
    std::vector<std::string> Argv;
    const std::vector<std::string>* Environment = nullptr; // nullptr: the program's own
    int StdinFd = -1;
    int StdoutFd = -1;
    int StderrFd = -1;
};
// With ownGroup the child leads a process group of its own (the terminal's Ctrl+C is
// not for it).
int StartChild(const ChildSpec& spec, pid_t& pid, bool ownGroup = false);
// Waits for the child and returns its termination word (see LaunchResult).
std::uint16_t WaitChild(pid_t pid);

// FindProgram for a non-empty name (an empty one is not the command interpreter here):
// for commands the program starts on its own, such as the print command.
bool FindProgramInPath(std::string& name);

// True when a graphical desktop is there for programs with their own window (DISPLAY
// or WAYLAND_DISPLAY set, through GetEnvironmentString).
bool DesktopPresent();

// Starts the program as ExecuteProgram does, but beside the program: no launch hooks,
// no SwapMessage, no waiting. Result is 0 with the child's Pid when it started,
// otherwise ExecuteProgram's failure code. Path is the file that was found.
struct StartedProgram {
    std::uint16_t Result = 0;
    pid_t Pid = -1;
    std::string Path;
};
StartedProgram StartProgram(std::string_view program, std::string_view parameters,
                            const std::vector<std::string>& leading = {});
// The child's termination word once it has ended (and is reaped), empty while it runs.
std::optional<std::uint16_t> ChildEnded(pid_t pid);

} // namespace platform
