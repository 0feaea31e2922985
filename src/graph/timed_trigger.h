#pragma once
// The wait for the trigger of a timed acquisition: points measured on the acquisition's
// schedule (each the mean of readings every 10 ms over its interval) until the trigger
// channel's calibrated value crosses the level, the last points before it kept in a ring.

#include "acquisition/trigger.h"

#include <vector>

namespace graph {

struct AcquisitionOutcome;

struct WaitedPoint {
    long double Start = 0;         // program clock, seconds
    long double Main = 0, Aux = 0; // raw means
};
struct TimedTriggerWait {
    bool Triggered = false;
    std::vector<WaitedPoint> Before; // oldest first, at most Pretrigger
    WaitedPoint At;                  // the point that crossed: t = 0
};

// From `start`, a point every `interval`; a key (StoppedByKey, TriggerCancelled) or a
// lost driver (DriverLost) ends the wait untriggered.
TimedTriggerWait WaitTimedTrigger(const acquisition::TriggerSpec& trigger, bool aux, long double start,
                                  long double interval, AcquisitionOutcome& out);

} // namespace graph
