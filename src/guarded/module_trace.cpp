#include "guarded/module_trace.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/bounded_string.h"
#include "core/halt.h"

namespace {

// -32767 means no traced operation is active; each DebutModule adds 1.
constexpr int kNoneActive = -32767;
constexpr int kDeepest = 32767;

struct TraceState {
    int depth = kNoneActive;
    std::string currentName{MainProgramName};
    int outermostCode = 0;
    int firstError = 0;
    bool fatal = true;
    int displayState = 2;
    std::function<void()> restoreTextMode;
    StartupFacts facts;
};

TraceState& State() {
    static TraceState state;
    return state;
}

void RestoreTextIfGraphics() {
    TraceState& s = State();
    if (s.displayState == 1 && s.restoreTextMode) s.restoreTextMode();
}

constexpr std::uint32_t Address(std::uint32_t segment) { return segment << 16; }

} // namespace

void DebutModule(int code, std::string_view name) {
    TraceState& s = State();
    if (s.depth >= kDeepest) ErreurInterne("Appels de modules de bibliotheques trop nombreux");
    if (s.depth == kNoneActive) {
        s.currentName.assign(Utf8Prefix(name, 80));
        s.outermostCode = code;
    }
    ++s.depth;
}

void FinModule() {
    TraceState& s = State();
    if (s.depth == kNoneActive) ErreurInterne("Plus de 'FinModule' que de 'DebutModule'");
    --s.depth;
    if (s.depth == kNoneActive) s.currentName.assign(MainProgramName);
}

void ErreurModule(int code, std::string_view message) {
    TraceState& s = State();
    if (!s.fatal) {
        NoteErreur(s.depth <= kNoneActive + 1 ? code : s.outermostCode);
        return;
    }
    RestoreTextIfGraphics();
    if (s.depth == kNoneActive) code = -std::abs(code);
    std::printf("\nErreur fatale %d: '%s'\n", code, std::string(Utf8Prefix(message, 80)).c_str());
    std::printf("détectée dans %s", s.currentName.c_str());
    if (s.firstError != 0)
        std::printf(", une erreur %d s'étant produite auparavant.\n", s.firstError);
    else
        std::printf(".\n");
    std::fflush(stdout);
    Halt(ExitFatalReport);
}

void ErreurInterne(std::string_view message) {
    RestoreTextIfGraphics();
    std::printf("\nErreur fatale : %s.\n", std::string(Utf8Prefix(message, 80)).c_str());
    std::fflush(stdout);
    Halt(ExitFatalReport);
}

void NoteErreur(int code) {
    TraceState& s = State();
    if (s.firstError == 0) s.firstError = code;
}

void FixeFatal(bool fatal) { State().fatal = fatal; }
bool LitFatal() { return State().fatal; }

int LitErreur() { return std::exchange(State().firstError, 0); }

int TraceDepth() { return State().depth - kNoneActive; }
const std::string& CurrentModuleName() { return State().currentName; }
int OutermostCode() { return State().outermostCode; }

void SetDisplayState(int state) { State().displayState = state; }
int DisplayState() { return State().displayState; }
void SetTextModeRestorer(std::function<void()> restore) { State().restoreTextMode = std::move(restore); }

StartupFacts DeriveStartupFacts(std::uint32_t ticks, int detectedDriver, int detectedMode, int lastTextMode) {
    StartupFacts f;
    f.startTicks = ticks;
    f.detectedDriver = detectedDriver;
    f.detectedMode = detectedMode;
    f.textScreen = Address(lastTextMode == 7 ? 0xB000 : 0xB800);
    auto set = [&f](std::uint32_t pageSize, std::uint32_t segment) {
        f.pageSize = pageSize;
        f.graphicsMemory = Address(segment);
        f.screenUsable = pageSize != 0;
    };
    switch (detectedDriver) {
    case 1: set(16384, 0xB800); break;
    case 3: set(detectedMode == 0 ? 16000 : detectedMode == 1 ? 28000 : 0, 0xA000); break;
    case 4: set(16384, 0xB800); break;
    case 7: set(32768, 0xB000); break;
    case 8: set(32768, 0xB800); break;
    case 9:
        set(detectedMode == 0 ? 16000 : detectedMode == 1 ? 28000 : detectedMode == 2 ? 38400 : 0, 0xA000);
        break;
    default: break;
    }
    f.spare1 = 0;
    f.spare2 = 0;
    // The per-driver changes of EGA64, Hercules and AT&T are overridden here: whatever
    // was detected, the stored driver and mode end as EGA high resolution.
    f.graphDriver = 3;
    f.graphMode = 1;
    return f;
}

void InitModuleTrace(std::uint32_t ticks, int detectedDriver, int detectedMode, int lastTextMode) {
    TraceState& s = State();
    s.firstError = 0;
    s.fatal = true;
    s.depth = kNoneActive;
    s.currentName.assign(MainProgramName);
    s.displayState = 2;
    s.facts = DeriveStartupFacts(ticks, detectedDriver, detectedMode, lastTextMode);
}

const StartupFacts& TheStartupFacts() { return State().facts; }
