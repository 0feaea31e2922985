#pragma once
// The oscilloscope: sweep after sweep (a block from the interface, or a timed run where
// the driver has no block functions), each triggered when the trigger is on, shown in
// the same window until a key; Space pauses and resumes. The sweeps shown are the mean
// of the last N (the noise of an input falls as 1/sqrt(N)), the one before them kept as
// the witness, and the refresh rate measured as it goes.

#include "acquisition/outcome.h"
#include "acquisition/sampler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace platform {
class Clock;
}

namespace acquisition {

inline constexpr unsigned MaxAveragedSweeps = 256;

// The point by point mean of the last N sweeps.
class SweepAverager {
  public:
    explicit SweepAverager(unsigned sweeps);
    // A sweep of another length, or with another set of channels, starts the mean over.
    void Add(const std::vector<AcquiredPoint>& sweep, bool aux);
    // The mean, on the abscissae of the newest sweep.
    const std::vector<AcquiredPoint>& Mean() const { return m_mean; }
    // Sweeps in the mean.
    unsigned Count() const { return static_cast<unsigned>(m_kept.size()); }

  private:
    struct Kept {
        std::vector<double> P, A;
    };
    unsigned m_sweeps;
    bool m_aux = false;
    std::deque<Kept> m_kept;
    std::vector<long double> m_sumP, m_sumA;
    std::vector<AcquiredPoint> m_mean;
};

struct ScopeOptions {
    unsigned Averaging = 1;  // sweeps in the mean, 1 to 256
    bool SingleShot = false; // one sweep, and the run ends
    bool Aux = false;
};

// What the window does with each sweep: `shown` is the mean, `previous` what was shown
// before it (empty at first).
class ScopeView {
  public:
    virtual ~ScopeView() = default;
    virtual void Sweep(const std::vector<AcquiredPoint>& shown, const std::vector<AcquiredPoint>& previous,
                       double sweepsPerSecond) = 0;
};

struct ScopeOutcome {
    unsigned Sweeps = 0;        // whole sweeps shown
    double SweepsPerSecond = 0; // over the last second of them
    bool Paused = false;        // ended while paused
    AcquisitionOutcome Last;    // the last sweep's run, or the one that could not start
    std::vector<AcquiredPoint> Shown;
};

// One sweep: runs the sampler with `sink` added, into `out`.
using SweepRun = std::function<void(Sink& sink, AcquisitionOutcome& out)>;

// Sweeps until a key other than Space (Space pauses, and a second Space resumes),
// a driver that goes, a refusal, or the one sweep of a single shot.
ScopeOutcome RunScope(platform::Clock& clock, RunControl& control, const ScopeOptions& options,
                      const SweepRun& sweep, ScopeView& view);

} // namespace acquisition
