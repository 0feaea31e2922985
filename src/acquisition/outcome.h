#pragma once
// What the acquisitions leave for the rest of the program: the outcome of the last run,
// the raw averages of the point in progress (the status window shows them instead of
// taking readings of its own while a run holds the driver), the observer told after
// every point, and the French notices an outcome calls for. They live in one state
// object reached through Acquisition().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace acquisition {

// Told after every point of a timed run (the shell refreshes the status window).
class AcquisitionObserver {
  public:
    virtual ~AcquisitionObserver() = default;
    virtual void PointAcquired() const = 0;
};

struct PointAverages {
    long double Main = 0;
    long double Aux = 0;
};

// What the last run did.
struct AcquisitionOutcome {
    unsigned Points = 0;
    bool StoppedByKey = false;   // a key (or a quit request) was waiting
    bool DriverLost = false;     // a driver call went unanswered: stopped there
    int LostInterrupt = 0;       // the interrupt of that call
    bool LostOutOfStep = false;  // it answered, but out of step, on a new connection too
    unsigned Resynchronised = 0; // calls sent again on a new connection after an answer out of step
    unsigned LostPoints = 0;     // points of which no reading was had (the driver answering out of step)
    int OutputLostInterrupt = 0; // the progressive output's, when its driver went
    std::optional<std::string> MemoFailure; // "MEMO.CSV : disque plein"; the memo stopped
    bool MemoFailureTold = false;           // said when it happened, not again at the end
    int CalibrationError = 0;               // first error code of a calibration (its value read 0)
    // Block runs and triggers: the interface lost samples; the reason the block could
    // not start ("ce pilote ne sait pas faire d'acquisition rapide"); a key pressed while
    // the trigger was awaited; the interval the interface sampled at.
    bool Overrun = false;
    std::optional<std::string> Refusal;
    bool TriggerCancelled = false;
    // The points kept before the trigger when fewer than the settings asked (at most
    // half of the points); 0 when none were cut.
    unsigned PretriggerLimitedTo = 0;
    long double BlockInterval = 0;
    // A block whose captured count stopped short of the count asked for (or went
    // backwards) and was given up on: the points asked for; 0 when none was.
    unsigned IncompleteBlockAsked = 0;
    // Program clock (monotonic ns) when the block was armed and when its last point
    // was in the window; 0 when it did not get there.
    std::int64_t ArmedNanoseconds = 0;
    std::int64_t LastPointNanoseconds = 0;
    // Per point of a timed run, for the timing checks: the readings averaged, how far
    // the end of its readings lay after its scheduled end t0 + SampleInterval x i
    // (seconds), and the clock (monotonic ns) when its readings ended and when it was
    // drawn and written. The points kept before a trigger have 0 readings and 0 slip.
    std::vector<unsigned> ReadingsPerPoint;
    std::vector<double> ScheduleSlip;
    std::vector<std::int64_t> ReadingsEndNanoseconds;
    std::vector<std::int64_t> DoneNanoseconds;
    // Points of a scrolling run, those scrolled out of the window included.
    std::uint64_t Received = 0;
    // The journal of the run (UTF-8 text), empty when none was kept.
    std::string Journal;
    // An oscilloscope's whole sweeps shown and its refresh rate at the end.
    unsigned Sweeps = 0;
    double SweepsPerSecond = 0;
};

// A timed run (one point per interval, each the mean of readings every 10 ms, with or
// without a trigger) or a block run (the interface samples on its own clock).
enum class AcquisitionKind { Timed, Block };

struct AcquisitionState {
    // True while a run of the program's settings goes on.
    bool Running = false;
    AcquisitionOutcome LastOutcome;
    PointAverages CurrentPoint;
    // Told after every point of a timed run; none: nothing.
    const AcquisitionObserver* PointObserver = nullptr;
};

// The one acquisition state of the program.
AcquisitionState& Acquisition();
const AcquisitionOutcome& LastAcquisition();
const PointAverages& CurrentPointAverages();

// The French messages the outcome calls for, shown once the window is drawn: the memo
// failure not yet said, a calibration that failed, the lost driver. Empty when all went well.
std::vector<std::string> AcquisitionNotices(const AcquisitionOutcome& outcome);

// The progressive output of point i: nearest integer of start + (end - start) x i /
// capacity, kept within a signed 16-bit value.
std::int16_t ProgressiveOutputValue(long double start, long double end, unsigned i, unsigned capacity);

inline constexpr const char* NoBlockAcquisitionText = "ce pilote ne sait pas faire d'acquisition rapide";

} // namespace acquisition
