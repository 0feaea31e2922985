#include "acquisition/trigger.h"

#include "core/settings.h"
#include "expression/expression.h"

#include <algorithm>

using namespace core;
using namespace expression;

namespace acquisition {

std::optional<TriggerSpec> SettingsTrigger(unsigned capacity) {
    if (!Settings.TriggerEnabled) return std::nullopt;
    TriggerSpec t;
    t.OnAux = Settings.TriggerChannel == 'A';
    t.Level = Settings.TriggerLevel.Value();
    t.Falling = Settings.TriggerFalling;
    t.Asked = Settings.TriggerPretrigger;
    t.Pretrigger = std::min<unsigned>(t.Asked, capacity / 2);
    return t;
}

bool TriggerCrossed(const TriggerSpec& trigger, long double previous, long double current) {
    if (trigger.Falling) return previous > trigger.Level && current <= trigger.Level;
    return previous < trigger.Level && current >= trigger.Level;
}

Expected<RawTrigger> RawTriggerLevel(const CompiledExpression& form, const TriggerSpec& trigger,
                                     bool signedReadings) {
    const auto value = [&](long code) {
        return EvaluateExpression(form, static_cast<long double>(signedReadings ? code - 32768 : code));
    };
    const long double low = value(0), high = value(65535);
    const bool increasing = high >= low;
    const long double level = trigger.Level;
    if (!(std::min(low, high) <= level && level <= std::max(low, high))) {
        return Unexpected("Niveau de déclenchement hors de ce que la voie peut donner.");
    }
    // The first code for which `above` holds, `above` going from false to true.
    const auto first = [](auto above) {
        long lo = 0, hi = 65536;
        while (lo < hi) {
            const long mid = (lo + hi) / 2;
            if (above(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // Rising on the calibrated value: the driver sees previous < code <= current on the
    // codes when the calibration increases, previous > code >= current when it falls.
    RawTrigger raw;
    long code;
    if (increasing && !trigger.Falling) { // calibrated >= level from `code` on
        code = first([&](long c) { return value(c) >= level; });
        raw.Falling = false;
    } else if (increasing) { // calibrated <= level up to `code`
        code = first([&](long c) { return value(c) > level; }) - 1;
        raw.Falling = true;
    } else if (!trigger.Falling) { // decreasing: calibrated >= level up to `code`
        code = first([&](long c) { return value(c) < level; }) - 1;
        raw.Falling = true;
    } else { // decreasing: calibrated <= level from `code` on
        code = first([&](long c) { return value(c) <= level; });
        raw.Falling = false;
    }
    raw.Code = static_cast<std::uint16_t>(std::clamp(code, 0L, 65535L));
    return raw;
}

} // namespace acquisition
