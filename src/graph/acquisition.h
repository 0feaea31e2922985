#pragma once
// Acquisition into a graph window: the timed acquisition that runs inside the first
// drawing of its window (one point per SampleInterval, each the average of readings
// every 10 ms, drawn and written to the memo file as it arrives), and one step of
// point-by-point work. Their flags and the outcome of the last acquisition live in the
// graph state (graph_state.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace graph {

class GraphWindow;

// Told after every point of a timed acquisition (the shell refreshes the status window).
class AcquisitionObserver {
  public:
    virtual ~AcquisitionObserver() = default;
    virtual void PointAcquired() const = 0;
};

// The raw averages of the point the acquisition measured last: while an acquisition
// runs, the status window shows them instead of taking readings of its own.
struct PointAverages {
    long double Main = 0;
    long double Aux = 0;
};
const PointAverages& CurrentPointAverages();

// What the last timed acquisition did.
struct AcquisitionOutcome {
    unsigned Points = 0;
    bool StoppedByKey = false;              // a key (or a quit request) was waiting
    bool DriverLost = false;                // a driver call went unanswered: stopped there
    int LostInterrupt = 0;                  // the interrupt of that call
    int OutputLostInterrupt = 0;            // the progressive output's, when its driver went
    std::optional<std::string> MemoFailure; // "MEMO.CSV : disque plein"; the memo stopped
    bool MemoFailureTold = false;           // said when it happened, not again at the end
    int CalibrationError = 0;               // first error code of a calibration (its value read 0)
    // Block acquisition and triggers: the interface lost samples; the reason the block
    // could not start ("ce pilote ne sait pas faire d'acquisition rapide"); a key
    // pressed while the trigger was awaited; the interval the interface sampled at.
    bool Overrun = false;
    std::optional<std::string> Refusal;
    bool TriggerCancelled = false;
    long double BlockInterval = 0;
    // Program clock (monotonic ns) when the block was armed and when its last point
    // was in the window; 0 when it did not get there.
    std::int64_t ArmedNanoseconds = 0;
    std::int64_t LastPointNanoseconds = 0;
    // Per point, for the timing checks: the readings averaged, how far the end of its
    // readings lay after its scheduled end t0 + SampleInterval x i (seconds), and the
    // program clock (monotonic ns) when its readings ended and when it was drawn and
    // written.
    std::vector<unsigned> ReadingsPerPoint;
    std::vector<double> ScheduleSlip;
    std::vector<std::int64_t> ReadingsEndNanoseconds;
    std::vector<std::int64_t> DoneNanoseconds;
};
const AcquisitionOutcome& LastAcquisition();
// The French messages the outcome calls for, shown once the window is drawn: the memo
// failure not yet said, a calibration that failed, the lost driver. Empty when all went well.
std::vector<std::string> AcquisitionNotices(const AcquisitionOutcome& outcome);

// What the first drawing of a window that has not acquired yet runs: the timed
// acquisition (the default) or the block acquisition. The command that makes the
// window sets Graph().NextAcquisitionKind and puts it back.
enum class AcquisitionKind { Timed, Block };

// The outcome the acquisitions fill in.
AcquisitionOutcome& CurrentAcquisitionOutcome();
// Draws point i as the acquisitions do while they run.
void DrawAcquiredPoint(GraphWindow& window, unsigned i, bool aux, int width);

// Fills the window (series allocated for Capacity points, bounds set, axes drawn) with
// a timed acquisition; the count goes to element 0 of the abscissa. Draw calls it while
// Acquired is false.
void AcquireTimed(GraphWindow& window);

// One point of point-by-point work: one reading of each channel (auxiliary first), the
// point (auxiliary calibrated, main calibrated), sorted in; rescaled from the second
// point on, then drawn. The caller keeps the count below Capacity; a full window or a
// lost driver leaves the data unchanged.
void MeasurePoint(GraphWindow& window);

// The progressive output of point i: nearest integer of start + (end - start) x i /
// capacity, kept within a signed 16-bit value.
std::int16_t ProgressiveOutputValue(long double start, long double end, unsigned i, unsigned capacity);

} // namespace graph
