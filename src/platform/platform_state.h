#pragma once
// Everything the platform layer keeps between calls, in one object reached through
// Platform(): the program clock, the driver links, the launch settings and hooks, the
// printer's wait hooks and the shared printer channel. The modules' functions read and
// write their part; tests change it through those functions or through the fields.

#include "core/bounded_string.h"
#include "core/unique_fd.h"
#include "platform/clock.h"
#include "platform/launch.h"
#include "platform/printer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ClockState {
    SystemClock System;
    Clock* Current = &System; // never null: SetProgramClock(nullptr) puts System back
    // Where ElapsedSeconds counts from: taken from Current at its first reading.
    Clock* OriginClock = nullptr;
    std::int64_t OriginMonotonic = 0;
    double OriginMidnight = 0;
};

// One interrupt's connection to its driver.
struct DriverConnection {
    core::UniqueFd Fd;
    bool Greeted = false;
    unsigned char Greeting[8]{};
    std::size_t GreetingBytes = 0;
    std::chrono::steady_clock::time_point ConnectedAt{};
    bool Attempted = false;
    std::int64_t LastAttempt = 0; // program clock, nanoseconds
    bool LostReported = false;
    std::uint64_t Losses = 0;
    std::uint64_t Resynchronisations = 0; // calls sent again after an answer out of step
    std::uint64_t ReadingsLost = 0;       // calls still out of step on the new connection
    std::string LastRefusal;
};

struct DriverState {
    std::map<int, DriverConnection> Links;
    std::function<void(int)> LostHandler; // empty: a line on standard error
    std::uint64_t LossCount = 0;
    double Timeout = 1.0;
    double LiveWait = 0.0;    // 0: calls wait Timeout
    int AcquisitionWaits = 0; // DriverAcquisitionWait objects alive
    double ReconnectInterval = 1.0;
    // Called while a call waits for its answer (see SetDriverWaitHook); a call waiting
    // now, so that what the hook runs cannot start another on the link.
    std::function<bool()> WaitHook;
    bool Waiting = false;
    int CallerTells = 0; // DriverLossToldByCaller objects alive
};

struct LaunchState {
    // Written on standard output, without a line end, before every child starts.
    core::String79 SwapMessage{SwapMessageInitial};
    // Extra environment strings ("NAME=value"). Absent at start. When present, look-ups
    // read it instead of the process environment, and a launch with useTable gives the
    // child exactly these strings as its environment.
    std::optional<std::vector<std::string>> EnvironmentTable;
    std::function<void()> BeforeLaunch;
    std::function<void()> AfterLaunch;
};

struct PrinterState {
    PrinterWaitHooks WaitHooks;
    double StallLimit = PrinterStallSeconds;
    // Bound to port 0 at start; the value listing and the dot-matrix dump write to it.
    PrinterChannel Shared;
};

struct PlatformState {
    PlatformState() = default;
    PlatformState(const PlatformState&) = delete; // Time.Current may point into it
    PlatformState& operator=(const PlatformState&) = delete;

    ClockState Time;
    DriverState Driver;
    LaunchState Launch;
    PrinterState Printer;
};

// The platform layer's state, made at its first use.
PlatformState& Platform();

} // namespace platform
