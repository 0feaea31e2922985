// The sampler alone: timed points averaged on their schedule, a lost reading that ends
// the run without being averaged in, a key, the trigger and its points kept before it,
// the progressive output, and the block runs from a fake interface.

#include "sampler_support.h"

#include "test_support.h"

#include "acquisition/sinks.h"
#include "core/settings.h"
#include "expression/expression.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

// Main readings go up by 1 and auxiliary ones down by 3, so a reading dropped, counted twice or
// put in the wrong point shifts a mean and shows up in the values checked below.
TEST_F(SamplerTest, TimedPointsAverageTheirReadingsOnScheduleThroughTheCalibrations) {
    // The forms belong to the fixture, which is built anew for each test, so these two
    // calibrations reach the sampler here and no other test. They must be compiled before the run,
    // and 0 is the result of a successful compilation.
    ASSERT_EQ(CompileExpression("P", "2*P+1", forms.MainForm), 0);
    ASSERT_EQ(CompileExpression("A", "A/10", forms.AuxForm), 0);
    RunOptions options = Options(4, 0.05);
    options.Aux = true;
    const AcquisitionOutcome out = RunTimed(options, [](Channel c, unsigned n, double) -> Reading {
        return c == Channel::Main ? 100.0L + n : 5000.0L - 3.0L * n;
    });

    ASSERT_EQ(out.Points, 4u);
    ASSERT_EQ(sink.points.size(), 4u);
    EXPECT_EQ(sink.begun, 1);
    EXPECT_EQ(sink.ended, 4u);
    EXPECT_TRUE(sink.info.Aux);
    EXPECT_EQ(sink.settled, (std::vector<unsigned>{1, 2, 3, 4}));
    // The counts per point must add up to the readings asked of the channel: none is made between
    // points and then left out of the account.
    EXPECT_EQ(std::accumulate(out.ReadingsPerPoint.begin(), out.ReadingsPerPoint.end(), 0u), mainReads);
    unsigned first = 0; // the index of the point's first reading
    for (unsigned i = 1; i <= 4; ++i) {
        const AcquiredPoint& p = sink.points[i - 1];
        const unsigned n = out.ReadingsPerPoint[i - 1];
        EXPECT_EQ(p.Index, i);
        EXPECT_EQ(p.Kind, PointKind::Live);
        // A reading every 10 ms from the start of the point to just past its end.
        EXPECT_NEAR(n, 5, 1) << "point " << i;
        EXPECT_EQ(p.Readings, n) << "point " << i;
        EXPECT_EQ(p.Slip, out.ScheduleSlip[i - 1]) << "point " << i;
        // The mean of n consecutive whole numbers is the first plus (n - 1) / 2. With first = 6
        // and n = 5 the readings are 106 to 110, and 100 + 6 + 2 gives 108; P is then 2 * 108 + 1
        // = 217.
        const long double mean = 100.0L + first + (n - 1) / 2.0L;
        EXPECT_NEAR(p.RawMain, mean, 1e-9) << "point " << i;
        EXPECT_NEAR(p.P.Value(), 2 * mean + 1, 1e-9) << "point " << i;
        // This holds only if the auxiliary channel is read as often as the main one within each
        // point, since both means use the same first index and count.
        EXPECT_NEAR(p.A.Value(), (5000.0L - 3.0L * (first + (n - 1) / 2.0L)) / 10, 1e-9) << "point " << i;
        // Point i starts when point i - 1 was scheduled to end.
        EXPECT_NEAR(p.X.Value(), (i - 1) * 0.05, 1e-3) << "point " << i;
        EXPECT_GE(out.ScheduleSlip[i - 1], 0) << "point " << i;
        EXPECT_LT(out.ScheduleSlip[i - 1], 1e-4) << "point " << i;
        // The next point's readings follow directly on this one's, so its first index is the sum
        // of all counts so far.
        first += n;
    }
    EXPECT_GE(control.idles, 4) << "the window is answered after every point";
    EXPECT_FALSE(out.StoppedByKey);
}

TEST_F(SamplerTest, ALostReadingEndsTheRunAndIsNeverAveragedIn) {
    struct Case {
        const char* what;
        // Point 1 takes six readings, at 0, 10, ... 50 ms, numbered 0 to 5. Losing reading 8
        // leaves point 2 with readings 6 and 7 to average, so it is kept; losing reading 6 leaves
        // it none, so the run has one point.
        unsigned lostFrom; // the first main reading that is lost
        unsigned points;
    } cases[] = {
        {"lost within point 2", 8, 2},
        {"lost on the first reading of point 2", 6, 1},
        {"lost on the very first reading", 0, 0},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's sink, which must be emptied or the points of the case
        // before would be counted again. The clock is left running, as the readings here depend on
        // n alone.
        sink = RecordingSink{};
        const AcquisitionOutcome out =
            RunTimed(Options(10, 0.05), [&](Channel, unsigned n, double) -> Reading {
                // A reading holds either a value or a loss. The number carried by the loss is
                // expected back in the outcome's LostInterrupt.
                if (n >= c.lostFrom) return Loss{251};
                return 10.0L;
            });
        EXPECT_EQ(out.Points, c.points) << c.what;
        EXPECT_TRUE(out.DriverLost) << c.what;
        EXPECT_EQ(out.LostInterrupt, 251) << c.what;
        for (const AcquiredPoint& p : sink.points)
            EXPECT_EQ(p.RawMain, 10.0L) << c.what << ": point " << p.Index << " averages only its readings";
        EXPECT_EQ(sink.ended, c.points) << c.what;
    }
}

// A sink that holds the run up costs the next point its readings, not the schedule.
TEST_F(SamplerTest, ALateSinkCostsTheNextPointItsReadingsButNotTheSchedule) {
    // This sink overrides just the call it needs. Advancing the clock from inside it stands for
    // work that takes time while the sampler is waiting for its sink to return.
    struct Slow final : Sink {
        FakeClock& clock;
        explicit Slow(FakeClock& c) : clock(c) {}
        void Settled(const AcquiredPoint& p) override {
            // Point 2 ends at 0.2 s, so this moves the clock to 0.35 s. Point 3, scheduled from
            // 0.2 to 0.3, is already over when it starts; point 4, due to end at 0.4, has half its
            // time left; point 5 is back on schedule.
            if (p.Index == 2) clock.Advance(0.15); // 1.5 intervals
        }
    } slow(clock);
    // The run is put together by hand because the fixture's helper attaches a single sink, and
    // this test needs a second one beside it.
    FakeChannels channels(clock, Constant(10));
    AcquisitionOutcome out;
    Sampler sampler(clock, control, forms, Options(5, 0.1));
    sampler.Add(sink);
    sampler.Add(slow);
    sampler.RunTimed(channels, out);
    ASSERT_EQ(out.Points, 5u);
    // A point that starts late still gets one reading, so there is always something to average.
    EXPECT_EQ(out.ReadingsPerPoint[2], 1u) << "point 3 starts after its scheduled end";
    EXPECT_NEAR(sink.points[2].X.Value(), 0.35, 1e-3);
    EXPECT_NEAR(sink.points[3].X.Value(), 0.35, 1e-3);
    EXPECT_NEAR(out.ScheduleSlip[3], 0, 1e-3) << "point 4 ends on schedule";
    EXPECT_NEAR(sink.points[4].X.Value(), 0.4, 1e-3) << "point 5 starts on schedule";
}

TEST_F(SamplerTest, AKeyEndsTheRunAfterThePointInProgress) {
    // Point 3 lasts from 0.10 to 0.15 s. The key is never taken back, so once its time has come
    // the control goes on reporting it until the run ends.
    control.keyAt = 0.125; // during point 3
    const AcquisitionOutcome out = RunTimed(Options(10, 0.05), Constant(7));
    EXPECT_TRUE(out.StoppedByKey);
    ASSERT_EQ(out.Points, 3u);
    // Point 2 serves as the measure of a full point at the same interval.
    EXPECT_LT(out.ReadingsPerPoint[2], out.ReadingsPerPoint[1]) << "point 3 cut short, and kept";
    EXPECT_EQ(sink.points.back().RawMain, 7.0L);
}

TEST_F(SamplerTest, TheTriggerKeepsThePointsBeforeItAtNegativeTimesAndTheRunGoesOnFromTheCrossing) {
    RunOptions options = Options(10, 0.02);
    TriggerSpec trigger;
    trigger.Level = 100;
    // The means go about 10, 30, 50, 70, 90, 110, so the sixth point crosses 100. The three before
    // it, at about 50, 70 and 90, are kept at -0.06, -0.04 and -0.02 s, the two earliest are
    // dropped, and six live points complete the ten.
    trigger.Pretrigger = 3;
    options.Trigger = trigger;
    // A ramp of 1000 per second: the mean of point j (from 0) is about 20 j + 10.
    const AcquisitionOutcome out =
        RunTimed(options, [](Channel, unsigned, double seconds) -> Reading { return seconds * 1000; });

    ASSERT_EQ(out.Points, 10u);
    ASSERT_EQ(sink.points.size(), 10u);
    EXPECT_EQ(control.waiting,
              (std::vector<std::string>{std::string("shown: ") + TriggerWaitingText, "closed"}));
    // Four points are held: the three before the trigger and the crossing itself, which is at
    // index 3 and so at time 0.
    for (unsigned k = 0; k < 4; ++k) {
        const AcquiredPoint& p = sink.points[k];
        EXPECT_EQ(p.Kind, PointKind::Held) << k;
        // The tolerance is far tighter than for the live points below: held points lie at exact
        // multiples of the interval, whereas live ones carry the time at which they really
        // started.
        EXPECT_NEAR(p.X.Value(), (static_cast<double>(k) - 3) * 0.02, 1e-12)
            << "on the schedule the wait kept";
        // Held points keep an entry of 0 here, so the list stays aligned with the indices of the
        // points.
        EXPECT_EQ(out.ReadingsPerPoint[k], 0u);
        if (k < 3) {
            EXPECT_LT(p.P.Value(), 100) << k;
        }
    }
    EXPECT_GE(sink.points[3].P.Value(), 100) << "the crossing point at t = 0";
    for (unsigned k = 4; k < 10; ++k) {
        EXPECT_EQ(sink.points[k].Kind, PointKind::Live) << k;
        EXPECT_NEAR(sink.points[k].X.Value(), (static_cast<double>(k) - 3) * 0.02, 1e-3) << k;
        EXPECT_NEAR(out.ReadingsPerPoint[k], 2, 1) << k;
    }
    // Held points are settled like live ones, so a sink that acts only on settled points misses
    // none.
    EXPECT_EQ(sink.settled.size(), 10u);
}

TEST_F(SamplerTest, AKeyWhileTheTriggerIsAwaitedCancelsTheRunWithoutAPoint) {
    RunOptions options = Options(10, 0.02);
    TriggerSpec trigger;
    trigger.Level = 100;
    options.Trigger = trigger;
    // The channel stays at 50 and never reaches 100, so this key is the only thing that can end
    // the wait.
    control.keyAt = 0.5;
    const AcquisitionOutcome out = RunTimed(options, Constant(50));
    // Both flags are set: the key stopped the run, and it did so before the trigger. The sinks
    // still get their End, and the waiting box is closed.
    EXPECT_TRUE(out.TriggerCancelled);
    EXPECT_TRUE(out.StoppedByKey);
    EXPECT_EQ(out.Points, 0u);
    EXPECT_TRUE(sink.points.empty());
    EXPECT_EQ(sink.ends, 1);
    EXPECT_EQ(control.waiting.back(), "closed");
    EXPECT_EQ(AcquisitionNotices(out),
              std::vector<std::string>{"Acquisition annulée avant le déclenchement."});
}

// A level the channel cannot give would be awaited for ever: the run is refused before
// any reading, as a block run is. Signed readings (offset 100) reach below 0.
TEST_F(SamplerTest, ATriggerLevelOutsideTheChannelIsRefusedAtOnce) {
    // The level -100 appears twice, and only SignedReadings decides whether it is refused or
    // awaited.
    const struct {
        long double level;
        bool signedReadings, refused;
    } cases[] = {{70000, false, true}, {-100, false, true}, {-100, true, false}, {40000, true, true}};
    for (const auto& c : cases) {
        // The control is shared by the cases, and a refused run is expected to show no box, so
        // what an earlier case noted must go first.
        control.waiting.clear();
        RunOptions options = Options(10, 0.02);
        TriggerSpec trigger;
        trigger.Level = c.level;
        options.Trigger = trigger;
        options.SignedReadings = c.signedReadings;
        // The clock runs on from case to case, so the key has to be set relative to the present
        // time; a fixed time could already be past when a case starts.
        control.keyAt =
            static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9 + 0.2; // ends a wait not refused
        // The fake clock moves only when the run sleeps, so finding it unchanged afterwards shows
        // that the run never waited.
        const std::int64_t start = clock.MonotonicNanoseconds();
        const AcquisitionOutcome out = RunTimed(options, Constant(50));
        EXPECT_EQ(out.Points, 0u);
        EXPECT_EQ(out.Refusal.has_value(), c.refused) << c.level;
        if (c.refused) {
            EXPECT_EQ(*out.Refusal, "Niveau de déclenchement hors de ce que la voie peut donner.");
            EXPECT_EQ(clock.MonotonicNanoseconds(), start) << c.level << ": refused before any reading";
            EXPECT_TRUE(control.waiting.empty()) << c.level;
            EXPECT_EQ(mainReads, 0u);
        } else {
            // A constant 50 never crosses -100, so an accepted level leads to a wait that the key
            // cancels.
            EXPECT_TRUE(out.TriggerCancelled) << c.level;
        }
    }
}

// More points before the trigger than half the run are cut to half, and the run says so.
TEST_F(SamplerTest, APretriggerAboveHalfThePointsIsLimitedAndSaid) {
    // The settings are global and outlast the test, hence the reset here and again at the end.
    ResetSettings();
    Settings.TriggerEnabled = true;
    Settings.TriggerLevel = 100;
    Settings.TriggerChannel = 'P';
    Settings.TriggerFalling = false;
    Settings.TriggerPretrigger = 8;
    // Half of 10 points is 5, so the 8 asked for become 5. The same capacity must be given here
    // and in the run's options, or the limit would be worked out for another run.
    const std::optional<TriggerSpec> trigger = SettingsTrigger(10);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->Pretrigger, 5u);
    RunOptions options = Options(10, 0.02);
    options.Trigger = trigger;
    const AcquisitionOutcome out =
        RunTimed(options, [](Channel, unsigned, double seconds) -> Reading { return seconds * 1000; });
    ASSERT_EQ(out.Points, 10u);
    // On this ramp the crossing is the sixth point, at about 110, so exactly five points exist
    // before it and all of them are kept.
    EXPECT_EQ(sink.points[5].X.Value(), 0) << "the crossing after the five points kept";
    EXPECT_EQ(out.PretriggerLimitedTo, 5u);
    const std::vector<std::string> notices = AcquisitionNotices(out);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("limité à 5 points avant"), std::string::npos) << notices[0];
    // Within half, nothing is said.
    Settings.TriggerPretrigger = 5;
    // The second run needs an empty sink and a trigger made again from the changed setting, as the
    // first one still carries its limit.
    sink = {};
    options.Trigger = SettingsTrigger(10);
    // The first run leaves the clock near 0.2 s, where the old ramp would start at about 200,
    // already above the level of 100.
    const double again = static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9; // a new ramp from 0
    EXPECT_EQ(
        RunTimed(options, [again](Channel, unsigned, double s) -> Reading { return (s - again) * 1000; })
            .PretriggerLimitedTo,
        0u);
    ResetSettings();
}

TEST_F(SamplerTest, TheProgressiveOutputIsSetBeforeEachPointAndALostOneIsNamedAtTheEnd) {
    RunOptions options = Options(4, 0.02);
    options.ProgressiveOutput = true;
    options.ProgressiveEnd = 1000;
    options.ProgressiveInterrupt = 251;
    // The helper copies the channel's outputs into the fixture, since the channels themselves are
    // gone once it returns.
    AcquisitionOutcome out = RunTimed(options, Constant(1));
    ASSERT_EQ(outputs.size(), 4u);
    unsigned reads = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // The output rises in equal steps to ProgressiveEnd at the last point: 1000 over 4 points
        // gives 250, 500, 750 and 1000.
        EXPECT_EQ(outputs[i].value, static_cast<std::int16_t>(250 * (i + 1)));
        // The readings made before each output must equal the total of the points already done, so
        // no reading of a point is taken at the previous output.
        EXPECT_EQ(outputs[i].readsBefore, reads) << "before the readings of point " << i + 1;
        reads += out.ReadingsPerPoint[i];
    }
    EXPECT_EQ(out.OutputLostInterrupt, 0);

    FakeChannels silentOutput(clock, Constant(1));
    // A failed output returns only false, without a number, so the interrupt named in the outcome
    // is the one given in the options.
    silentOutput.outputWorks = false;
    Sampler sampler(clock, control, forms, options);
    sampler.RunTimed(silentOutput, out);
    EXPECT_EQ(out.Points, 4u) << "the readings go on";
    EXPECT_EQ(out.OutputLostInterrupt, 251);
}

TEST_F(SamplerTest, AScrollingRunGoesOnPastItsPointsUntilAKeyKeepingTheTimingOfTheLastOnly) {
    // The directory is declared before the memo sink so that it outlives it.
    testsupport::ScratchDir dir{"ondivar-scroll"};
    const std::string memoPath = (dir.Path() / "MEMO.CSV").string();
    MemoSink memo(control, false, memoPath);
    RunOptions options = Options(100, 0.001);
    options.Endless = true;
    // At 1 ms a point, 3 s gives about 3000 points, thirty times the window of 100.
    control.keyAt = 3.0;
    FakeChannels channels(clock,
                          [](Channel, unsigned n, double) -> Reading { return static_cast<long double>(n); });
    AcquisitionOutcome out;
    Sampler sampler(clock, control, forms, options);
    sampler.Add(sink);
    sampler.Add(memo);
    sampler.RunTimed(channels, out);

    EXPECT_TRUE(sink.info.Endless);
    EXPECT_TRUE(out.StoppedByKey);
    EXPECT_EQ(out.Points, 100u) << "the window's points";
    EXPECT_NEAR(static_cast<double>(out.Received), 3000, 2);
    ASSERT_EQ(sink.points.size(), out.Received);
    for (std::size_t k = 0; k < sink.points.size(); ++k)
        ASSERT_EQ(sink.points[k].Index, k + 1) << "the index counts on past the window";
    // The time goes on growing with the run; it does not start again at each window of 0.1 s.
    EXPECT_NEAR(static_cast<double>(sink.points.back().X.Value()), 3.0, 0.002) << "its true abscissa";
    EXPECT_LT(out.ScheduleSlip.size(), 200u) << "hours of it take no more than a window's timing";
    EXPECT_EQ(out.ScheduleSlip.size(), out.DoneNanoseconds.size());
    // The memo sink still exists at this moment, so its lines must have reached the disk by the
    // end of the run and not at its destruction.
    const std::string lines = testsupport::ReadFile(memoPath);
    EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), out.Received)
        << "the memo has every point";
}

// A block of `points` values from a fake interface: main value k and auxiliary -k for
// point k, captured `perPoll` at a time.
class FakeBlock final : public BlockSource {
  public:
    // With `perPoll` at 0 nothing is ever captured, which is how a trigger that never comes is
    // imitated.
    explicit FakeBlock(ArmResult armed, unsigned perPoll = 1000)
        : m_armed(std::move(armed)), m_perPoll(perPoll) {}
    // The counters are not put back to 0 here, so one block serves one run.
    ArmResult Arm(const BlockRequest& request) override {
        asked = request;
        return m_armed;
    }
    std::variant<CapturedCount, Loss> Poll() override {
        ++polls;
        if (lostAfterPoll && static_cast<unsigned>(polls) > *lostAfterPoll) return Loss{250};
        // The count grows by `perPoll` up to the points asked or to the stall, whichever is lower.
        // With 100 per poll and a stall at 300 it goes 100, 200, 300, 300.
        captured = std::min({captured + m_perPoll, asked.Points, stallAt.value_or(asked.Points)});
        // Once the stall was said, a count that goes backwards says `backTo`.
        if (backTo && stallAt && captured == *stallAt && m_stallSaid) return CapturedCount{*backTo, overrun};
        // Set after the test above, so the stalled count is told once before `backTo` replaces it.
        // From then on the early return leaves the flag set, and each poll says `backTo` while
        // `captured` keeps the true count.
        m_stallSaid = stallAt && captured == *stallAt;
        return CapturedCount{captured, overrun};
    }
    std::optional<Loss> Read(unsigned points, std::vector<long double>& values) override {
        // Tested before `reads` is incremented: with a value of 2, two reads succeed and the third
        // fails.
        const bool lose = lostAfterReads && reads >= *lostAfterReads;
        // A driver that goes mid-read may have answered some of it.
        if (lose) points = answeredBeforeLoss;
        ++reads;
        for (unsigned k = 0; k < points; ++k, ++next) {
            values.push_back(next);
            // Main and auxiliary values alternate in the list. The cast comes before the minus
            // sign because negating an unsigned number would wrap round to a large positive one.
            if (asked.Aux) values.push_back(-static_cast<long double>(next));
        }
        if (lose) return Loss{250};
        return std::nullopt;
    }
    unsigned ReadBatch() const override { return 256; }
    void Stop() override { ++stops; }

    BlockRequest asked;
    unsigned captured = 0, next = 0, reads = 0;
    int polls = 0, stops = 0;
    bool overrun = false;
    // Left empty, these mean that the driver is never lost.
    std::optional<unsigned> lostAfterPoll, lostAfterReads;
    unsigned answeredBeforeLoss = 0;
    std::optional<unsigned> stallAt, backTo;

  private:
    ArmResult m_armed;
    unsigned m_perPoll;
    bool m_stallSaid = false;
};

class BlockRunTest : public SamplerTest {
  protected:
    // The block is taken by reference so that the test can look at its counters afterwards. The
    // sink is not emptied here: a test that runs twice must do it between the runs.
    AcquisitionOutcome Run(FakeBlock& block, RunOptions options) {
        AcquisitionOutcome out;
        Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        sampler.RunBlock(block, out);
        return out;
    }
};

TEST_F(BlockRunTest, AShortBlockComesWholeAtTheIntervalOfTheInterfaceAndIsDrawnOnceIn) {
    clock.Advance(1.0); // the outcome's times are 0 when not reached
    // The interface grants 20 µs where 10 µs is asked, with 100 points before time 0 and no
    // trigger to await.
    FakeBlock block(ArmedBlock{2e-5L, 100, false});
    block.overrun = true;
    RunOptions options = Options(500, 1e-5);
    options.Aux = true;
    const AcquisitionOutcome out = Run(block, options);

    EXPECT_EQ(block.asked.Points, 500u);
    EXPECT_TRUE(block.asked.Aux);
    EXPECT_EQ(block.asked.Interval, options.Interval);
    ASSERT_EQ(out.Points, 500u);
    EXPECT_FALSE(sink.info.DrawAsArrives) << "10 ms of block";
    for (unsigned k = 0; k < 500; ++k) {
        const AcquiredPoint& p = sink.points[k];
        EXPECT_EQ(p.Kind, PointKind::Block);
        ASSERT_EQ(p.RawMain, k);
        ASSERT_EQ(p.A.Value(), -static_cast<long double>(k));
        // Point 0 lies at -100 * 20 µs = -2 ms and point 100 at 0; the interval asked for would
        // give -1 ms.
        ASSERT_NEAR(p.X.Value(), (static_cast<double>(k) - 100) * 2e-5, 1e-12)
            << "the interface's own interval";
    }
    EXPECT_EQ(out.BlockInterval, 2e-5L);
    EXPECT_TRUE(out.Overrun);
    EXPECT_EQ(block.stops, 1);
    EXPECT_GE(out.ArmedNanoseconds, 1'000'000'000);
    EXPECT_GE(out.LastPointNanoseconds, out.ArmedNanoseconds);
    EXPECT_TRUE(out.ReadingsPerPoint.empty());
    EXPECT_TRUE(control.waiting.empty()) << "no trigger to wait for";
}

TEST_F(BlockRunTest, ARefusedOrLostBlockSaysWhyAndKeepsWhatWasRead) {
    FakeBlock refused(Refusal{NoBlockAcquisitionText});
    AcquisitionOutcome out = Run(refused, Options(500, 1e-5));
    EXPECT_EQ(out.Refusal, std::optional<std::string>(NoBlockAcquisitionText));
    EXPECT_EQ(out.Points, 0u);
    // A block that was refused was never armed, so there is nothing to stop.
    EXPECT_EQ(refused.stops, 0);
    EXPECT_EQ(sink.ends, 1);

    // A long block is drawn as it comes: the driver lost after two reads keeps them.
    sink = RecordingSink{};
    // 2000 points at 1 ms make a block of 2 s, long enough to be read in batches while it is
    // captured.
    FakeBlock lost(ArmedBlock{1e-3L, 0, false});
    lost.lostAfterReads = 2;
    out = Run(lost, Options(2000, 1e-3));
    EXPECT_TRUE(sink.info.DrawAsArrives);
    EXPECT_TRUE(out.DriverLost);
    EXPECT_EQ(out.LostInterrupt, 250);
    EXPECT_EQ(out.Points, 2 * lost.ReadBatch());
    EXPECT_EQ(lost.stops, 0) << "nothing more is asked of a lost driver";

    // The values the driver answered in the read it failed in are kept as well.
    sink = RecordingSink{};
    FakeBlock halfway(ArmedBlock{1e-3L, 0, false});
    halfway.lostAfterReads = 2;
    halfway.answeredBeforeLoss = 100;
    out = Run(halfway, Options(2000, 1e-3));
    EXPECT_TRUE(out.DriverLost);
    // Two full batches of 256 and the 100 values of the failed read make 612 points. Values count
    // from 0, so the last is 611.
    ASSERT_EQ(out.Points, 2 * halfway.ReadBatch() + 100);
    EXPECT_EQ(sink.points.back().RawMain, out.Points - 1);
    // The time of the last point stays at 0 because the block never reached the last point asked
    // for.
    EXPECT_EQ(out.LastPointNanoseconds, 0);
}

TEST_F(BlockRunTest, AKeyCancelsTheWaitForTheTriggerOrKeepsWhatWasCapturedAfterIt) {
    FakeBlock waiting(ArmedBlock{1e-3L, 0, true}, 0); // never triggers
    control.keyAt = 0.1;
    AcquisitionOutcome out = Run(waiting, Options(2000, 1e-3));
    EXPECT_TRUE(out.TriggerCancelled);
    EXPECT_EQ(out.Points, 0u);
    EXPECT_EQ(control.waiting,
              (std::vector<std::string>{std::string("shown: ") + TriggerWaitingText, "closed"}));
    EXPECT_EQ(waiting.stops, 1);

    // A short block is read only once complete; a key before that keeps what was captured.
    sink = RecordingSink{};
    control.waiting.clear();
    // At 30 points a poll, 1000 points take 34 polls, and the key comes before that. The first
    // captured points show that the trigger has fired, so the key stops the run and does not
    // cancel it.
    FakeBlock slow(ArmedBlock{1e-5L, 0, true}, 30);
    control.keyAt = clock.MonotonicNanoseconds() * 1e-9 + 0.05;
    out = Run(slow, Options(1000, 1e-5));
    EXPECT_TRUE(out.StoppedByKey);
    EXPECT_FALSE(out.TriggerCancelled);
    EXPECT_GT(out.Points, 0u);
    EXPECT_LT(out.Points, 1000u);
    EXPECT_EQ(out.Points, slow.captured) << "every point captured before the key";
    EXPECT_EQ(control.waiting.back(), "closed");
}

TEST_F(BlockRunTest, ACountThatStopsShortOrGoesBackIsGivenUpOnWithThePointsReceived) {
    struct Case {
        const char* what;
        long double interval;
        unsigned points;
        std::optional<unsigned> backTo;
    };
    const Case cases[] = {
        {"a short block, read once complete", 1e-5L, 1000, std::nullopt},
        {"a long block, read as it comes", 1e-3L, 1000, std::nullopt},
        {"a count that goes backwards", 1e-3L, 1000, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink = RecordingSink{};
        FakeBlock block(ArmedBlock{c.interval, 0, false}, 100);
        // Three polls of 100 reach 300, then the count stands still. No key is set, so only the
        // time limit can end the run.
        block.stallAt = 300;
        block.backTo = c.backTo;
        const double start = static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9;
        const AcquisitionOutcome out = Run(block, Options(c.points, static_cast<double>(c.interval)));
        const double took = static_cast<double>(clock.MonotonicNanoseconds()) * 1e-9 - start;
        // For 1000 points the limit is 1.02 s at 10 µs and 3 s at 1 ms. The added second keeps a
        // very short block from being given up on almost at once.
        const double limit = 2 * static_cast<double>(c.interval) * c.points + 1;
        // This holds for the count that falls back to 120 as well: the points already told are not
        // taken away again.
        EXPECT_EQ(out.Points, 300u) << "every point captured is kept";
        EXPECT_EQ(out.IncompleteBlockAsked, c.points);
        EXPECT_GE(took, limit);
        EXPECT_LT(took, limit + 0.1) << "given up on at twice its duration plus 1 s";
        EXPECT_EQ(block.stops, 1);
        const std::vector<std::string> notices = AcquisitionNotices(out);
        EXPECT_NE(std::find(notices.begin(), notices.end(), "bloc incomplet : 300 points sur 1000"),
                  notices.end());
    }
}

} // namespace
