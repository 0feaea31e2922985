#include "graph/acquisition.h"
#include "graph/block_acquisition.h"

#include "acquisition/channels.h"
#include "acquisition/memo_file.h"
#include "core/real.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/plot_primitives.h"
#include "graph/timed_trigger.h"
#include "guarded/module_trace.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/events.h"
#include "toolkit/graphics.h"
#include "toolkit/system.h"

#include <algorithm>
#include <cmath>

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

constexpr double ReadingPause = 0.010;
// The pause that would pass the scheduled end stops just past it instead, so the point
// ends on time rather than up to one pause late.
constexpr double PastDeadline = 0.000050;
// While a long interval runs, the window is presented (exposes and resizes answered)
// at most this often, and not in the last moments of the interval, so that the frame
// right after a point is presented at once.
constexpr double AlivePeriod = 0.100;
constexpr double QuietBeforeEnd = 0.030;

Real Stored(long double value) {
    return Real::Checked(value).value_or(Real());
}

bool InRange(long double v, const Real& low, const Real& high) {
    return low.Value() <= v && v <= high.Value();
}

// Markers and segments of point i, as the acquisition draws them while it runs.
void DrawPoint(GraphWindow& w, unsigned i, bool aux, int width) {
    Series& d = w.Data;
    PlotSurface& plot = w.Plot;
    const long double x = d.X(i), p = d.P(i);
    w.BeginDrawing();
    SetPlotStyle(0, 1, width, plot);
    if (w.MarkPoints) {
        SetColor(LightRed);
        if (InRange(p, w.pmin, w.pmax)) PlotMark(x, p, plot);
        if (aux) {
            SetColor(Green);
            const long double a = d.A(i);
            if (InRange(a, w.amin, w.amax)) PlotMark(x, w.AuxToMain(a), plot);
        }
    }
    if (w.JoinPoints && i > 1) {
        const long double xPrev = d.X(i - 1), pPrev = d.P(i - 1);
        SetColor(LightRed);
        SetPlotStyle(0, 0, width, plot);
        if (InRange(p, w.pmin, w.pmax) && InRange(pPrev, w.pmin, w.pmax)) PlotLine(xPrev, pPrev, x, p, plot);
        if (aux) {
            SetColor(Green);
            const long double a = d.A(i), aPrev = d.A(i - 1);
            if (InRange(a, w.amin, w.amax) && InRange(aPrev, w.amin, w.amax))
                PlotLine(xPrev, w.AuxToMain(aPrev), x, w.AuxToMain(a), plot);
        }
    }
    w.EndDrawing();
}

// The losses on the interrupts the channels are read on: a loss on another interrupt
// (a progressive output where no driver answers) does not stop the readings.
struct ReadingLosses {
    int mainInterrupt = Settings.MainChannelInterrupt;
    int auxInterrupt = Settings.AuxChannelInterrupt;
    std::uint64_t main = DriverLossCount(mainInterrupt);
    std::uint64_t aux = DriverLossCount(auxInterrupt);
    // The interrupt that lost a call since, or 0.
    int Lost() const {
        if (DriverLossCount(mainInterrupt) != main) return mainInterrupt;
        if (DriverLossCount(auxInterrupt) != aux) return auxInterrupt;
        return 0;
    }
};

} // namespace

void DrawAcquiredPoint(GraphWindow& w, unsigned i, bool aux, int width) {
    DrawPoint(w, i, aux, width);
}
AcquisitionOutcome& CurrentAcquisitionOutcome() {
    return Graph().LastOutcome;
}

const AcquisitionOutcome& LastAcquisition() {
    return Graph().LastOutcome;
}
const PointAverages& CurrentPointAverages() {
    return Graph().CurrentPoint;
}

std::vector<std::string> AcquisitionNotices(const AcquisitionOutcome& outcome) {
    std::vector<std::string> notices;
    if (outcome.Refusal) notices.push_back(*outcome.Refusal);
    if (outcome.TriggerCancelled) notices.push_back("Acquisition annulée avant le déclenchement.");
    if (outcome.Overrun) notices.push_back("Dépassement : l'interface a perdu des échantillons.");
    if (outcome.MemoFailure && !outcome.MemoFailureTold) notices.push_back(*outcome.MemoFailure);
    if (outcome.CalibrationError)
        notices.push_back("Étalonnage : " + EvaluationErrorMessage(outcome.CalibrationError) + " (valeur 0)");
    if (outcome.OutputLostInterrupt)
        notices.push_back(DriverLostText(outcome.OutputLostInterrupt) + " : sortie progressive non écrite.");
    if (outcome.DriverLost)
        notices.push_back(DriverLostText(outcome.LostInterrupt) + " : acquisition arrêtée, " +
                          std::to_string(outcome.Points) +
                          (outcome.Points > 1 ? " points gardés." : " point gardé."));
    return notices;
}

std::int16_t ProgressiveOutputValue(long double start, long double end, unsigned i, unsigned capacity) {
    if (capacity == 0) return 0;
    const long double v =
        start + (end - start) * static_cast<long double>(i) / static_cast<long double>(capacity);
    if (!(v == v)) return 0;
    const long double r = std::clamp(std::round(v), -32768.0L, 32767.0L);
    return static_cast<std::int16_t>(r);
}

void AcquireTimed(GraphWindow& w) {
    Graph().LastOutcome = {};
    AcquisitionOutcome& out = Graph().LastOutcome;
    Series& d = w.Data;
    if (!d.Allocated() || w.Capacity == 0) return;
    const unsigned capacity = std::min(w.Capacity, d.Capacity());
    const DriverAcquisitionWait patient;

    Graph().AcquisitionRunning = true;
    LitErreur(); // a calibration that fails is named once the acquisition ends
    unsigned i = 1;
    const bool aux = Settings.AuxEnabled;
    d.P(0) = 1.0;
    d.A(0) = aux ? 1.0 : 0.0;
    long double t0 = Real(ElapsedSeconds()).Value();
    long double origin = t0; // where t = 0 lies: the start, or the trigger point's start
    const long double interval = Settings.SampleInterval.Value();

    MemoFile memo;
    const bool memoWanted = Settings.MemoEnabled;
    bool memoWarned = false;
    // A memo that cannot be written is said at once; the acquisition goes on without it.
    bool memoTold = false;
    const auto tellMemoFailure = [&memo, &memoTold] {
        if (memoTold || !memo.Failure()) return;
        memoTold = true;
        GraphMessage(*memo.Failure() + ", l'acquisition continue sans fichier-mémo");
    };
    if (memoWanted && !memo.Create()) tellMemoFailure();

    const int width = w.LineWidth();
    const ReadingLosses lossesAtStart;
    const std::uint64_t outputLossesAtStart = DriverLossCount(Settings.ProgressiveInterrupt);
    out.ReadingsPerPoint.reserve(capacity);
    out.ScheduleSlip.reserve(capacity);
    out.ReadingsEndNanoseconds.reserve(capacity);
    out.DoneNanoseconds.reserve(capacity);
    double lastAlive = ElapsedSeconds();

    bool stop = false;
    if (const std::optional<TriggerSpec> trigger = SettingsTrigger(capacity)) {
        const TimedTriggerWait waited = WaitTimedTrigger(*trigger, aux, t0, interval, out);
        stop = !waited.Triggered;
        if (waited.Triggered) {
            // The points kept before the trigger at negative times, the trigger point at 0,
            // and the acquisition goes on from there on its schedule.
            std::vector<WaitedPoint> points = waited.Before;
            points.push_back(waited.At);
            origin = waited.At.Start;
            t0 = origin - interval * static_cast<long double>(waited.Before.size());
            for (const WaitedPoint& point : points) {
                d.X(i) = Stored(point.Start - origin);
                d.P(i) = Stored(EvaluateExpression(Graph().Forms.MainForm, point.Main));
                if (aux) d.A(i) = Stored(EvaluateExpression(Graph().Forms.AuxForm, point.Aux));
                Graph().CurrentPoint = {point.Main, aux ? point.Aux : 0.0L};
                DrawPoint(w, i, aux, width);
                if (memoWanted && !memoWarned) {
                    memo.WriteLine(MemoLine(d.X(i), d.P(i),
                                            aux ? std::optional<long double>(d.A(i).Value()) : std::nullopt));
                    memoWarned = !MemoFileTest(memo);
                    if (memoWarned) tellMemoFailure();
                }
                const std::int64_t now = ProgramClock().MonotonicNanoseconds();
                out.ReadingsPerPoint.push_back(0);
                out.ScheduleSlip.push_back(0);
                out.ReadingsEndNanoseconds.push_back(now);
                out.DoneNanoseconds.push_back(now);
                ++i;
            }
            lastAlive = ElapsedSeconds();
        }
    }
    if (!stop && i <= capacity) do {
            if (Settings.ProgressiveOutput)
                WriteOutput(Settings.ProgressiveInterrupt, Settings.ProgressiveChannel,
                            ProgressiveOutputValue(Settings.ProgressiveStart.Value(),
                                                   Settings.ProgressiveEnd.Value(), i, capacity));
            double sumMain = 0, sumAux = 0;
            std::uint32_t count = 0;
            const long double pointStart = ElapsedSeconds();
            d.X(i) = Stored(pointStart - origin);
            const long double deadline = t0 + interval * static_cast<long double>(i);
            for (;;) {
                const double mainReading = static_cast<double>(ReadMainChannel());
                const double auxReading = aux ? static_cast<double>(ReadAuxChannel()) : 0.0;
                if (const int lost = lossesAtStart.Lost()) {
                    out.DriverLost = true; // this reading is 0, not a measurement
                    out.LostInterrupt = lost;
                    break;
                }
                ++count;
                sumMain += mainReading;
                sumAux += auxReading;
                // Readings every 10 ms from the start of the point, so that the time the
                // calls take does not thin them out; the last pause ends just past the
                // scheduled end.
                double now = ElapsedSeconds();
                const long double nextReading = pointStart + ReadingPause * count;
                const long double wakeAt = std::min(nextReading, deadline + PastDeadline);
                if (deadline >= now && wakeAt > now) SleepSeconds(static_cast<double>(wakeAt - now));
                now = ElapsedSeconds();
                bool key;
                if (deadline - now > QuietBeforeEnd && now - lastAlive >= AlivePeriod) {
                    key = PollWhileBusy();
                    lastAlive = now;
                } else {
                    key = KeyWaiting();
                }
                if (key) out.StoppedByKey = true;
                if (deadline < now || key) break;
            }
            const double slip = static_cast<double>(ElapsedSeconds() - deadline);
            const std::int64_t readingsEnd = ProgramClock().MonotonicNanoseconds();
            if (count == 0) break; // the driver went before the point's first reading

            Graph().CurrentPoint = {sumMain / count, aux ? sumAux / count : 0.0};
            d.P(i) = Stored(EvaluateExpression(Graph().Forms.MainForm, sumMain / count));
            if (aux) d.A(i) = Stored(EvaluateExpression(Graph().Forms.AuxForm, sumAux / count));
            DrawPoint(w, i, aux, width);
            if (memoWanted && !memoWarned) {
                memo.WriteLine(MemoLine(d.X(i), d.P(i),
                                        aux ? std::optional<long double>(d.A(i).Value()) : std::nullopt));
                const bool written = MemoFileTest(memo);
                PlayTone(written ? 200 : 1000, 100);
                // After a failure the acquisition goes on without the memo, warned once.
                memoWarned = !written;
                if (!written) tellMemoFailure();
            }
            out.ReadingsPerPoint.push_back(count);
            out.ScheduleSlip.push_back(slip);
            out.ReadingsEndNanoseconds.push_back(readingsEnd);
            out.DoneNanoseconds.push_back(ProgramClock().MonotonicNanoseconds());
            ++i;
            if (const AcquisitionObserver* observer = Graph().PointObserver) observer->PointAcquired();
            // The point just drawn goes to the screen now.
            const bool key = PollWhileBusy();
            lastAlive = ElapsedSeconds();
            if (key) out.StoppedByKey = true;
            stop = key || out.DriverLost;
        } while (i <= capacity && !stop);

    if (memoWanted) {
        memo.Close();
        out.MemoFailure = memo.Failure();
        out.MemoFailureTold = memoTold;
    }
    if (Settings.ProgressiveOutput && DriverLossCount(Settings.ProgressiveInterrupt) != outputLossesAtStart &&
        Settings.ProgressiveInterrupt != out.LostInterrupt)
        out.OutputLostInterrupt = Settings.ProgressiveInterrupt;
    d.X(0) = Real(static_cast<long double>(i - 1));
    out.Points = i - 1;
    if (out.Points > 0) w.MarkChanged();
    out.CalibrationError = LitErreur();
    Graph().AcquisitionRunning = false;
}

void MeasurePoint(GraphWindow& w) {
    Series& d = w.Data;
    if (!d.Allocated()) return;
    const long double previous = d.X(0).Value();
    const long double n = std::round(previous + 1);
    if (n < 1 || n > std::min(w.Capacity, d.Capacity())) return;
    const unsigned k = static_cast<unsigned>(n);
    const DriverAcquisitionWait patient;
    const ReadingLosses losses;
    const long double rawA = ReadAuxChannel();
    const long double rawP = ReadMainChannel();
    if (const int lost = losses.Lost()) {
        GraphMessage(DriverLostText(lost) + " : point non mesuré.");
        return;
    }
    // A calibration without a value on these readings gives no point, and says why.
    const ExpressionValue abscissa = TryEvaluateExpression(Graph().Forms.AuxForm, rawA);
    const ExpressionValue main = TryEvaluateExpression(Graph().Forms.MainForm, rawP);
    if (!abscissa.HasValue() || !main.HasValue()) {
        GraphMessage(
            "Étalonnage : " + EvaluationErrorMessage(abscissa.HasValue() ? main.error : abscissa.error) +
            " : point non mesuré.");
        return;
    }
    d.X(0) = Real(previous + 1);
    d.P(0) = 1.0;
    d.A(0) = 0.0;
    d.X(k) = Stored(abscissa.value);
    d.P(k) = Stored(main.value);
    w.MarkChanged();
    w.SortByAbscissa();
    if (k > 1) w.AutoScale();
    w.Draw();
}

} // namespace graph
