#pragma once
// The trigger of the acquisitions: a channel's calibrated value crossing a level,
// rising or falling. The timed acquisition tests the calibrated points itself; a block
// acquisition hands the driver the raw code at which the calibrated value crosses the
// level, and the direction that crossing has on the raw codes.

#include "core/expected.h"

#include <cstdint>
#include <optional>

namespace expression {
struct CompiledExpression;
}

namespace acquisition {

struct TriggerSpec {
    bool OnAux = false;
    long double Level = 0;
    bool Falling = false;
    unsigned Pretrigger = 0; // points kept before the trigger point
    unsigned Asked = 0;      // what the settings asked for, Pretrigger being at most half the points
};

// The trigger the settings ask for, with its pre-trigger points kept within half of
// `capacity`; empty when the trigger is off.
std::optional<TriggerSpec> SettingsTrigger(unsigned capacity);

// Whether going from `previous` to `current` (calibrated) crosses the level: rising,
// previous < level <= current; falling, previous > level >= current.
bool TriggerCrossed(const TriggerSpec& trigger, long double previous, long double current);

// The raw code (0 to 65535 on the wire) and the direction on the codes that stand for
// the calibrated crossing, the calibration `form` being monotonic over the codes;
// `signedReadings` when the program reads code - 32768 (offset 100).
struct RawTrigger {
    std::uint16_t Code = 0;
    bool Falling = false;
};
// The French reason instead when the level lies outside what the channel can give.
core::Expected<RawTrigger> RawTriggerLevel(const expression::CompiledExpression& form,
                                           const TriggerSpec& trigger, bool signedReadings);

inline constexpr const char* TriggerWaitingText = "En attente du déclenchement… (une touche annule)";

} // namespace acquisition
