#pragma once
// The journal of a run: a short French text saying how a measurement was taken (when,
// through which driver, with which inputs and calibrations, the interval asked and the
// one obtained, the trigger, the points, the memo), written beside the file the
// window is saved to. The sink notes the timing of every point as it comes; the rest
// is what the run was set up with.

#include "acquisition/sampler.h"
#include "core/expected.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace acquisition {

// One input of the run: its letter and name, where it is read and its calibration.
struct JournalInput {
    std::string Letter; // "P", "A"
    std::string Name;   // the window's column name
    int Interrupt = 0;
    int Function = 0;
    int Offset = 0;
    std::string Calibration; // the formula's text
};

// What the run was set up with, known before it starts.
struct JournalSetup {
    std::time_t When = 0;
    std::vector<std::string> Drivers; // "pilote de l'interruption 250 : NOM"
    std::vector<JournalInput> Inputs;
    long double IntervalAsked = 0;
    std::optional<TriggerSpec> Trigger;
    std::string TriggerName;         // the trigger channel's name
    std::optional<std::string> Memo; // the memo file, when the memo is on
    bool LowLatency = false;         // the processor held awake during the run
    bool Scrolling = false;
    unsigned AveragedSweeps = 0; // an oscilloscope's mean of that many sweeps (0: none)
};

// Notes the abscissae and lateness of the points; at the end, the journal's text goes
// to the outcome (AcquisitionOutcome::Journal).
class JournalSink final : public Sink {
  public:
    explicit JournalSink(JournalSetup setup) : m_setup(std::move(setup)) {}
    void Begin(const RunInfo& info) override;
    void Point(const AcquiredPoint& point) override;
    void End(const RunInfo& info, unsigned points, AcquisitionOutcome& out) override;

  private:
    JournalSetup m_setup;
    AcquisitionKind m_kind = AcquisitionKind::Timed;
    unsigned m_live = 0;     // points measured on the schedule
    unsigned m_received = 0; // every point, scrolled out of the window or not
    double m_slipSum = 0, m_slipMax = 0;
    unsigned m_gaps = 0; // steps of more than two intervals between live points
    long double m_firstX = 0, m_lastX = 0;
    bool m_haveLive = false;
};

// The name of the journal beside `dataFile`: its extension replaced by .JOURNAL.
std::string JournalFileName(const std::string& dataFile);
// Writes the journal's text to `path`; the French reason when it cannot
// ("ESSAI.JOURNAL : disque plein").
core::Expected<void> WriteJournal(const std::string& path, const std::string& text);

} // namespace acquisition
