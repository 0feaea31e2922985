/*
 * Passes a run's points to the memo file, the tone and the status window, and assembles such a run
 * from the settings. The memo records what became of the current line and the tone reads it, so
 * the memo has to receive each point first.
 */
#include "acquisition/sinks.h"

#include "acquisition/block_source.h"
#include "acquisition/channels.h"
#include "platform/clock.h"
#include "platform/driver.h"

#include <optional>

using namespace core;
using namespace platform;

namespace acquisition {

namespace {
std::optional<long double> AuxOf(const AcquiredPoint& p, bool aux) {
    if (!aux) return std::nullopt;
    return p.A.Value();
}
} // namespace

void MemoSink::Begin(const RunInfo& info) {
    m_aux = info.Aux;
    if (!m_atEnd && !m_memo.Create(m_path)) TellFailure();
}

void MemoSink::Point(const AcquiredPoint& p) {
    // Cleared for each point, so a line that is not attempted leaves the tone silent.
    m_line = Line::None;
    if (m_atEnd) {
        m_kept.push_back(p);
        return;
    }
    if (m_warned) return;
    const bool written = m_memo.WriteLine(MemoLine(p.X.Value(), p.P.Value(), AuxOf(p, m_aux)));
    m_line = written ? Line::Written : Line::Failed;
    if (!written) {
        m_warned = true;
        TellFailure();
    }
}

void MemoSink::End(const RunInfo&, unsigned points, AcquisitionOutcome& out) {
    if (m_atEnd) {
        // A block that gave nothing leaves the memo file untouched.
        if (points == 0) return;
        if (m_memo.Create(m_path)) {
            for (const AcquiredPoint& p : m_kept)
                if (!m_memo.WriteLine(MemoLine(p.X.Value(), p.P.Value(), AuxOf(p, m_aux)))) break;
            m_memo.Close();
        }
        out.MemoFailure = m_memo.Failure();
        return;
    }
    m_memo.Close();
    out.MemoFailure = m_memo.Failure();
    // Only a timed run sets this: a block's failure is not told while it runs, just left in the
    // outcome.
    out.MemoFailureTold = m_told;
}

void MemoSink::TellFailure() {
    // Says a failure once at most, whether creating the file or writing a line failed.
    if (m_told || !m_memo.Failure()) return;
    m_told = true;
    m_control.Tell(*m_memo.Failure() + ", l'acquisition continue sans fichier-mémo");
}

void ToneSink::Point(const AcquiredPoint& p) {
    // Once a line has failed, the memo reports None, so the 1000 Hz tone sounds for that line and
    // not for those after it.
    if (p.Kind != PointKind::Live || m_memo.LastLine() == MemoSink::Line::None) return;
    m_control.Tone(m_memo.LastLine() == MemoSink::Line::Written ? 200 : 1000, 100);
}

void StatusSink::Point(const AcquiredPoint& p) {
    // A block's points leave the current averages as they were.
    if (p.Kind != PointKind::Block) m_current = {p.RawMain, p.RawAux};
}

void StatusSink::Settled(const AcquiredPoint& p) {
    if (p.Kind == PointKind::Live && m_observer) m_observer->PointAcquired();
}

void RunFromSettings(AcquisitionKind kind, unsigned capacity, Sink& window, RunControl& control,
                     const expression::ChannelForms& forms) {
    AcquisitionState& state = Acquisition();
    // Reset before the capacity test, so that a run of no points does not leave the previous
    // outcome to be read.
    state.LastOutcome = {};
    if (capacity == 0) return;
    state.Running = true;
    // The calls wait for their answers as long as an acquisition's do.
    const DriverAcquisitionWait patient;
    const RunOptions options = OptionsFromSettings(kind, capacity);
    Sampler sampler(ProgramClock(), control, forms, options);
    sampler.Add(window);
    // The sampler keeps only pointers to its sinks, so these locals must outlive the run.
    MemoSink memo(control, kind == AcquisitionKind::Block);
    ToneSink tone(control, memo);
    if (options.Memo) {
        sampler.Add(memo);
        if (kind == AcquisitionKind::Timed) sampler.Add(tone);
    }
    StatusSink status(state.CurrentPoint, state.PointObserver);
    sampler.Add(status);
    if (kind == AcquisitionKind::Block) {
        DriverBlock block(MainChannel(), AuxChannel());
        sampler.RunBlock(block, state.LastOutcome);
    } else {
        DriverChannels channels = SettingsChannels();
        sampler.RunTimed(channels, state.LastOutcome);
    }
    state.Running = false;
}

} // namespace acquisition
