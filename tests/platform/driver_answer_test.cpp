// The link trusts an answer only when it belongs to its call, counts its losses per
// interrupt, and waits briefly while the screen is live.

#include "driver_directory.h"

#include "platform/clock.h"
#include "platform/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace core;
using namespace platform;

namespace {

class DriverAnswer : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramClock(&clock);
        SetDriverTimeout(1.0);
        SetDriverReconnectInterval(1.0);
        SetDriverLostHandler([this](int interrupt) { lost.push_back(interrupt); });
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverLostHandler({});
        SetDriverLiveWait(0);
        SetProgramClock(nullptr);
    }
    TempDriverDirectory dir;
    FakeClock clock;
    std::vector<int> lost;
};

TEST_F(DriverAnswer, AnAnswerThatIsNotItsCallsIsALossAndTheLinkStartsAfresh) {
    enum class Fault { WrongAX, WrongCX, StrayAnswer };
    struct Case {
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {"AX changed", Fault::WrongAX},
        {"CX changed", Fault::WrongCX},
        {"an extra answer before the call", Fault::StrayAnswer},
    };
    for (const auto& c : cases) {
        CloseDriverLinks();
        lost.clear();
        std::atomic<int> calls{0};
        std::atomic<bool> spoil{false};
        // BX counts the calls, so a shifted answer shows as the previous call's number.
        FakeDriver driver(250, [&](const DriverRegisters& in) {
            DriverRegisters out{in.AX, static_cast<std::uint16_t>(++calls), in.CX};
            if (spoil.exchange(false)) {
                if (c.fault == Fault::WrongAX) ++out.AX;
                if (c.fault == Fault::WrongCX) ++out.CX;
            }
            return out;
        });
        ASSERT_TRUE(DriverPresent(250)) << c.what;
        if (c.fault == Fault::StrayAnswer)
            driver.RepeatNextAnswer();
        else
            spoil = true;
        const core::Expected<long double> first = ReadChannel({});
        if (c.fault == Fault::StrayAnswer) {
            EXPECT_EQ(first.value_or(-1), 1) << c.what << ": the answer itself is sound";
            // The stray copy is in the socket.
            ASSERT_TRUE(testsupport::Eventually([&] {
                return driver.AnswersSent() == driver.Calls().size() + 1;
            })) << c.what;
            EXPECT_FALSE(ReadChannel({})) << c.what << ": the stray copy is not taken for an answer";
        } else {
            EXPECT_FALSE(first) << c.what;
        }
        EXPECT_EQ(DriverLossCount(250), 1u) << c.what;
        EXPECT_EQ(lost, std::vector<int>{250}) << c.what;

        clock.Advance(1.1);
        const long double fresh = ReadChannel({}).value_or(-1);
        EXPECT_EQ(fresh, calls.load()) << c.what << ": after reconnecting, the answer to the latest call";
        EXPECT_EQ(DriverLossCount(250), 1u) << c.what;
    }
}

TEST_F(DriverAnswer, LossesAreCountedPerInterrupt) {
    FakeDriver driver(251, [](const DriverRegisters& in) { return DriverRegisters{in.AX, 777, in.CX}; });
    const auto total = DriverLossCount();
    WriteOutput(250, 0, 5); // nobody on 250
    WriteOutput(250, 0, 6);
    EXPECT_EQ(DriverLossCount(250), 2u);
    EXPECT_EQ(DriverLossCount(251), 0u);
    EXPECT_EQ(DriverLossCount(), total + 2);
    EXPECT_EQ(ReadChannel({251, 0, 0}).value_or(-1), 777);
    EXPECT_EQ(DriverLossCount(251), 0u);
    EXPECT_EQ(lost, std::vector<int>{250});
}

TEST_F(DriverAnswer, TheLiveScreenWaitsBrieflyAnAcquisitionWaitsLonger) {
    // Answers 300 ms late: too late for the live screen, in time for an acquisition.
    FakeDriver slow(250, [](const DriverRegisters& in) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return DriverRegisters{in.AX, 4242, in.CX};
    });
    SetDriverLiveWait(LiveDriverWait);
    ASSERT_TRUE(DriverPresent(250));
    EXPECT_FALSE(ReadChannel({})) << "the live screen does not wait 300 ms";
    EXPECT_EQ(DriverLossCount(250), 1u);

    // The late answer is in the socket, to be left there by the next call.
    ASSERT_TRUE(testsupport::Eventually([&] { return slow.AnswersSent() == slow.Calls().size(); }));
    clock.Advance(1.1);
    ASSERT_TRUE(DriverPresent(250));
    {
        const DriverAcquisitionWait acquiring;
        EXPECT_EQ(ReadChannel({}).value_or(-1), 4242) << "an acquisition waits for its reading";
    }
    EXPECT_EQ(DriverLossCount(250), 1u);
    EXPECT_FALSE(ReadChannel({})) << "live again once the acquisition ended";
}

} // namespace
