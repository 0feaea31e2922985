#include "guarded/module_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "core/bounded_string.h"
#include "core/halt.h"

using namespace core;

namespace guarded {

namespace {

// -32767 means no traced operation is active; each DebutModule adds 1.
constexpr int kNoneActive = -32767;
constexpr int kDeepest = 32767;

// The current name is at most 80 characters of UTF-8, so at most 320 bytes.
constexpr std::size_t kNameBytes = 320;

// What is set once and read rarely: made at its first use.
struct SlowState {
    std::function<void()> restoreTextMode;
    StartupFacts facts;
};

struct TraceState {
    int depth = kNoneActive;
    int outermostCode = 0;
    int firstError = 0;
    bool fatal = true;
    int displayState = 2;
    std::string_view name; // the outermost name: a literal, or `copy`
    char copy[kNameBytes] = {};
    std::optional<SlowState> slow;
};

// The module trace's state, the one object of this library that outlives a call. A
// constant-initialised variable rather than a local static of State(): traced
// operations run from other files' static initialisers, and entering and leaving one
// stays a few instructions, without a guard on each access.
constinit TraceState g_state;

TraceState& State() {
    return g_state;
}

SlowState& Slow() {
    if (!g_state.slow) g_state.slow.emplace();
    return *g_state.slow;
}

void CopyName(std::string_view name) {
    if (name.size() > 80) name = Utf8Prefix(name, 80);
    // Malformed UTF-8 (a lead byte followed by too many continuation bytes) can still be
    // longer than the buffer: cut it there, before a lead byte when there is one.
    if (name.size() > kNameBytes) {
        std::size_t end = kNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name = name.substr(0, end > 0 ? end : kNameBytes);
    }
    std::memcpy(g_state.copy, name.data(), name.size());
    g_state.name = std::string_view(g_state.copy, name.size());
}

void RestoreTextIfGraphics() {
    if (g_state.displayState == 1 && Slow().restoreTextMode) Slow().restoreTextMode();
}

constexpr std::uint32_t Address(std::uint32_t segment) {
    return segment << 16;
}

} // namespace

void DebutModule(int code, std::string_view name) {
    TraceState& s = State();
    if (s.depth >= kDeepest) ErreurInterne("Appels de modules de bibliotheques trop nombreux");
    if (s.depth == kNoneActive) {
        CopyName(name);
        s.outermostCode = code;
    }
    ++s.depth;
}

void DebutModuleStatic(int code, std::string_view literalName) {
    TraceState& s = State();
    if (s.depth >= kDeepest) ErreurInterne("Appels de modules de bibliotheques trop nombreux");
    if (s.depth == kNoneActive) {
        s.name = literalName.size() > 80 ? Utf8Prefix(literalName, 80) : literalName;
        s.outermostCode = code;
    }
    ++s.depth;
}

void FinModule() {
    TraceState& s = State();
    if (s.depth == kNoneActive) ErreurInterne("Plus de 'FinModule' que de 'DebutModule'");
    --s.depth;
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
    const std::string_view name = CurrentModuleName();
    std::printf("détectée dans %.*s", static_cast<int>(name.size()), name.data());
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

void FixeFatal(bool fatal) {
    State().fatal = fatal;
}
bool LitFatal() {
    return State().fatal;
}

int LitErreur() {
    return std::exchange(State().firstError, 0);
}

int TraceDepth() {
    return State().depth - kNoneActive;
}
std::string_view CurrentModuleName() {
    if (g_state.depth == kNoneActive) return MainProgramName;
    return g_state.name;
}
int OutermostCode() {
    return State().outermostCode;
}

void SetDisplayState(int state) {
    State().displayState = state;
}
int DisplayState() {
    return State().displayState;
}
void SetTextModeRestorer(std::function<void()> restore) {
    Slow().restoreTextMode = std::move(restore);
}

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
    case 1:
        set(16384, 0xB800);
        break;
    case 3:
        set(detectedMode == 0 ? 16000 : detectedMode == 1 ? 28000 : 0, 0xA000);
        break;
    case 4:
        set(16384, 0xB800);
        break;
    case 7:
        set(32768, 0xB000);
        break;
    case 8:
        set(32768, 0xB800);
        break;
    case 9:
        set(detectedMode == 0 ? 16000 : detectedMode == 1 ? 28000 : detectedMode == 2 ? 38400 : 0, 0xA000);
        break;
    default:
        break;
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
    s.displayState = 2;
    Slow().facts = DeriveStartupFacts(ticks, detectedDriver, detectedMode, lastTextMode);
}

const StartupFacts& TheStartupFacts() {
    return Slow().facts;
}

} // namespace guarded
