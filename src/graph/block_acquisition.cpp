#include "graph/block_acquisition.h"

#include "acquisition/memo_file.h"
#include "acquisition/trigger.h"
#include "core/driver_protocol.h"
#include "core/real.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/acquisition.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "guarded/module_trace.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/events.h"
#include "windows/message_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace files;
using namespace processing;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

Real Stored(long double value) {
    return Real::Checked(value).value_or(Real());
}

// A block that lasts longer than this is drawn as it arrives.
constexpr double ProgressiveBlock = 0.2;
// Between two polls of the captured count.
constexpr double PollPause = 0.010;
// Values read in one go (each a call of three words each way).
constexpr std::size_t ReadBatch = 2048;

// The input and reading kind of a channel function, as the timed acquisition calls it.
struct BlockInput {
    int Input = -1;
    bool OffsetBinary = false;
};
BlockInput InputOf(std::uint16_t channelFunction) {
    const int f = channelFunction + Settings.ChannelOffset;
    if (f >= ReadUnipolarBase && f < ReadUnipolarBase + MaxChannels) return {f - ReadUnipolarBase, false};
    if (f >= ReadOffsetBinaryBase && f < ReadOffsetBinaryBase + MaxChannels)
        return {f - ReadOffsetBinaryBase, true};
    return {};
}

class BlockRun {
  public:
    BlockRun(GraphWindow& w, AcquisitionOutcome& out) : m_w(w), m_out(out) {}
    // The points read.
    unsigned Run();

  private:
    // One call; false when the driver went (DriverLost set).
    bool Call(std::uint16_t function, std::uint16_t bx, std::uint16_t cx, std::uint16_t& answer);
    bool Set(std::uint16_t function, std::uint16_t bx, std::uint16_t cx, const char* refusal);
    void Refuse(const std::string& reason) { m_out.Refusal = reason; }
    void Lost() {
        m_out.DriverLost = true;
        m_out.LostInterrupt = m_interrupt;
    }
    bool Configure();
    // Reads the values of points m_read + 1 .. upTo into the series.
    bool ReadPoints(unsigned upTo, bool draw);
    long double PointValue(const CompiledExpression& form, std::uint16_t code) const {
        const long double raw = m_signed ? static_cast<long double>(code) - 32768.0L : code;
        return EvaluateExpression(form, raw);
    }

    GraphWindow& m_w;
    AcquisitionOutcome& m_out;
    int m_interrupt = 250;
    bool m_aux = false;
    bool m_signed = false;
    unsigned m_capacity = 0;
    unsigned m_read = 0;
    unsigned m_pretrigger = 0;
    bool m_triggered = false;
    long double m_interval = 0;
    std::uint64_t m_losses = 0;
};

bool BlockRun::Call(std::uint16_t function, std::uint16_t bx, std::uint16_t cx, std::uint16_t& answer) {
    const auto r = CallDriver(m_interrupt, {function, bx, cx});
    if (!r || DriverLossCount(m_interrupt) != m_losses) {
        Lost();
        return false;
    }
    answer = r->BX;
    return true;
}

bool BlockRun::Set(std::uint16_t function, std::uint16_t bx, std::uint16_t cx, const char* refusal) {
    std::uint16_t answer = 0;
    if (!Call(function, bx, cx, answer)) return false;
    if (answer != 1) Refuse(refusal);
    return answer == 1;
}

bool BlockRun::Configure() {
    m_interrupt = Settings.MainChannelInterrupt;
    m_aux = Settings.AuxEnabled;
    if (m_aux && Settings.AuxChannelInterrupt != Settings.MainChannelInterrupt) {
        Refuse("Acquisition rapide : les deux voies doivent être sur la même interruption.");
        return false;
    }
    const std::uint16_t version = DriverLinkVersion(m_interrupt);
    if (version == 0) {
        Lost();
        return false;
    }
    std::uint16_t features = 0;
    if (version < 2 || !Call(BlockCapabilities, 0, 0, features) || !(features & BlockCanAcquire)) {
        if (!m_out.DriverLost) Refuse(NoBlockAcquisitionText);
        return false;
    }
    if (m_aux && !(features & BlockCanTwoChannels)) {
        Refuse("ce pilote ne lit qu'une voie en acquisition rapide");
        return false;
    }
    const std::optional<TriggerSpec> trigger = SettingsTrigger(m_capacity);
    if (trigger && !(features & BlockCanTrigger)) {
        Refuse("ce pilote ne sait pas déclencher une acquisition rapide");
        return false;
    }
    const BlockInput main = InputOf(Settings.MainChannelFunction);
    const BlockInput second = m_aux ? InputOf(Settings.AuxChannelFunction) : BlockInput{};
    if (main.Input < 0 || (m_aux && second.Input < 0)) {
        Refuse("Acquisition rapide : les voies doivent être des entrées analogiques 0 à 15.");
        return false;
    }
    m_signed = Settings.ChannelOffset == 100;

    const long double seconds = Settings.SampleInterval.Value();
    const long double micro = std::round(seconds * 1e6L);
    if (!(micro >= BlockMinIntervalMicroseconds) || micro > 4294967295.0L) {
        Refuse("Acquisition rapide : intervalle de 10 µs au moins.");
        return false;
    }
    const auto us = static_cast<std::uint32_t>(micro);
    if (!Set(BlockSetInterval, static_cast<std::uint16_t>(us & 0xFFFF), static_cast<std::uint16_t>(us >> 16),
             "Acquisition rapide : intervalle refusé par le pilote.") ||
        !Set(BlockSetCount, static_cast<std::uint16_t>(m_capacity), 0,
             "Acquisition rapide : nombre de points refusé par le pilote.") ||
        !Set(BlockSetChannels,
             static_cast<std::uint16_t>(main.Input | (main.OffsetBinary ? BlockOffsetBinary : 0)),
             static_cast<std::uint16_t>(m_aux ? second.Input + 1 : 0),
             "Acquisition rapide : voies refusées par le pilote."))
        return false;

    std::uint16_t mode = BlockTriggerOff, level = 0;
    m_pretrigger = 0;
    if (trigger) {
        if (trigger->OnAux && !m_aux) {
            Refuse("Déclenchement sur A : la voie auxiliaire n'est pas en service.");
            return false;
        }
        const Expected<RawTrigger> raw = RawTriggerLevel(
            trigger->OnAux ? Graph().Forms.AuxForm : Graph().Forms.MainForm, *trigger, m_signed);
        if (!raw) {
            Refuse(raw.message());
            return false;
        }
        mode = static_cast<std::uint16_t>((raw->Falling ? BlockTriggerFalling : BlockTriggerRising) |
                                          (trigger->OnAux ? BlockTriggerOnSecond : 0));
        level = raw->Code;
        m_pretrigger = trigger->Pretrigger;
    }
    if (!Set(BlockSetTrigger, level, mode, "Acquisition rapide : déclenchement refusé par le pilote.") ||
        !Set(BlockSetPretrigger, static_cast<std::uint16_t>(m_pretrigger), 0,
             "Acquisition rapide : points avant le déclenchement refusés par le pilote."))
        return false;

    // The interval the interface samples at, exactly; a driver that does not say it
    // samples at the one asked.
    std::uint16_t words[4] = {};
    for (std::uint16_t k = 0; k < 4; ++k)
        if (!Call(BlockActualInterval, 0, k, words[k])) return false;
    const std::uint64_t numerator = words[0] | (static_cast<std::uint64_t>(words[1]) << 16) |
                                    (static_cast<std::uint64_t>(words[3]) << 32);
    m_interval = numerator != 0 && words[2] != 0 ? static_cast<long double>(numerator) / words[2] * 1e-9L
                                                 : static_cast<long double>(us) * 1e-6L;
    m_out.BlockInterval = m_interval;
    m_triggered = !trigger;
    if (!Set(BlockArm, 0, 0, "Acquisition rapide : le pilote refuse de démarrer.")) return false;
    m_out.ArmedNanoseconds = ProgramClock().MonotonicNanoseconds();
    return true;
}

bool BlockRun::ReadPoints(unsigned upTo, bool draw) {
    Series& d = m_w.Data;
    const unsigned channels = m_aux ? 2 : 1;
    std::vector<DriverRegisters> calls, answers;
    const int width = m_w.LineWidth();
    while (m_read < upTo) {
        const unsigned points =
            std::min<unsigned>(upTo - m_read, static_cast<unsigned>(ReadBatch / channels));
        calls.assign(static_cast<std::size_t>(points) * channels, DriverRegisters{BlockReadValue, 0, 0});
        if (!CallDriverPipelined(m_interrupt, calls, answers) || DriverLossCount(m_interrupt) != m_losses) {
            Lost();
            return false;
        }
        for (unsigned p = 0; p < points; ++p) {
            const unsigned i = m_read + 1; // series index; block index m_read
            d.X(i) = Stored((static_cast<long double>(m_read) - m_pretrigger) * m_interval);
            d.P(i) = Stored(
                PointValue(Graph().Forms.MainForm, answers[static_cast<std::size_t>(p) * channels].BX));
            if (m_aux)
                d.A(i) = Stored(PointValue(Graph().Forms.AuxForm,
                                           answers[static_cast<std::size_t>(p) * channels + 1].BX));
            ++m_read;
            if (draw) DrawAcquiredPoint(m_w, i, m_aux, width);
        }
    }
    return true;
}

unsigned BlockRun::Run() {
    Series& d = m_w.Data;
    m_capacity = std::min({m_w.Capacity, d.Capacity(), static_cast<unsigned>(BlockMaxPoints)});
    d.P(0) = 1.0;
    d.A(0) = m_aux ? 1.0 : 0.0;
    m_interrupt = Settings.MainChannelInterrupt;
    m_losses = DriverLossCount(m_interrupt);
    LitErreur();
    if (!Configure()) return 0;
    d.A(0) = m_aux ? 1.0 : 0.0;

    const bool progressive = static_cast<double>(m_interval) * m_capacity > ProgressiveBlock;
    PlainBox* waiting = nullptr;
    if (!m_triggered) waiting = MessageLines(String100(TriggerWaitingText));
    for (;;) {
        std::uint16_t poll = 0;
        if (!Call(BlockPoll, 0, 0, poll)) break;
        const unsigned captured = std::min<unsigned>(poll & ~BlockOverrun, m_capacity);
        if (poll & BlockOverrun) m_out.Overrun = true;
        if (captured > 0 && waiting) {
            waiting->CloseBox();
            waiting = nullptr;
        }
        if (captured > 0) m_triggered = true;
        if (captured > m_read && (progressive || captured == m_capacity) &&
            !ReadPoints(captured, progressive))
            break;
        if (m_read >= m_capacity) break;
        if (PollWhileBusy()) {
            m_out.StoppedByKey = true;
            if (!m_triggered) m_out.TriggerCancelled = true;
            break;
        }
        SleepSeconds(PollPause);
    }
    if (waiting) waiting->CloseBox();
    if (!m_out.DriverLost) {
        std::uint16_t ignored = 0;
        // What the interface captured before a key stopped it is kept.
        if (m_read < m_capacity && m_triggered && Call(BlockPoll, 0, 0, ignored))
            ReadPoints(std::min<unsigned>(ignored & ~BlockOverrun, m_capacity), false);
        if (!m_out.DriverLost) Call(BlockStop, 0, 0, ignored);
    }
    if (!progressive)
        for (unsigned i = 1; i <= m_read; ++i)
            DrawAcquiredPoint(m_w, i, m_aux, m_w.LineWidth());
    if (m_read == m_capacity) m_out.LastPointNanoseconds = ProgramClock().MonotonicNanoseconds();
    return m_read;
}

} // namespace

void FrameForBlock(GraphWindow& w) {
    const long double dt = Settings.SampleInterval.Value();
    const unsigned count = std::min<unsigned>(w.Capacity, static_cast<unsigned>(BlockMaxPoints));
    if (!(dt > 0) || count < 2) return;
    const long double before =
        Settings.TriggerEnabled ? std::min<long double>(Settings.TriggerPretrigger, count - 1) : 0;
    w.xmin = Real((0 - before) * dt);
    w.xmax = Real((count - 1 - before) * dt);
    w.ApplyWorldWindow();
}

void AcquireBlock(GraphWindow& w) {
    AcquisitionOutcome& out = CurrentAcquisitionOutcome();
    out = {};
    Series& d = w.Data;
    if (!d.Allocated() || w.Capacity == 0) return;
    Graph().AcquisitionRunning = true;
    // The calls wait for their answers as long as an acquisition's do.
    const DriverAcquisitionWait patient;
    BlockRun run(w, out);
    out.Points = run.Run();
    d.X(0) = Real(static_cast<long double>(out.Points));
    if (out.Points > 0) w.MarkChanged();
    // The memo gets the block once it is in: writing it point by point would slow the
    // collection of a fast block for nothing.
    if (Settings.MemoEnabled && out.Points > 0) {
        MemoFile memo;
        if (memo.Create()) {
            const bool aux = Settings.AuxEnabled;
            for (unsigned i = 1; i <= out.Points; ++i)
                if (!memo.WriteLine(MemoLine(
                        d.X(i), d.P(i), aux ? std::optional<long double>(d.A(i).Value()) : std::nullopt)))
                    break;
            memo.Close();
        }
        out.MemoFailure = memo.Failure();
    }
    out.CalibrationError = LitErreur();
    Graph().AcquisitionRunning = false;
}

} // namespace graph
