#include "acquisition/sampler.h"

#include "acquisition/block_source.h"
#include "acquisition/channels.h"
#include "core/driver_protocol.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "guarded/module_trace.h"
#include "platform/clock.h"

#include <algorithm>
#include <deque>
#include <utility>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace platform;

namespace acquisition {

namespace {

constexpr double ReadingPause = 0.010;
// The pause that would pass the scheduled end stops just past it instead, so the point
// ends on time rather than up to one pause late.
constexpr double PastDeadline = 0.000050;
// While a long interval runs, the window is answered at most this often, and not in the
// last moments of the interval, so that the frame right after a point is presented at once.
constexpr double AlivePeriod = 0.100;
constexpr double QuietBeforeEnd = 0.030;
// A block that lasts longer than this is drawn as it arrives.
constexpr double ProgressiveBlock = 0.2;
// Between two polls of a block's captured count.
constexpr double PollPause = 0.010;
// A block whose count has not reached the count asked for this long after its capture
// began (twice its duration, plus this) is given up on with the points received.
constexpr double IncompleteBlockMargin = 1.0;

Real Stored(long double value) {
    return Real::Checked(value).value_or(Real());
}

// What a reading not had does to the run: a stopped wait is a key; a driver lost or
// out of step even on a new connection ends it, said for what it was.
void NoteLoss(AcquisitionOutcome& out, const Loss& loss) {
    if (loss.Kind == LossKind::Stopped) {
        out.StoppedByKey = true;
        return;
    }
    out.DriverLost = true;
    out.LostInterrupt = loss.Interrupt;
    out.LostOutOfStep = loss.Kind == LossKind::OutOfStep;
}

// Timed runs: each point the mean of readings every 10 ms over its interval, point i
// ending at t0 + interval x i. With a trigger, points on the same schedule are measured
// first until the trigger channel's calibrated value crosses the level, the last ones
// before it kept in a ring; those go out together, the crossing point at t = 0, and the
// run goes on from there.
class TimedProducer final : public Producer {
  public:
    TimedProducer(ChannelSource& channels, const ChannelForms& forms, const RunOptions& options)
        : m_channels(channels), m_forms(forms), m_options(options) {}

    bool Start(RunContext& run, RunInfo&) override {
        auto& out = run.Out();
        // A level the channel cannot reach would be awaited for ever: refused now, as
        // the block acquisition refuses it.
        if (const std::optional<TriggerSpec>& trigger = m_options.Trigger) {
            const Expected<RawTrigger> raw = RawTriggerLevel(
                trigger->OnAux ? m_forms.AuxForm : m_forms.MainForm, *trigger, m_options.SignedReadings);
            if (!raw) {
                out.Refusal = raw.message();
                return false;
            }
        }
        m_t0 = m_origin = run.Now();
        run.MarkAlive();
        out.ReadingsPerPoint.reserve(m_options.Capacity);
        out.ScheduleSlip.reserve(m_options.Capacity);
        out.ReadingsEndNanoseconds.reserve(m_options.Capacity);
        out.DoneNanoseconds.reserve(m_options.Capacity);
        return true;
    }

    bool Next(RunContext& run, unsigned next, std::vector<RawPoint>& points) override {
        if (m_options.Trigger && !m_waited) {
            m_waited = true;
            return AwaitTrigger(run, points);
        }
        AcquisitionOutcome& out = run.Out();
        if (m_options.ProgressiveOutput && !m_channels.Output(ProgressiveOutputValue(
                                               m_options.ProgressiveStart, m_options.ProgressiveEnd,
                                               std::min(next, m_options.Capacity), m_options.Capacity)))
            m_outputLost = true;
        const long double start = run.Now();
        const long double deadline = m_t0 + m_options.Interval * static_cast<long double>(next + m_skipped);
        const Measured m = Measure(run, start, deadline);
        if (m.Lost) NoteLoss(out, *m.Lost);
        if (m.Key) out.StoppedByKey = true;
        if (m.Count == 0) {
            // Every reading of the point answered out of step: the point is lost, the run
            // goes on with the next one on its schedule.
            if (m.LostReadings > 0 && !m.Lost && !m.Key) {
                ++out.LostPoints;
                ++m_skipped;
                m_afterLoss = true;
                return true;
            }
            return false; // the driver went before the point's first reading
        }
        RawPoint p;
        p.Time = start - m_origin;
        p.Main = m.SumMain / m.Count;
        p.Aux = m_options.Aux ? m.SumAux / m.Count : 0.0;
        p.Readings = m.Count;
        p.Slip = m.Slip;
        p.ReadingsEnd = m.End;
        p.AfterLoss = std::exchange(m_afterLoss, false);
        points.push_back(p);
        // A key is seen by the window's turn after the point.
        return !m.Lost;
    }

    void Finish(RunContext& run) override {
        AcquisitionOutcome& out = run.Out();
        out.Resynchronised += m_channels.Resynchronisations();
        if (m_options.ProgressiveOutput && m_outputLost &&
            m_options.ProgressiveInterrupt != out.LostInterrupt)
            out.OutputLostInterrupt = m_options.ProgressiveInterrupt;
    }

  private:
    struct Measured {
        double SumMain = 0, SumAux = 0;
        unsigned Count = 0;
        std::optional<Loss> Lost;
        unsigned LostReadings = 0; // answered out of step even after a new connection
        bool Key = false;
        double Slip = 0;
        std::int64_t End = 0;
    };

    // Readings every 10 ms from `paced` (so that the time the calls take does not thin
    // them out) until just past `deadline`, or a key, or a loss. A reading the driver
    // answered out of step is left out of the point; a stopped wait is a key.
    Measured Measure(RunContext& run, long double paced, long double deadline) {
        Measured m;
        for (unsigned tries = 1;; ++tries) {
            std::optional<Loss> loss;
            const Reading main = m_channels.Read(Channel::Main);
            double aux = 0;
            if (!main) {
                loss = main.Lost();
            } else if (m_options.Aux) {
                const Reading a = m_channels.Read(Channel::Aux);
                if (!a)
                    loss = a.Lost();
                else
                    aux = static_cast<double>(a.Value());
            }
            if (loss && loss->Kind == LossKind::Stopped) {
                m.Key = true;
                break;
            }
            if (loss && loss->Kind == LossKind::Driver) {
                m.Lost = loss;
                break;
            }
            if (loss) {
                ++m.LostReadings;
            } else {
                ++m.Count;
                m.SumMain += static_cast<double>(main.Value());
                m.SumAux += aux;
            }
            long double now = run.Now();
            const long double wakeAt = std::min(paced + ReadingPause * tries, deadline + PastDeadline);
            if (deadline >= now && wakeAt > now) run.Sleep(static_cast<double>(wakeAt - now));
            now = run.Now();
            const bool key = deadline - now > QuietBeforeEnd && run.SinceIdle() >= AlivePeriod
                                 ? run.Idle()
                                 : run.Control().KeyWaiting();
            if (key) m.Key = true;
            if (deadline < now || key) break;
        }
        m.Slip = static_cast<double>(run.Now() - deadline);
        m.End = run.Nanoseconds();
        return m;
    }

    struct Waited {
        long double Start = 0;         // scheduled start, seconds of the run
        long double Main = 0, Aux = 0; // raw means
    };

    bool AwaitTrigger(RunContext& run, std::vector<RawPoint>& points) {
        const TriggerSpec& trigger = *m_options.Trigger;
        AcquisitionOutcome& out = run.Out();
        std::deque<Waited> ring;
        std::optional<Waited> crossing;
        bool havePrevious = false;
        long double previous = 0;
        run.Control().ShowWaiting(TriggerWaitingText);
        for (std::uint64_t j = 0;; ++j) {
            Waited point;
            point.Start = m_t0 + m_options.Interval * static_cast<long double>(j);
            const Measured m = Measure(run, point.Start, point.Start + m_options.Interval);
            if (m.Lost) {
                NoteLoss(out, *m.Lost);
                break;
            }
            if (m.Key || run.Idle()) {
                out.StoppedByKey = out.TriggerCancelled = true;
                break;
            }
            if (m.Count == 0) continue; // every reading out of step: no point to compare
            point.Main = m.SumMain / m.Count;
            point.Aux = m.SumAux / m.Count;
            // A calibration without a value on this point crosses nothing, and the points
            // kept before the trigger start again after it.
            const ExpressionValue calibrated = trigger.OnAux
                                                   ? TryEvaluateExpression(m_forms.AuxForm, point.Aux)
                                                   : TryEvaluateExpression(m_forms.MainForm, point.Main);
            if (!calibrated.HasValue()) {
                havePrevious = false;
                ring.clear();
                continue;
            }
            // The crossing counts once the ring holds the points asked for before it.
            if (havePrevious && ring.size() >= trigger.Pretrigger &&
                TriggerCrossed(trigger, previous, calibrated.value)) {
                crossing = point;
                break;
            }
            havePrevious = true;
            previous = calibrated.value;
            if (trigger.Pretrigger > 0) {
                ring.push_back(point);
                if (ring.size() > trigger.Pretrigger) ring.pop_front();
            }
        }
        run.Control().CloseWaiting();
        if (!crossing) return false;
        // The points kept before the trigger at negative times, the crossing point at 0,
        // and the run goes on from there on its schedule.
        m_origin = crossing->Start;
        m_t0 = m_origin - m_options.Interval * static_cast<long double>(ring.size());
        ring.push_back(*crossing);
        for (const Waited& w : ring) {
            RawPoint p;
            p.Time = w.Start - m_origin;
            p.Main = w.Main;
            p.Aux = w.Aux;
            p.Kind = PointKind::Held;
            points.push_back(p);
        }
        return true;
    }

    ChannelSource& m_channels;
    const ChannelForms& m_forms;
    const RunOptions& m_options;
    long double m_t0 = 0;     // point i ends at m_t0 + interval x i
    long double m_origin = 0; // where t = 0 lies: the start, or the trigger point's start
    bool m_waited = false;
    bool m_outputLost = false;
    unsigned m_skipped = 0;   // points lost on the schedule so far
    bool m_afterLoss = false; // the next point follows a lost one
};

// Block runs: abscissae are the point's index times the interval the interface samples
// at, the trigger point at t = 0 and the points kept before it at negative times. A
// block that lasts more than about 0.2 s is drawn as its values arrive, else once it
// is in.
class BlockProducer final : public Producer {
  public:
    BlockProducer(BlockSource& block, const ChannelForms& forms, const RunOptions& options)
        : m_block(block), m_forms(forms), m_options(options) {}

    bool Start(RunContext& run, RunInfo& info) override {
        m_capacity = info.Capacity;
        AcquisitionOutcome& out = run.Out();
        const ArmResult armed =
            m_block.Arm({m_capacity, m_options.Aux, m_options.Interval, m_options.Trigger, &m_forms});
        if (const Refusal* refusal = std::get_if<Refusal>(&armed)) {
            out.Refusal = refusal->Text;
            return false;
        }
        if (const Loss* loss = std::get_if<Loss>(&armed)) {
            Lost(run, *loss);
            return false;
        }
        const ArmedBlock& block = std::get<ArmedBlock>(armed);
        m_interval = block.Interval;
        m_pretrigger = block.Pretrigger;
        m_triggered = !block.AwaitsTrigger;
        out.BlockInterval = m_interval;
        out.ArmedNanoseconds = run.Nanoseconds();
        m_captureStart = run.Now();
        m_progressive = static_cast<double>(m_interval) * m_capacity > ProgressiveBlock;
        info.DrawAsArrives = m_progressive;
        if (!m_triggered) {
            run.Control().ShowWaiting(TriggerWaitingText);
            m_waiting = true;
        }
        return true;
    }

    bool Next(RunContext& run, unsigned, std::vector<RawPoint>& points) override {
        AcquisitionOutcome& out = run.Out();
        // What was captured is read one driver exchange at a time, each drawn as it comes.
        if (m_read < m_target) return ReadSome(run, points);
        if (m_polled) {
            m_polled = false;
            if (m_read >= m_capacity) return false;
            if (run.Idle()) {
                out.StoppedByKey = true;
                if (!m_triggered) out.TriggerCancelled = true;
                // What the interface captured before the key is kept.
                if (m_triggered && m_read < m_capacity) {
                    const auto polled = m_block.Poll();
                    if (const CapturedCount* count = std::get_if<CapturedCount>(&polled)) {
                        m_target = std::min(count->Points, m_capacity);
                        while (m_read < m_target && ReadSome(run, points)) {
                        }
                    } else {
                        Lost(run, std::get<Loss>(polled));
                    }
                }
                return false;
            }
            run.Sleep(PollPause);
        }
        const auto polled = m_block.Poll();
        if (const Loss* loss = std::get_if<Loss>(&polled)) {
            Lost(run, *loss);
            return false;
        }
        const CapturedCount& count = std::get<CapturedCount>(polled);
        // A count that goes backwards does not take back what it said was captured.
        const unsigned captured = std::max(std::min(count.Points, m_capacity), m_captured);
        m_captured = captured;
        if (count.Overrun) out.Overrun = true;
        if (captured > 0 && !m_triggered) {
            CloseWaiting(run);
            m_triggered = true;
            m_captureStart = run.Now();
        }
        m_polled = true;
        if (captured > m_read && (m_progressive || captured == m_capacity)) {
            m_target = captured;
            return ReadSome(run, points);
        }
        // Captured, but not all of it in time: what came is read and the run ends there.
        if (m_triggered && captured < m_capacity &&
            run.Now() - m_captureStart > 2 * m_interval * m_capacity + IncompleteBlockMargin) {
            out.IncompleteBlockAsked = m_capacity;
            m_target = captured;
            while (m_read < m_target && ReadSome(run, points)) {
            }
            return false;
        }
        return true;
    }

    void Finish(RunContext& run) override {
        CloseWaiting(run);
        if (!run.Out().DriverLost) m_block.Stop();
        run.Out().Resynchronised += m_block.Resynchronisations();
    }

  private:
    void Lost(RunContext& run, Loss loss) { NoteLoss(run.Out(), loss); }

    void CloseWaiting(RunContext& run) {
        if (!m_waiting) return;
        m_waiting = false;
        run.Control().CloseWaiting();
    }

    // One exchange's worth of the points up to m_target.
    bool ReadSome(RunContext& run, std::vector<RawPoint>& points) {
        const unsigned asked = std::min(m_target - m_read, m_block.ReadBatch());
        m_values.clear();
        const std::optional<Loss> loss = m_block.Read(asked, m_values);
        const std::size_t channels = m_options.Aux ? 2 : 1;
        // The points the driver answered before it went are kept too.
        const auto count = static_cast<unsigned>(std::min<std::size_t>(asked, m_values.size() / channels));
        for (unsigned k = 0; k < count; ++k) {
            RawPoint p;
            p.Kind = PointKind::Block;
            p.Time = (static_cast<long double>(m_read) - m_pretrigger) * m_interval;
            p.Main = m_values[k * channels];
            if (m_options.Aux) p.Aux = m_values[k * channels + 1];
            points.push_back(p);
            ++m_read;
        }
        if (loss) {
            Lost(run, *loss);
            return false;
        }
        return true;
    }

    BlockSource& m_block;
    const ChannelForms& m_forms;
    const RunOptions& m_options;
    unsigned m_capacity = 0;
    unsigned m_read = 0;   // points read from the interface
    unsigned m_target = 0; // points captured that are being read
    unsigned m_pretrigger = 0;
    unsigned m_captured = 0; // the largest count the interface gave
    long double m_interval = 0;
    long double m_captureStart = 0; // when the capture began: armed, or the trigger seen
    bool m_triggered = false;
    bool m_progressive = false;
    bool m_polled = false; // a poll went before: the next step lets the window breathe first
    bool m_waiting = false;
    std::vector<long double> m_values;
};

} // namespace

RunOptions OptionsFromSettings(AcquisitionKind kind, unsigned capacity) {
    RunOptions o;
    o.Capacity = kind == AcquisitionKind::Block ? std::min<unsigned>(capacity, BlockMaxPoints) : capacity;
    o.Interval = Settings.SampleInterval.Value();
    o.Aux = Settings.AuxEnabled;
    o.Memo = Settings.MemoEnabled;
    o.ProgressiveOutput = kind == AcquisitionKind::Timed && Settings.ProgressiveOutput;
    o.ProgressiveStart = Settings.ProgressiveStart.Value();
    o.ProgressiveEnd = Settings.ProgressiveEnd.Value();
    o.ProgressiveInterrupt = Settings.ProgressiveInterrupt;
    o.Trigger = SettingsTrigger(o.Capacity);
    o.Endless = kind == AcquisitionKind::Timed && Settings.Scrolling;
    o.SignedReadings = MainChannel().Offset == 100;
    return o;
}

RunContext::RunContext(Clock& clock, RunControl& control, AcquisitionOutcome& out)
    : m_clock(clock), m_control(control), m_out(out), m_start(clock.MonotonicNanoseconds()) {}

long double RunContext::Now() const {
    return static_cast<long double>(m_clock.MonotonicNanoseconds() - m_start) * 1e-9L;
}

std::int64_t RunContext::Nanoseconds() const {
    return m_clock.MonotonicNanoseconds();
}

void RunContext::Sleep(double seconds) {
    if (seconds > 0) m_clock.Sleep(static_cast<std::int64_t>(seconds * 1e9));
}

bool RunContext::Idle() {
    const bool key = m_control.Idle();
    MarkAlive();
    return key;
}

Sampler::Sampler(Clock& clock, RunControl& control, const ChannelForms& forms, const RunOptions& options)
    : m_clock(clock), m_control(control), m_forms(forms), m_options(options) {}

void Sampler::RunTimed(ChannelSource& channels, AcquisitionOutcome& out) {
    TimedProducer producer(channels, m_forms, m_options);
    Run(producer, AcquisitionKind::Timed, out);
}

void Sampler::RunBlock(BlockSource& block, AcquisitionOutcome& out) {
    BlockProducer producer(block, m_forms, m_options);
    Run(producer, AcquisitionKind::Block, out);
}

void Sampler::Deliver(RunContext& run, const RawPoint& raw, unsigned index, bool aux) {
    AcquiredPoint p;
    p.Index = index;
    p.Kind = raw.Kind;
    p.X = Stored(raw.Time);
    p.P = Stored(EvaluateExpression(m_forms.MainForm, raw.Main));
    if (aux) p.A = Stored(EvaluateExpression(m_forms.AuxForm, raw.Aux));
    p.RawMain = raw.Main;
    p.RawAux = aux ? raw.Aux : 0.0L;
    p.Readings = raw.Readings;
    p.Slip = raw.Slip;
    p.AfterLoss = raw.AfterLoss;
    for (Sink* sink : m_sinks)
        sink->Point(p);
    if (raw.Kind != PointKind::Block) {
        AcquisitionOutcome& out = run.Out();
        const std::int64_t now = run.Nanoseconds();
        out.ReadingsPerPoint.push_back(raw.Readings);
        out.ScheduleSlip.push_back(raw.Slip);
        out.ReadingsEndNanoseconds.push_back(raw.Kind == PointKind::Held ? now : raw.ReadingsEnd);
        out.DoneNanoseconds.push_back(now);
        // A scrolling run keeps the timing of its last points only, so that hours of it
        // take no more memory than a window's worth.
        const std::size_t kept = std::max<std::size_t>(m_options.Capacity, 1);
        if (m_options.Endless && out.ScheduleSlip.size() >= 2 * kept) {
            const auto drop = [kept](auto& v) {
                v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept));
            };
            drop(out.ReadingsPerPoint);
            drop(out.ScheduleSlip);
            drop(out.ReadingsEndNanoseconds);
            drop(out.DoneNanoseconds);
        }
    }
    for (Sink* sink : m_sinks)
        sink->Settled(p);
}

void Sampler::Run(Producer& producer, AcquisitionKind kind, AcquisitionOutcome& out) {
    out = {};
    RunContext run(m_clock, m_control, out);
    // While a driver call waits, the window goes on answering its events, and a key ends
    // the run at once rather than after the wait.
    platform::SetDriverWaitHook([&run] { return run.Idle(); });
    struct HookRemoved {
        ~HookRemoved() { platform::SetDriverWaitHook({}); }
    } hookRemoved;
    RunInfo info{kind, m_options.Aux, m_options.Capacity};
    info.Endless = m_options.Endless && kind == AcquisitionKind::Timed;
    LitErreur(); // a calibration that fails is named once the run ends
    const bool started = info.Capacity > 0 && producer.Start(run, info);
    for (Sink* sink : m_sinks)
        sink->Begin(info);
    unsigned i = 1;
    std::vector<RawPoint> points;
    bool more = started;
    while (more && (info.Endless || i <= info.Capacity)) {
        points.clear();
        more = producer.Next(run, i, points);
        for (const RawPoint& raw : points) {
            if (!info.Endless && i > info.Capacity) break;
            Deliver(run, raw, i, info.Aux);
            ++i;
            // The point just drawn goes to the screen now.
            if (raw.Kind == PointKind::Live && run.Idle()) {
                out.StoppedByKey = true;
                more = false;
            }
        }
        if (!points.empty())
            for (Sink* sink : m_sinks)
                sink->Arrived();
        run.MarkAlive();
    }
    if (started) producer.Finish(run);
    out.Received = i - 1;
    if (started && m_options.Trigger && m_options.Trigger->Asked > m_options.Trigger->Pretrigger)
        out.PretriggerLimitedTo = m_options.Trigger->Pretrigger;
    out.Points = std::min(i - 1, info.Capacity);
    for (Sink* sink : m_sinks)
        sink->End(info, out.Points, out);
    if (kind == AcquisitionKind::Block && out.Points > 0 && out.Points == info.Capacity)
        out.LastPointNanoseconds = run.Nanoseconds();
    out.CalibrationError = LitErreur();
}

} // namespace acquisition
