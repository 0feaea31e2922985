// The clocks that time measurements, driven by a fake clock.
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class Timing : public ::testing::Test {
  protected:
    void TearDown() override { SetProgramClock(nullptr); }
};

TEST_F(Timing, ElapsedSecondsCountsFromMidnightAtFullResolutionAndPastMidnight) {
    FakeClock clock(5'000'000'000LL, 86399.5); // half a second before midnight
    SetProgramClock(&clock);
    EXPECT_DOUBLE_EQ(ElapsedSeconds(), 86399.5);
    clock.Advance(0.000'25);
    EXPECT_NEAR(ElapsedSeconds(), 86399.50025, 1e-9) << "resolution coarser than the clock's";
    clock.Advance(1.0);
    EXPECT_NEAR(ElapsedSeconds(), 86400.50025, 1e-9) << "went back at midnight";
    clock.Advance(86400.0);
    EXPECT_NEAR(ElapsedSeconds(), 172800.50025, 1e-6);
}

TEST_F(Timing, TimestampCountsAt1193182PerSecondAndWraps) {
    FakeClock clock(1'000'000'000LL);
    SetProgramClock(&clock);
    EXPECT_EQ(ReadTimestamp(), 1193182u);
    // Across the 32-bit wrap (about 3599.6 s) the difference stays one second.
    FakeClock late(3599LL * 1'000'000'000LL);
    SetProgramClock(&late);
    const std::uint32_t before = ReadTimestamp();
    late.Advance(1.0);
    const std::uint32_t after = ReadTimestamp();
    EXPECT_LT(after, before) << "did not wrap";
    EXPECT_NEAR(static_cast<double>(static_cast<std::uint32_t>(after - before)), 1193182.0, 1.0);
    late.Advance(1e-6);
    const std::uint32_t step = ReadTimestamp() - after; // one microsecond is 1.19 counts
    EXPECT_TRUE(step == 1u || step == 2u) << step;
}

} // namespace
