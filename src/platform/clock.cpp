/*
 * Gives the program its time through a replaceable Clock, with the Linux clocks behind the default
 * one. Readings and waits go through the clock held in the platform state, so installing another
 * one redirects them all. ElapsedSeconds reads the time of day once per clock and then adds
 * monotonic time, so a change of the system's date does not make it jump.
 */
#include "platform/clock.h"

#include "platform/platform_state.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace platform {

std::int64_t SystemClock::MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double SystemClock::SecondsSinceMidnight() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec * 1e-9;
}

void SystemClock::Sleep(std::int64_t nanoseconds) {
    if (nanoseconds <= 0) return;
    timespec ts{static_cast<time_t>(nanoseconds / 1000000000LL),
                static_cast<long>(nanoseconds % 1000000000LL)};
    // A signal interrupts nanosleep, which then leaves the remaining time in ts, so the loop
    // sleeps only for what is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

Clock& ProgramClock() {
    return *Platform().Time.Current;
}

void SetProgramClock(Clock* clock) {
    ClockState& time = Platform().Time;
    time.Current = clock ? clock : &time.System;
    // Forgets the origin, so the next ElapsedSeconds takes a new one even if the same clock is
    // installed again.
    time.OriginClock = nullptr;
    time.OriginMonotonic = 0;
    time.OriginMidnight = 0;
}

double ElapsedSeconds() {
    ClockState& time = Platform().Time;
    Clock& clock = *time.Current;
    if (time.OriginClock != &clock) {
        time.OriginClock = &clock;
        time.OriginMonotonic = clock.MonotonicNanoseconds();
        time.OriginMidnight = clock.SecondsSinceMidnight();
    }
    return time.OriginMidnight + (clock.MonotonicNanoseconds() - time.OriginMonotonic) * 1e-9;
}

std::uint32_t ReadTimestamp() {
    const std::int64_t ns = ProgramClock().MonotonicNanoseconds();
    // 1193182 counts per second; 128-bit product so the count stays exact.
    const auto counts = static_cast<unsigned __int128>(ns) * 1193182u / 1000000000u;
    return static_cast<std::uint32_t>(counts);
}

std::uint32_t TimestampOverhead() {
    static const std::uint32_t overhead = [] {
        std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
        for (int i = 0; i < 1000; ++i) {
            const std::uint32_t a = ReadTimestamp();
            const std::uint32_t b = ReadTimestamp();
            // Unsigned subtraction stays right when the count wraps between a and b.
            best = std::min(best, static_cast<std::uint32_t>(b - a));
        }
        return best;
    }();
    return overhead;
}

void SleepSeconds(double seconds) {
    if (seconds > 0) ProgramClock().Sleep(static_cast<std::int64_t>(seconds * 1e9));
}

} // namespace platform
