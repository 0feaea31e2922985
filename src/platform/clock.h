#pragma once
// The program's one clock. Everything that measures or waits goes through it, so
// tests replace it with a FakeClock and drive time by hand.

#include <cstdint>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic time in nanoseconds from an arbitrary origin.
    virtual std::int64_t MonotonicNanoseconds() = 0;
    // Wall-clock seconds since local midnight, read once at the first ElapsedSeconds.
    virtual double SecondsSinceMidnight() = 0;
    // Waits (or, for a fake clock, advances) by that many nanoseconds.
    virtual void Sleep(std::int64_t nanoseconds) = 0;
};

class SystemClock final : public Clock {
  public:
    std::int64_t MonotonicNanoseconds() override;
    double SecondsSinceMidnight() override;
    void Sleep(std::int64_t nanoseconds) override;
};

// A clock that moves only when told (Sleep advances it too).
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::int64_t start = 0, double midnightOffset = 36000.0)
        : m_now(start), m_midnight(midnightOffset) {}
    std::int64_t MonotonicNanoseconds() override { return m_now; }
    double SecondsSinceMidnight() override { return m_midnight; }
    void Sleep(std::int64_t nanoseconds) override { m_now += nanoseconds > 0 ? nanoseconds : 0; }
    void Advance(double seconds) { m_now += static_cast<std::int64_t>(seconds * 1e9); }

  private:
    std::int64_t m_now;
    double m_midnight;
};

// The clock in use; a SystemClock unless a test installed another (nullptr restores it).
Clock& ProgramClock();
void SetProgramClock(Clock* clock);

// Seconds since midnight of the first call, continuing past midnight, at the
// monotonic clock's full resolution.
double ElapsedSeconds();
// The monotonic clock in units of 1/1193182 s, as a wrapping 32-bit count.
std::uint32_t ReadTimestamp();
// Smallest difference of back-to-back ReadTimestamp calls over 1000 pairs (measured once).
std::uint32_t TimestampOverhead();
// Sleeps through the program clock.
void SleepSeconds(double seconds);

} // namespace platform
