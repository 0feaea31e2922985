#pragma once
// A block acquired through the program's driver link from a real ondivar-pilote: the
// calls the program makes, without the window around them.
#include "core/driver_protocol.h"
#include "platform/driver.h"

#include "test_support.h"

#include <vector>

struct BlockResult {
    bool Armed = false;
    unsigned Points = 0;
    bool Overrun = false;
    double IntervalSeconds = 0;
    std::vector<std::uint16_t> Values; // point by point, the inputs of a point together
};

// One or two inputs (second -1: one), no trigger; waits up to `seconds` for the block.
inline BlockResult AcquireBlockThroughTheLink(std::uint32_t microseconds, std::uint16_t count, int first,
                                              int second, double seconds = 10) {
    BlockResult r;
    auto set = [](std::uint16_t f, std::uint16_t bx, std::uint16_t cx) {
        const auto out = platform::CallDriver(250, {f, bx, cx});
        return out && out->BX == 1;
    };
    if (!set(core::BlockSetInterval, static_cast<std::uint16_t>(microseconds & 0xFFFF),
             static_cast<std::uint16_t>(microseconds >> 16)) ||
        !set(core::BlockSetCount, count, 0) ||
        !set(core::BlockSetChannels, static_cast<std::uint16_t>(first),
             static_cast<std::uint16_t>(second + 1)) ||
        !set(core::BlockSetTrigger, 0, 0) || !set(core::BlockSetPretrigger, 0, 0))
        return r;
    std::uint16_t words[4];
    for (std::uint16_t k = 0; k < 4; ++k)
        words[k] =
            platform::CallDriver(250, {core::BlockActualInterval, 0, k}).value_or(core::DriverRegisters{}).BX;
    const double numerator = words[0] + 65536.0 * words[1] + 4294967296.0 * words[3];
    r.IntervalSeconds = words[2] ? numerator / words[2] * 1e-9 : 0;
    r.Armed = set(core::BlockArm, 0, 0);
    if (!r.Armed) return r;
    std::uint16_t poll = 0;
    testsupport::Eventually(
        [&] {
            poll = platform::CallDriver(250, {core::BlockPoll, 0, 0}).value_or(core::DriverRegisters{}).BX;
            return (poll & ~core::BlockOverrun) >= count;
        },
        seconds, 0.005);
    r.Points = poll & ~core::BlockOverrun;
    r.Overrun = (poll & core::BlockOverrun) != 0;
    const std::vector<core::DriverRegisters> calls(static_cast<std::size_t>(r.Points) * (second >= 0 ? 2 : 1),
                                                   core::DriverRegisters{core::BlockReadValue, 0, 0});
    std::vector<core::DriverRegisters> answers;
    if (platform::CallDriverPipelined(250, calls, answers))
        for (const auto& a : answers)
            r.Values.push_back(a.BX);
    platform::CallDriver(250, {core::BlockStop, 0, 0});
    return r;
}
