// A driver that takes 2 s to answer does not freeze the window: while the call waits, the
// run keeps answering the window's events at least every 200 ms, in a timed run and in a
// block alike, and the stop key pressed meanwhile ends the run at once rather than
// after the answer.

#include "sampler_support.h"

#include "core/driver_protocol.h"
#include "platform/clock.h"
#include "platform/driver.h"

#include "fake_driver.h"
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

using testsupport::FakeDriver;

constexpr std::int64_t Millisecond = 1'000'000;

// The window's side on the program's own clock: the time of every turn it was given,
// and a stop key pressed once the clock passes `keyAt`.
class TimedControl final : public RunControl {
  public:
    explicit TimedControl(Clock& clock) : m_clock(clock) {}
    bool Idle() override {
        turns.push_back(m_clock.MonotonicNanoseconds());
        return KeyWaiting();
    }
    bool KeyWaiting() override { return keyAt && m_clock.MonotonicNanoseconds() >= *keyAt; }
    void Tell(const std::string&) override {}
    void ShowWaiting(const std::string&) override {}
    void CloseWaiting() override {}
    void Tone(int, int) override {}
    std::optional<std::int64_t> keyAt;
    std::vector<std::int64_t> turns;

  private:
    Clock& m_clock;
};

// A capable block driver, or a plain one for timed readings, whose first answer to a
// reading comes 2 s late; every other answer comes at once.
DriverRegisters Answer(const DriverRegisters& in, std::atomic<bool>& slowDone) {
    DriverRegisters out{in.AX, 1, in.CX};
    if (in.AX == BlockCapabilities) out.BX = BlockCanAcquire | BlockCanTwoChannels;
    if (in.AX == BlockActualInterval) out.BX = 0;
    if (in.AX == BlockPoll) out.BX = 4;
    const bool reading = in.AX == BlockReadValue || in.AX < BlockCapabilities;
    if (reading) out.BX = 500;
    if (reading && !slowDone.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return out;
}

class DriverWait : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseDriverLinks();
        SetDriverLostHandler([](int) {});
        SetDriverTimeout(3);
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler(nullptr);
        SetDriverTimeout(1);
    }
    testsupport::ScratchDir dir{"ondivar-wait"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
    SystemClock clock;
};

TEST_F(DriverWait, ASlowAnswerLeavesTheWindowAnsweredAndTheStopKeyEndsTheRunAtOnce) {
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "block" : "timed");
        CloseDriverLinks();
        std::atomic<bool> slowDone{false};
        FakeDriver driver{250, [&slowDone](const DriverRegisters& in) { return Answer(in, slowDone); },
                          FakeDriver::CurrentGreeting()};
        ASSERT_TRUE(driver.Ok());
        TimedControl control(clock);
        RecordingSink sink;
        expression::ChannelForms forms;
        RunOptions options;
        options.Capacity = 4;
        options.Interval = block ? 1e-4 : 0.05;
        Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        AcquisitionOutcome out;
        // The key comes 1 s into the 2 s wait.
        const std::int64_t start = clock.MonotonicNanoseconds();
        control.keyAt = start + 1000 * Millisecond;
        if (block) {
            DriverBlock source({250, 0, 0}, {250, 1, 0});
            sampler.RunBlock(source, out);
        } else {
            DriverChannels channels({250, 0, 0}, {250, 1, 0});
            sampler.RunTimed(channels, out);
        }
        const std::int64_t end = clock.MonotonicNanoseconds();

        EXPECT_TRUE(slowDone) << "the slow answer was awaited";
        EXPECT_TRUE(out.StoppedByKey);
        EXPECT_FALSE(out.DriverLost);
        // The slow answer comes 1 s after the key: a run that waited for it ends a second
        // after the key, one stopped by the key long before.
        EXPECT_LT(end - *control.keyAt, 600 * Millisecond) << "the key did not end the wait";
        // The window had its turns all through the wait (every 100 ms by the link's
        // slices; a frozen window has none for 2 s). The bound leaves a loaded machine
        // three times the slices' goal of 200 ms, so that it tells a frozen window from a
        // slow one and never a machine's load.
        const auto during = std::count_if(control.turns.begin(), control.turns.end(), [&](std::int64_t t) {
            return t > start + 100 * Millisecond && t < *control.keyAt;
        });
        EXPECT_GE(during, 3) << "the window was not answered while the driver was awaited";
        std::vector<std::int64_t> times{start};
        times.insert(times.end(), control.turns.begin(), control.turns.end());
        times.push_back(end);
        std::int64_t longest = 0;
        for (std::size_t k = 1; k < times.size(); ++k)
            longest = std::max(longest, times[k] - times[k - 1]);
        EXPECT_LE(longest, 600 * Millisecond) << "the window froze for " << longest / Millisecond << " ms";
    }
}

} // namespace
