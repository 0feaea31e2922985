#pragma once
// The sampler: the one loop of every acquisition. A producer (the mode) gives points
// from a source, timed readings of the channels (with or without a trigger) or a block
// from the interface; the sampler calibrates and stores each point once, hands it to
// its sinks in order (the window's series and drawing, the memo file, the tone, the
// status window), notes its timing in the outcome, and lets the window breathe after
// every point measured live. A new mode is a new producer; a new use of the points (a
// journal of the run, an endless scrolling window) is a new sink.

#include "acquisition/outcome.h"
#include "acquisition/trigger.h"
#include "core/real.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace expression {
struct ChannelForms;
}
namespace platform {
class Clock;
}

namespace acquisition {

class BlockSource;
class ChannelSource;

enum class PointKind {
    Live,  // measured now, on the run's schedule
    Held,  // measured while the trigger was awaited, given once it crossed
    Block, // collected from the interface's block
};

struct AcquiredPoint {
    unsigned Index = 0; // in the series, from 1
    PointKind Kind = PointKind::Live;
    core::Real X, P, A;                  // as stored: abscissa (s), calibrated main and auxiliary
    long double RawMain = 0, RawAux = 0; // the raw means (a block's raw values)
    // A live point's readings and how far their end lay past its scheduled end (s).
    unsigned Readings = 0;
    double Slip = 0;
    bool AfterLoss = false; // a point was lost just before this one
};

struct RunInfo {
    AcquisitionKind Kind = AcquisitionKind::Timed;
    bool Aux = false;
    unsigned Capacity = 0;
    // False for a short block, drawn once it is all in.
    bool DrawAsArrives = true;
    // A scrolling run: points go on past Capacity until a key, their index counting on;
    // the window keeps the last Capacity of them.
    bool Endless = false;
};

// What receives the points of a run, in the order the sinks were added.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void Begin(const RunInfo&) {}
    virtual void Point(const AcquiredPoint&) {}
    // After the point's timing was noted: work that does not count as its drawing
    // (the status window's refresh).
    virtual void Settled(const AcquiredPoint&) {}
    // The points of one step of the producer (a block's exchange) were all given.
    virtual void Arrived() {}
    // The run kept `points` points; the sink adds to the outcome what it has to say.
    virtual void End(const RunInfo&, unsigned /*points*/, AcquisitionOutcome&) {}
};

// What a run asks of the program around it, which this layer does not see.
class RunControl {
  public:
    virtual ~RunControl() = default;
    // Presents what was drawn and answers the window's events (exposes, resizes); true
    // when a key or a quit request waits. Called after each live point and while a long
    // interval runs.
    virtual bool Idle() = 0;
    // True when a key waits, without answering events.
    virtual bool KeyWaiting() = 0;
    // A message shown now (a memo that fails while the run goes on).
    virtual void Tell(const std::string& text) = 0;
    // The box shown while the trigger is awaited.
    virtual void ShowWaiting(const std::string& text) = 0;
    virtual void CloseWaiting() = 0;
    virtual void Tone(int frequencyHz, int milliseconds) = 0;
    // Takes the key that waits, saying whether it was Space (the oscilloscope's pause).
    enum class Key { None, Space, Other };
    virtual Key TakeKey() { return Key::None; }
};

// A run's parameters.
struct RunOptions {
    unsigned Capacity = 0;      // points at most
    long double Interval = 1.0; // seconds per point, or between a block's samples
    bool Aux = false;
    bool Memo = false;
    bool ProgressiveOutput = false;
    long double ProgressiveStart = 0, ProgressiveEnd = 0;
    int ProgressiveInterrupt = 250; // named when its driver does not answer
    std::optional<TriggerSpec> Trigger;
    // A timed run that scrolls: it goes on past Capacity points until a key.
    bool Endless = false;
    // The channels read code - 32768 (offset 100): the range of codes a trigger level
    // must lie in.
    bool SignedReadings = false;
};
// The settings' run of that kind into `capacity` points (a block's kept within what
// the interface holds).
RunOptions OptionsFromSettings(AcquisitionKind kind, unsigned capacity);

// A point as a producer gives it, before calibration.
struct RawPoint {
    long double Time = 0;          // abscissa, seconds from the run's t = 0
    long double Main = 0, Aux = 0; // raw means or values
    PointKind Kind = PointKind::Live;
    unsigned Readings = 0;        // readings averaged (0 for a held point)
    double Slip = 0;              // end of the readings past the scheduled end, s
    std::int64_t ReadingsEnd = 0; // clock, ns
    bool AfterLoss = false;       // a point was lost just before this one
};

class RunContext;

// A mode: where the points come from and on what schedule.
class Producer {
  public:
    virtual ~Producer() = default;
    // Sets the run up (a block is armed); false when it cannot start, the outcome
    // saying why. May narrow `info` (a block's capacity, its drawing).
    virtual bool Start(RunContext& run, RunInfo& info) = 0;
    // Appends the next points, from series index `next`; false once the run is over
    // (the points appended still count).
    virtual bool Next(RunContext& run, unsigned next, std::vector<RawPoint>& points) = 0;
    virtual void Finish(RunContext&) {}
};

// The clock, the program around the run and the outcome, shared by the sampler and its
// producer.
class RunContext {
  public:
    RunContext(platform::Clock& clock, RunControl& control, AcquisitionOutcome& out);
    // Seconds since the run began, at the clock's full resolution.
    long double Now() const;
    std::int64_t Nanoseconds() const;
    void Sleep(double seconds);
    // RunControl::Idle, noting when the window was last answered.
    bool Idle();
    void MarkAlive() { m_lastIdle = Now(); }
    long double SinceIdle() const { return Now() - m_lastIdle; }
    RunControl& Control() { return m_control; }
    AcquisitionOutcome& Out() { return m_out; }

  private:
    platform::Clock& m_clock;
    RunControl& m_control;
    AcquisitionOutcome& m_out;
    std::int64_t m_start;
    long double m_lastIdle = 0;
};

class Sampler {
  public:
    Sampler(platform::Clock& clock, RunControl& control, const expression::ChannelForms& forms,
            const RunOptions& options);
    void Add(Sink& sink) { m_sinks.push_back(&sink); }
    // A timed run, triggered when the options say so, from the channels.
    void RunTimed(ChannelSource& channels, AcquisitionOutcome& out);
    // A block run from the interface.
    void RunBlock(BlockSource& block, AcquisitionOutcome& out);
    // The loop itself, for any mode.
    void Run(Producer& producer, AcquisitionKind kind, AcquisitionOutcome& out);

  private:
    void Deliver(RunContext& run, const RawPoint& raw, unsigned index, bool aux);

    platform::Clock& m_clock;
    RunControl& m_control;
    const expression::ChannelForms& m_forms;
    RunOptions m_options;
    std::vector<Sink*> m_sinks;
};

} // namespace acquisition
