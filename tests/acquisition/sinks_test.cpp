// The sinks beside the window: the memo file, line by line with its tone or whole at
// the end of a block, a failure said once; the status window's share; and the run the
// settings describe.

#include "sampler_support.h"

#include "acquisition/sinks.h"
#include "core/driver_protocol.h"
#include "core/settings.h"

#include "test_support.h"

#include <filesystem>

using namespace core;
using namespace acquisition;

namespace {

using testsupport::ReadFile;

// Runs a sampler over fake channels with the sinks a test picks and hands back the outcome. The
// sinks are added in the order of the list; the tests put the memo before the tone, which is built
// on that memo.
class SinksTest : public SamplerTest {
  protected:
    AcquisitionOutcome RunWith(const RunOptions& options, const std::vector<Sink*>& sinks) {
        // The main channel reads 2.25 and the auxiliary one -1, the values the status window's
        // test finds again.
        FakeChannels channels(clock, Constant(2.25, -1));
        AcquisitionOutcome out;
        Sampler sampler(clock, control, forms, options);
        for (Sink* s : sinks)
            sampler.Add(*s);
        sampler.RunTimed(channels, out);
        return out;
    }
    testsupport::ScratchDir dir{"ondivar-sinks"};
};

TEST_F(SinksTest, TheMemoTakesEachLiveLineAndTheToneConfirmsIt) {
    const std::string path = (dir.Path() / "MEMO.CSV").string();
    MemoSink memo(control, false, path);
    ToneSink tone(control, memo);
    RunOptions options = Options(3, 0.02);
    options.Aux = true;
    const AcquisitionOutcome out = RunWith(options, {&sink, &memo, &tone});
    ASSERT_EQ(out.Points, 3u);
    // The expected text is rebuilt from the points the recording sink saw in the same run, so the
    // test does not depend on the exact abscissas measured.
    std::string expected;
    for (const AcquiredPoint& p : sink.points)
        expected += MemoLine(p.X.Value(), p.P.Value(), p.A.Value());
    EXPECT_EQ(ReadFile(path), expected);
    // One tone of 200 for each line written; a failed memo gives 1000 instead, as the next test
    // shows.
    EXPECT_EQ(control.tones, (std::vector<int>{200, 200, 200}));
    EXPECT_FALSE(out.MemoFailure);
    EXPECT_TRUE(control.told.empty());
}

TEST_F(SinksTest, AMemoThatTakesNothingIsSaidOnceAtTheStartAndWarnedByOneTone) {
    // /dev/full is a Linux device that opens normally and refuses each write with a full-disk
    // error, so the failure comes from writing, not from opening.
    MemoSink memo(control, false, "/dev/full");
    ToneSink tone(control, memo);
    const AcquisitionOutcome out = RunWith(Options(4, 0.02), {&sink, &memo, &tone});
    EXPECT_EQ(out.Points, 4u) << "the run goes on without the memo";
    EXPECT_EQ(control.told,
              std::vector<std::string>{"/dev/full : disque plein, l'acquisition continue sans fichier-mémo"});
    // Four points but a single tone: the lines after the failure stay silent.
    EXPECT_EQ(control.tones, std::vector<int>{1000});
    // The outcome keeps the bare reason, without the words about the run going on.
    EXPECT_EQ(out.MemoFailure, std::optional<std::string>("/dev/full : disque plein"));
    EXPECT_TRUE(out.MemoFailureTold);
    EXPECT_TRUE(AcquisitionNotices(out).empty()) << "not said a second time";
}

TEST_F(SinksTest, ABlocksMemoIsWrittenOnceTheBlockIsInAndNeverForAnEmptyOne) {
    const std::string path = (dir.Path() / "MEMO.CSV").string();
    // With true the memo waits for End and writes the block whole; with false, as in the tests
    // above, it writes line by line.
    MemoSink memo(control, true, path);
    RunInfo info;
    memo.Begin(info);
    EXPECT_FALSE(std::filesystem::exists(path)) << "not made before the block is in";
    AcquiredPoint p;
    p.Kind = PointKind::Block;
    p.X = 0.5L;
    p.P = 2.25L;
    memo.Point(p);
    EXPECT_EQ(memo.LastLine(), MemoSink::Line::None);
    AcquisitionOutcome out;
    memo.End(info, 1, out);
    // The point's A was never set, so the line is made without an auxiliary value.
    EXPECT_EQ(ReadFile(path), MemoLine(0.5, 2.25, std::nullopt));
    EXPECT_FALSE(out.MemoFailure);

    // The first half's file has to go, or the last check would find it even though the empty block
    // wrote nothing.
    std::filesystem::remove(path);
    MemoSink empty(control, true, path);
    empty.Begin(info);
    empty.End(info, 0, out);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SinksTest, TheStatusWindowSeesEachMeasuredPointAndIsToldAfterEachLiveOne) {
    struct Counter final : AcquisitionObserver {
        // PointAcquired is const, so the count has to be mutable.
        mutable int told = 0;
        void PointAcquired() const override { ++told; }
    } counter;
    PointAverages current;
    StatusSink status(current, &counter);
    RunOptions options = Options(2, 0.02);
    options.Aux = true;
    RunWith(options, {&status});
    EXPECT_EQ(counter.told, 2);
    EXPECT_EQ(current.Main, 2.25L);
    EXPECT_EQ(current.Aux, -1.0L);

    // These points are handed to the sink directly, without a sampler. The held one moves Main
    // from 2.25 to 9 but leaves the count at 2.
    AcquiredPoint held;
    held.Kind = PointKind::Held;
    held.RawMain = 9;
    status.Point(held);
    status.Settled(held);
    EXPECT_EQ(current.Main, 9.0L);
    EXPECT_EQ(counter.told, 2) << "a point kept before the trigger is not told";
    AcquiredPoint fromBlock;
    fromBlock.Kind = PointKind::Block;
    fromBlock.RawMain = 5;
    status.Point(fromBlock);
    EXPECT_EQ(current.Main, 9.0L) << "a block's values do not reach the status window";
}

TEST(RunOptions, TheSettingsRunKeepsABlockWithinTheInterfaceAndItsPretriggerWithinHalf) {
    ResetSettings();
    Settings.SampleInterval = 0.25;
    Settings.TriggerEnabled = true;
    Settings.TriggerPretrigger = 9000;
    Settings.ProgressiveOutput = true;
    // A timed run keeps both numbers as given: 20000 points, with 9000 before the trigger, which
    // is under half of them.
    const RunOptions timed = OptionsFromSettings(AcquisitionKind::Timed, 20000);
    EXPECT_EQ(timed.Capacity, 20000u);
    EXPECT_EQ(timed.Interval, 0.25L);
    ASSERT_TRUE(timed.Trigger);
    EXPECT_EQ(timed.Trigger->Pretrigger, 9000u);
    EXPECT_TRUE(timed.ProgressiveOutput);
    // For a block the same settings are cut twice: the points to BlockMaxPoints, then the
    // pretrigger to half of that, not half of the 20000 asked for.
    const RunOptions block = OptionsFromSettings(AcquisitionKind::Block, 20000);
    EXPECT_EQ(block.Capacity, BlockMaxPoints);
    ASSERT_TRUE(block.Trigger);
    EXPECT_EQ(block.Trigger->Pretrigger, BlockMaxPoints / 2u);
    EXPECT_FALSE(block.ProgressiveOutput) << "a block steps no output";
    ResetSettings();
}

// The expected value is start + (end - start) * i / capacity, so the last point lands on end. From
// -5 to 5, point 1 of 4 gives -2.5, and a half goes away from zero: -3. A result outside the
// signed 16-bit range is held at its limit instead of wrapping, so 1e6 gives 32767.
TEST(ProgressiveOutputValue, RoundsToTheNearestAndStaysASignedWord) {
    struct Case {
        long double start, end;
        unsigned i, capacity;
        std::int16_t value;
    } cases[] = {
        {0, 1000, 1, 100, 10},   {0, 1000, 100, 100, 1000},
        {0, 1, 1, 2, 1}, // 0.5 rounds up
        {0, -1, 1, 2, -1},       {-5, 5, 1, 4, -3},
        {0, 1e6, 1, 1, 32767}, // -2.5 rounds away from zero
        {0, -1e6, 1, 1, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressiveOutputValue(c.start, c.end, c.i, c.capacity), c.value)
            << c.start << " to " << c.end << ", point " << c.i << " of " << c.capacity;
}

} // namespace
