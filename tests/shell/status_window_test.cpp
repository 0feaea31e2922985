#include "shell/status_window.h"

#include "core/settings.h"
#include "dos/clock.h"
#include "dos/driver.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A clock that moves on every reading, as a slow driver makes time pass.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::int64_t step) : m_step(step) {}
    std::int64_t MonotonicNanoseconds() override { return m_now += m_step; }
    double SecondsSinceMidnight() override { return 1000.0; }
    void Sleep(std::int64_t ns) override { m_now += ns; }

private:
    std::int64_t m_step;
    std::int64_t m_now = 0;
};

class StatusWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        UseHeadlessBackend();
        CompileChannelExpressions();
        std::ofstream script(dir.File("banc.txt"));
        // Input 0 gives 0, 1, 2, ... so the average tells how many readings were made.
        script << "entrée 0 suite";
        for (int v = 0; v <= 400; ++v) script << ' ' << v;
        script << "\nentrée 1 constante 7\n";
        script.close();
        driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
                                                    {"--banc", "script:" + dir.File("banc.txt")});
        ASSERT_TRUE(driver);
        ASSERT_TRUE(DriverPresent(250));
    }
    void TearDown() override {
        SetProgramClock(nullptr);
        CloseDriverLinks();
        ResetSettings();
    }
    pilote::PrivateDriverDirectory dir;
    std::unique_ptr<pilote::DriverProcess> driver;
};

TEST_F(StatusWindowTest, FastDriverStopsAfter101SamplesAndShrunkWindowReadsNothing) {
    FakeClock still;
    SetProgramClock(&still);
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    EXPECT_EQ(LastStatusReading().Samples, 101);
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 50.0); // 0 .. 100

    ShrinkWindow(w);
    EXPECT_EQ(RefreshStatus(w), 1);
    RestoreWindow(w);
    ASSERT_EQ(RefreshStatus(w), 1);
    // Had the shrunk refresh read anything, these would not be readings 101 .. 201.
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 151.0);
}

TEST_F(StatusWindowTest, SlowDriverStopsAtTheFirstSampleAfterHalfASecond) {
    SteppingClock slow(20'000'000); // 20 ms pass between two readings of the clock
    SetProgramClock(&slow);
    Settings.AuxEnabled = true;
    Settings.AuxChannelFunction = 1;
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    // t0, then one clock reading per sample: the 26th sample ends 0.52 s after t0.
    EXPECT_EQ(LastStatusReading().Samples, 26);
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 12.5); // 0 .. 25
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().AuxAverage), 7.0);
}

} // namespace
