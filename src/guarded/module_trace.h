#pragma once
// The module trace and the error routine of the guarded arithmetic: which library
// operation is running, the fatal report that names it, the first error code kept in
// non-fatal mode, and the display facts recorded at start-up. One global instance.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace guarded {

// Name shown while no traced operation is active.
inline constexpr std::string_view MainProgramName = "le programme principal";

// Enters a traced operation; the outermost one gives the current name and code.
void DebutModule(int code, std::string_view name);
// The same for a name with static storage (a string literal): the trace keeps the view.
void DebutModuleStatic(int code, std::string_view literalName);
// Leaves a traced operation.
void FinModule();
// Fatal mode: prints the report on standard output and halts with ExitFatalReport.
// Non-fatal mode: notes the code (the outermost code when operations are nested) and
// returns, the failing operation then gives 0.
void ErreurModule(int code, std::string_view message);
// Report of a misuse of the trace; halts with ExitFatalReport.
[[noreturn]] void ErreurInterne(std::string_view message);
// Keeps `code` when no error is kept yet.
void NoteErreur(int code);
void FixeFatal(bool fatal);
bool LitFatal();
// The first error code kept since the last call, then 0.
int LitErreur();

// Current trace state, for callers and tests.
int TraceDepth(); // number of active traced operations
std::string_view CurrentModuleName();
int OutermostCode();

// Display state 1 makes every report call the text-mode restorer before writing
// (set it while a graphics screen is up so that the report can be read).
void SetDisplayState(int state);
int DisplayState();
void SetTextModeRestorer(std::function<void()> restore);

// Which graphics the original hardware detection found; our screen is VGA 640x480.
struct StartupFacts {
    std::uint32_t startTicks = 0;
    std::string toolPath = "C:\\TURBO5";
    int detectedDriver = 0; // as the detection found them
    int detectedMode = 0;
    int graphDriver = 3; // stored driver and mode: always EGA high resolution
    int graphMode = 1;
    bool screenUsable = false;
    std::uint32_t pageSize = 0;
    std::uint32_t graphicsMemory = 0; // segment << 16 | offset
    std::uint32_t textScreen = 0;     // segment << 16 | offset
    std::uint16_t spare1 = 0;
    std::uint16_t spare2 = 0;
};

// Page size, memory addresses and usable flag for a detected driver and mode, and the
// console's last text mode (7 is monochrome); the stored driver and mode end as EGA 3, 1.
StartupFacts DeriveStartupFacts(std::uint32_t ticks, int detectedDriver, int detectedMode, int lastTextMode);

// Start-up of the trace unit: clears the error, fatal mode on, no active operation,
// display state 2, then records the facts (VGA high resolution and a colour text mode
// unless told otherwise).
void InitModuleTrace(std::uint32_t ticks, int detectedDriver = 9, int detectedMode = 2, int lastTextMode = 3);
const StartupFacts& TheStartupFacts();

} // namespace guarded
