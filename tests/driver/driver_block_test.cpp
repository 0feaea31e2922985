// Block acquisition on the driver's side, without sockets: the buffer's trigger and
// pre-trigger ring, and the simulated bench's blocks at their exact sample times.
#include "core/driver_protocol.h"
#include "driver/block_capture.h"
#include "driver/dispatch.h"
#include "driver/simulated_bench.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

using namespace core;

namespace {

using pilote::Registers;

// The values of two inputs the buffer gives back, in order, once the pushes are done.
std::vector<std::uint16_t> Drain(pilote::BlockBuffer& buffer) {
    std::vector<std::uint16_t> values;
    const unsigned n = 2u * buffer.Captured();
    for (unsigned i = 0; i < n; ++i)
        values.push_back(buffer.ReadNext());
    return values;
}

TEST(BlockBuffer, TriggerPretriggerRingAndSecondInput) {
    struct Case {
        const char* what;
        std::uint16_t mode, level, pretrigger, count;
        std::vector<std::uint16_t> pushed; // one input: a; the second input reads 1000 - a
        std::vector<std::uint16_t> kept;   // first input's values of the block
    };
    const Case cases[] = {
        {"no trigger: the first samples", BlockTriggerOff, 0, 0, 3, {5, 6, 7, 8}, {5, 6, 7}},
        {"rising at 10", BlockTriggerRising, 10, 0, 3, {12, 4, 9, 10, 11, 12}, {10, 11, 12}},
        {"starting above the level is no crossing",
         BlockTriggerRising,
         10,
         0,
         2,
         {10, 11, 9, 10, 11},
         {10, 11}},
        {"falling at 5", BlockTriggerFalling, 5, 0, 2, {4, 6, 5, 4}, {5, 4}},
        {"two points kept before, from a ring that went round",
         BlockTriggerRising,
         10,
         2,
         4,
         {1, 2, 3, 4, 10, 11, 12},
         {3, 4, 10, 11}},
        {"a crossing before the ring is full does not count",
         BlockTriggerRising,
         10,
         3,
         4,
         {1, 10, 1, 2, 11, 12, 13},
         {10, 1, 2, 11}},
        {"on the second input (falling there when the first rises)",
         static_cast<std::uint16_t>(BlockTriggerFalling | BlockTriggerOnSecond),
         990,
         0,
         2,
         {5, 9, 10, 11},
         {10, 11}},
    };
    for (const auto& c : cases) {
        pilote::BlockSettings s;
        s.count = c.count;
        s.first = 0;
        s.second = 1;
        s.triggerMode = c.mode;
        s.triggerLevel = c.level;
        s.pretrigger = c.pretrigger;
        pilote::BlockBuffer buffer;
        buffer.Start(s);
        for (std::uint16_t a : c.pushed)
            buffer.Push(a, static_cast<std::uint16_t>(1000 - a));
        EXPECT_FALSE(buffer.Running()) << c.what << ": full";
        const auto values = Drain(buffer);
        ASSERT_EQ(values.size(), c.kept.size() * 2) << c.what;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(values[2 * i], c.kept[i]) << c.what << ", point " << i;
            EXPECT_EQ(values[2 * i + 1], 1000 - c.kept[i]) << c.what << ", second input of point " << i;
        }
    }
}

TEST(BlockBuffer, WaitingShowsNothingAndAnOverrunIsKept) {
    pilote::BlockSettings s;
    s.count = 5;
    s.triggerMode = BlockTriggerRising;
    s.triggerLevel = 100;
    s.pretrigger = 2;
    pilote::BlockBuffer buffer;
    buffer.Start(s);
    for (std::uint16_t a : {1, 2, 3, 4})
        buffer.Push(a, 0);
    EXPECT_EQ(buffer.Captured(), 0u) << "nothing to read while the trigger is awaited";
    // A sample lost while waiting: the ring starts again, so 4 is not kept before 100.
    buffer.Overrun();
    EXPECT_FALSE(buffer.Overran());
    buffer.Push(100, 0);
    EXPECT_EQ(buffer.Captured(), 0u) << "the ring holds one point of the two asked";
    for (std::uint16_t a : {7, 8, 9})
        buffer.Push(a, 0);
    buffer.Push(100, 0);
    EXPECT_EQ(buffer.Captured(), 3u) << "the two points before and the trigger point";
    EXPECT_EQ(buffer.ReadNext(), 8);
    EXPECT_EQ(buffer.ReadNext(), 9);
    EXPECT_EQ(buffer.ReadNext(), 100);
    buffer.Overrun();
    EXPECT_TRUE(buffer.Overran()) << "after the trigger a lost sample is a hole in the block";
    EXPECT_TRUE(buffer.Running());
}

// A bench too slow for its interval: the slots that went by are filled with the value
// taken, so the later samples keep their times, and the overrun is noted.
TEST(TimedSampler, SlotsMissedAreFilledAndCountedAsOverrun) {
    std::vector<int> copies;
    std::atomic<int> overruns{0};
    std::mutex m;
    pilote::TimedSampler sampler;
    sampler.Start(
        0.001,
        [&](int n) {
            std::lock_guard lock(m);
            copies.push_back(n);
            // The first call takes many slots' time.
            if (copies.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return copies.size() < 4;
        },
        [&] { ++overruns; });
    testsupport::Eventually(
        [&] {
            std::lock_guard lock(m);
            return copies.size() >= 4;
        },
        2.0, 0.002);
    sampler.Stop();
    std::lock_guard lock(m);
    ASSERT_EQ(copies.size(), 4u);
    // The first call is 1 unless the thread itself woke late (a loaded machine): that
    // is a filled slot too, not a fault.
    EXPECT_GE(copies[0], 1);
    EXPECT_GE(copies[1], 15) << "the slots of the slow call";
    EXPECT_GE(overruns.load(), 1);
}

// The simulated bench behind the function table on a clock the test moves: the block's
// values are the inputs at arm time + j x interval, and the count follows the clock.
// After a refused interval the program asks the shortest one: the driver finds where
// its device starts taking them.
TEST(BlockShortestInterval, TheDriverNamesTheShortestIntervalItsDeviceTakes) {
    struct Bench final : pilote::Backend {
        explicit Bench(double shortest) : shortest(shortest) {}
        pilote::Capabilities Describe() const override { return {8, 2, false, false}; }
        std::string Name() const override { return "banc lent"; }
        std::uint16_t ReadInput(int, bool) override { return 0; }
        void WriteOutput(int, std::int16_t) override {}
        double MinimumTimedInterval() const override { return shortest; }
        double shortest;
    };
    for (const auto& [seconds, expected] :
         {std::pair{50e-6, 50}, std::pair{200e-6, 200}, std::pair{1e-3, 1000}, std::pair{0.1, 65535}}) {
        Bench bench(seconds);
        pilote::Dispatcher table(bench);
        EXPECT_EQ(table.Call({BlockSetInterval, static_cast<std::uint16_t>(expected - 1), 0}).BX, 0)
            << expected;
        const Registers out = table.Call({BlockShortestInterval, 0, 0});
        EXPECT_EQ(out.AX, BlockShortestInterval);
        EXPECT_EQ(out.CX, 0);
        EXPECT_EQ(out.BX, expected) << seconds;
    }
    pilote::SimulatedBench simulated(1, [] { return 0.0; });
    pilote::Dispatcher table(simulated);
    EXPECT_EQ(table.Call({BlockShortestInterval, 0, 0}).BX, 10);
}

TEST(SimulatedBlock, ExactSampleTimesToneAndRcStepThroughTheFunctionTable) {
    double now = 3.0;
    pilote::SimulatedBench bench(1, [&] { return now; });
    pilote::SimulatedBench reference(1, [] { return 0.0; });
    pilote::Dispatcher table(bench);
    auto call = [&](std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) {
        const Registers out = table.Call({ax, bx, cx});
        EXPECT_EQ(out.AX, ax);
        EXPECT_EQ(out.CX, cx);
        return out.BX;
    };
    EXPECT_EQ(call(BlockCapabilities, 0, 0), BlockCanAcquire | BlockCanTwoChannels | BlockCanTrigger);
    EXPECT_EQ(call(BlockSetInterval, 9, 0), 0) << "below 10 µs";
    EXPECT_EQ(call(BlockSetCount, 10922, 0), 0);
    EXPECT_EQ(call(BlockSetChannels, 16, 0), 0) << "no input 16";
    EXPECT_EQ(call(BlockSetInterval, 25, 0), 1);
    EXPECT_EQ(call(BlockSetCount, 1000, 0), 1);
    EXPECT_EQ(call(BlockSetChannels, 6, 8), 1); // inputs 6 (tone) and 7 (RC step)
    EXPECT_EQ(call(BlockSetTrigger, 0, BlockTriggerOff), 1);
    EXPECT_EQ(call(BlockSetPretrigger, 0, 0), 1);
    EXPECT_EQ(call(BlockActualInterval, 0, 0), 25000);
    EXPECT_EQ(call(BlockActualInterval, 0, 2), 1);
    EXPECT_EQ(call(BlockArm, 0, 0), 1);
    now += 0.010;
    // Samples at 0, 25, ..., 10 000 µs after the arm (the last one may round either way).
    const unsigned early = call(BlockPoll, 0, 0);
    EXPECT_GE(early, 400u);
    EXPECT_LE(early, 401u);
    now += 1.0;
    EXPECT_EQ(call(BlockPoll, 0, 0), 1000u);
    std::vector<double> tone;
    for (int j = 0; j < 1000; ++j) {
        const double t = 3.0 + 25e-6 * j;
        EXPECT_EQ(call(BlockReadValue, 0, 0), pilote::VoltsToCode(reference.InputVolts(6, t), false)) << j;
        EXPECT_EQ(call(BlockReadValue, 0, 0), pilote::VoltsToCode(reference.InputVolts(7, t), false)) << j;
    }
    // The tone is 440 Hz around 5 V; the RC step charges with 1 ms.
    EXPECT_NEAR(reference.InputVolts(6, 1.0 / 1760), 9.0, 1e-9);
    const double start = reference.InputVolts(7, 0.0);
    EXPECT_NEAR(reference.InputVolts(7, 0.001), 5.0 - (5.0 - start) / std::numbers::e, 1e-9);
    EXPECT_NEAR(reference.InputVolts(7, 0.011), (5.0 - start) / std::numbers::e, 1e-3);
    EXPECT_EQ(call(BlockStop, 0, 0), 1);
}

} // namespace
