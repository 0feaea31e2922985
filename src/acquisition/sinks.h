#pragma once
// The sinks of every run of the program beside the window's own: the memo file, the
// tone that confirms each of its lines, and the status window's share (the averages of
// the point in progress and the observer told after each point).

#include "acquisition/memo_file.h"
#include "acquisition/sampler.h"

#include <string>
#include <vector>

namespace acquisition {

// A timed run writes each point's line as it comes and says a failure at once (the run
// goes on without the memo); a block run writes the whole block once it is in, since a
// write per point would slow the collection of a fast block for nothing.
class MemoSink final : public Sink {
  public:
    enum class Line { None, Written, Failed };
    MemoSink(RunControl& control, bool atEnd, std::string path = std::string(MemoFileName))
        : m_control(control), m_atEnd(atEnd), m_path(std::move(path)) {}
    void Begin(const RunInfo& info) override;
    void Point(const AcquiredPoint& point) override;
    void End(const RunInfo& info, unsigned points, AcquisitionOutcome& out) override;
    // What became of the current point's line.
    Line LastLine() const { return m_line; }

  private:
    void TellFailure();
    RunControl& m_control;
    bool m_atEnd;
    std::string m_path;
    bool m_aux = false;
    MemoFile m_memo;
    Line m_line = Line::None;
    bool m_warned = false; // a line was lost: the memo takes no more
    bool m_told = false;
    std::vector<AcquiredPoint> m_kept; // a block's points, written at the end
};

// 200 Hz for 100 ms when the memo took a live point's line, 1000 Hz when it did not.
class ToneSink final : public Sink {
  public:
    ToneSink(RunControl& control, const MemoSink& memo) : m_control(control), m_memo(memo) {}
    void Point(const AcquiredPoint& point) override;

  private:
    RunControl& m_control;
    const MemoSink& m_memo;
};

// The raw averages of each point measured, for the status window, and the observer told
// after each live point.
class StatusSink final : public Sink {
  public:
    StatusSink(PointAverages& current, const AcquisitionObserver* observer)
        : m_current(current), m_observer(observer) {}
    void Point(const AcquiredPoint& point) override;
    void Settled(const AcquiredPoint& point) override;

  private:
    PointAverages& m_current;
    const AcquisitionObserver* m_observer;
};

// A run of the program's settings into the window's sink: timed (with its trigger) from
// the driver's channels, or a block from the interface, with the memo, its tone and the
// status window beside the window; the outcome in Acquisition().LastOutcome, Running
// set meanwhile. `capacity`: the points the window holds.
void RunFromSettings(AcquisitionKind kind, unsigned capacity, Sink& window, RunControl& control,
                     const expression::ChannelForms& forms);

} // namespace acquisition
