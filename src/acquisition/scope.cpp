/*
 * Runs sweeps one after another through the caller's callback, folds each whole one into a sliding
 * mean and hands the view that mean with the one shown before it. One sink, emptied at each run's
 * start, collects the points; the averager carries its sums from sweep to sweep. After a sweep,
 * its outcome and the waiting key decide whether the loop ends, pauses or goes on.
 */
#include "acquisition/scope.h"

#include "platform/clock.h"

#include <algorithm>

namespace acquisition {

namespace {

// A mean that Checked refuses is stored as a default Real.
core::Real Stored(long double value) {
    return core::Real::Checked(value).value_or(core::Real());
}

// Keeps the points of one sweep.
class SweepSink final : public Sink {
  public:
    void Begin(const RunInfo&) override { points.clear(); }
    void Point(const AcquiredPoint& p) override { points.push_back(p); }
    std::vector<AcquiredPoint> points;
};

// While paused, the window is answered this often.
constexpr double PausedPoll = 0.02;

} // namespace

// At least 1: with 0, the first Add would ask an empty queue for its oldest sweep.
SweepAverager::SweepAverager(unsigned sweeps) : m_sweeps(std::clamp(sweeps, 1u, MaxAveragedSweeps)) {}

void SweepAverager::Add(const std::vector<AcquiredPoint>& sweep, bool aux) {
    // The first sweep with points also comes through here, since the sums start empty.
    if (sweep.size() != m_sumP.size() || aux != m_aux) {
        m_kept.clear();
        m_sumP.assign(sweep.size(), 0.0L);
        m_sumA.assign(aux ? sweep.size() : 0, 0.0L);
        m_aux = aux;
    }
    // The oldest sweep leaves before the new one enters: with N = 4, the fifth sweep takes the
    // first out of the sums.
    if (m_kept.size() == m_sweeps) {
        const Kept& oldest = m_kept.front();
        for (std::size_t k = 0; k < m_sumP.size(); ++k)
            m_sumP[k] -= oldest.P[k];
        for (std::size_t k = 0; k < m_sumA.size(); ++k)
            m_sumA[k] -= oldest.A[k];
        m_kept.pop_front();
    }
    // The sums take these same rounded doubles, so what is subtracted later is what was added.
    Kept kept;
    kept.P.reserve(sweep.size());
    for (const AcquiredPoint& p : sweep) {
        kept.P.push_back(static_cast<double>(p.P.Value()));
        if (aux) kept.A.push_back(static_cast<double>(p.A.Value()));
    }
    for (std::size_t k = 0; k < m_sumP.size(); ++k)
        m_sumP[k] += kept.P[k];
    for (std::size_t k = 0; k < m_sumA.size(); ++k)
        m_sumA[k] += kept.A[k];
    m_kept.push_back(std::move(kept));
    const auto n = static_cast<long double>(m_kept.size());
    // The copy brings the newest abscissae and raw values; only P and A are replaced.
    m_mean = sweep;
    for (std::size_t k = 0; k < m_mean.size(); ++k) {
        m_mean[k].P = Stored(m_sumP[k] / n);
        if (aux) m_mean[k].A = Stored(m_sumA[k] / n);
    }
}

ScopeOutcome RunScope(platform::Clock& clock, RunControl& control, const ScopeOptions& options,
                      const SweepRun& sweep, ScopeView& view) {
    ScopeOutcome result;
    SweepAverager mean(options.Averaging);
    std::deque<std::int64_t> shownAt; // the last second's sweeps, clock ns
    std::vector<AcquiredPoint> previous;
    SweepSink sink;
    for (;;) {
        AcquisitionOutcome out;
        sweep(sink, out);
        // A sweep cut by a key or a lost driver is not shown: the mean stays that of whole sweeps.
        const bool whole = !out.StoppedByKey && !out.DriverLost && !out.Refusal &&
                           out.IncompleteBlockAsked == 0 && out.Points > 0;
        if (whole) {
            mean.Add(sink.points, options.Aux);
            previous = std::move(result.Shown);
            result.Shown = mean.Mean();
            ++result.Sweeps;
            const std::int64_t now = clock.MonotonicNanoseconds();
            shownAt.push_back(now);
            // Two times are kept however old, so slow sweeps still have a rate. Times 0, 0.5 and 1
            // s give 2 intervals over 1 s: 2 sweeps per second.
            while (shownAt.size() > 2 && now - shownAt.front() > 1'000'000'000)
                shownAt.pop_front();
            if (shownAt.size() >= 2)
                result.SweepsPerSecond = static_cast<double>(shownAt.size() - 1) /
                                         (static_cast<double>(shownAt.back() - shownAt.front()) * 1e-9);
            view.Sweep(result.Shown, previous, result.SweepsPerSecond);
        }
        const bool keyed = out.StoppedByKey;
        result.Last = std::move(out);
        if (!whole && !keyed) break; // the driver went, refused, or gave nothing
        if (options.SingleShot && whole) break;
        if (!keyed && !control.Idle()) continue;
        // A key that cut the sweep is still waiting here; Key::None ends the run too.
        if (control.TakeKey() != RunControl::Key::Space) break;
        // Paused: the window stays answered until the next key; Space goes on.
        result.Paused = true;
        while (!control.Idle())
            clock.Sleep(static_cast<std::int64_t>(PausedPoll * 1e9));
        if (control.TakeKey() != RunControl::Key::Space) break;
        result.Paused = false;
    }
    return result;
}

} // namespace acquisition
