/*
 * Measures points one after another on a fixed time grid and watches the calibrated value of one
 * channel for the trigger crossing. Each pass of the outer loop averages the readings of one
 * interval, polls for a key, calibrates the mean and compares it with the previous point's value.
 * The points handed back stay raw, since calibration serves only the comparison. Endings without a
 * trigger are reported through `out`.
 */
#include "graph/timed_trigger.h"

#include "acquisition/channels.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/acquisition.h"
#include "graph/graph_state.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/events.h"
#include "windows/message_box.h"

#include <deque>

using namespace core;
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
}

TimedTriggerWait WaitTimedTrigger(const TriggerSpec& trigger, bool aux, long double start,
                                  long double interval, AcquisitionOutcome& out) {
    TimedTriggerWait result;
    std::deque<WaitedPoint> ring;
    // Only a loss on the interrupts the channels are read on ends the wait.
    const int mainInterrupt = Settings.MainChannelInterrupt, auxInterrupt = Settings.AuxChannelInterrupt;
    const std::uint64_t mainLosses = DriverLossCount(mainInterrupt),
                        auxLosses = DriverLossCount(auxInterrupt);
    PlainBox* waiting = MessageLines(String100(TriggerWaitingText));
    bool havePrevious = false;
    long double previous = 0;
    for (std::uint64_t j = 0;; ++j) {
        WaitedPoint point;
        // Computed from j instead of added up, so lateness in one interval does not shift the next
        // ones: with start 2 and interval 0.5, j = 3 gives 3.5.
        point.Start = start + interval * static_cast<long double>(j);
        const long double deadline = point.Start + interval;
        long double sumMain = 0, sumAux = 0;
        unsigned count = 0;
        for (;;) {
            const long double m = ReadMainChannel();
            const long double a = aux ? ReadAuxChannel() : 0.0L;
            // Tested before the sums, so a reading during which a loss was counted stays out of
            // the mean.
            if (DriverLossCount(mainInterrupt) != mainLosses || DriverLossCount(auxInterrupt) != auxLosses) {
                out.DriverLost = true;
                out.LostInterrupt =
                    DriverLossCount(mainInterrupt) != mainLosses ? mainInterrupt : auxInterrupt;
                break;
            }
            sumMain += m;
            sumAux += a;
            ++count;
            const long double now = ElapsedSeconds();
            // Wake times count from the point's start, so the time spent reading does not
            // accumulate. With an interval of 0.025 s and quick reads, readings fall near 0, 0.010
            // and 0.020; the last sleep is cut at 0.025, giving three.
            const long double wake = std::min(point.Start + ReadingPause * count, deadline);
            if (wake > now) SleepSeconds(static_cast<double>(wake - now));
            if (ElapsedSeconds() >= deadline) break;
        }
        if (out.DriverLost) break;
        if (PollWhileBusy()) {
            out.StoppedByKey = out.TriggerCancelled = true;
            break;
        }
        // count is at least 1 here, because the deadline is tested only after a reading.
        point.Main = sumMain / count;
        point.Aux = sumAux / count;
        // A calibration without a value on this point crosses nothing, and the points
        // kept before the trigger start again after it.
        const ExpressionValue calibrated = trigger.OnAux
                                               ? TryEvaluateExpression(Graph().Forms.AuxForm, point.Aux)
                                               : TryEvaluateExpression(Graph().Forms.MainForm, point.Main);
        const long double value = calibrated.value;
        if (!calibrated.HasValue()) {
            havePrevious = false;
            ring.clear();
            continue;
        }
        // The crossing counts once the ring holds the points asked for before it.
        if (havePrevious && ring.size() >= trigger.Pretrigger && TriggerCrossed(trigger, previous, value)) {
            // With Pretrigger 3, the fourth point is the earliest that can trigger; it goes into
            // At, not into Before.
            result.Triggered = true;
            result.Before.assign(ring.begin(), ring.end());
            result.At = point;
            break;
        }
        havePrevious = true;
        previous = value;
        if (trigger.Pretrigger > 0) {
            ring.push_back(point);
            if (ring.size() > trigger.Pretrigger) ring.pop_front();
        }
    }
    waiting->CloseBox();
    return result;
}

} // namespace graph
