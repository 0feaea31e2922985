#include "driver/backend.h"

#include "driver/firmata_bench.h"
#include "driver/iio_bench.h"
#include "driver/script_bench.h"
#include "driver/simulated_bench.h"
#include "driver/sound_bench.h"
#ifdef ONDIVAR_HAVE_SIGROK
#include "driver/sigrok/sigrok_bench.h"
#endif

#include "core/driver_protocol.h"

#include <cmath>

using namespace core;

namespace pilote {

namespace {
#ifndef ONDIVAR_HAVE_SIGROK
MadeBackend MakeSigrokBench(const std::string&, const BackendOptions&) {
    return core::Unexpected("ondivar-pilote a été construit sans libsigrok (paquet libsigrokcxx-dev)");
}
#endif
} // namespace

const std::vector<BackendEntry>& Backends() {
    static const std::vector<BackendEntry> table = {
        {"simulé", false, MakeSimulatedBench}, {"simule", false, MakeSimulatedBench},
        {"script", true, MakeScriptBench},     {"iio", true, MakeIioBench},
        {"firmata", true, MakeFirmataBench},   {"sigrok", true, MakeSigrokBench},
        {"son", false, MakeSoundBench},
    };
    return table;
}

MadeBackend MakeBackend(const std::string& spec, const BackendOptions& options) {
    const auto colon = spec.find(':');
    const std::string name = spec.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : spec.substr(colon + 1);
    for (const auto& entry : Backends()) {
        if (name != entry.name) continue;
        if (entry.takesArgument && colon == std::string::npos) {
            return core::Unexpected("le banc « " + name + " » demande un argument (" + name + ":…)");
        }
        if (!entry.takesArgument && colon != std::string::npos) {
            return core::Unexpected("le banc « " + name + " » ne prend pas d'argument");
        }
        return entry.make(argument, options);
    }
    return core::Unexpected("banc inconnu : « " + spec + " »");
}

std::uint16_t Backend::BlockFeatures() const {
    return BlockCanAcquire | BlockCanTwoChannels | BlockCanTrigger;
}

SampleInterval Backend::BlockInterval(std::uint32_t microseconds) const {
    if (microseconds < MinimumTimedInterval() * 1e6 - 0.5) return {0, 1};
    return {static_cast<std::uint64_t>(microseconds) * 1000u, 1};
}

bool Backend::StartBlock(const BlockSettings& settings, const SampleInterval& interval, BlockBuffer& buffer) {
    m_sampler.Start(
        interval.Seconds(),
        [this, settings, &buffer](int copies) {
            std::uint16_t a, b = 0;
            {
                std::lock_guard lock(m_lock);
                a = ReadInput(settings.first, settings.offsetBinary);
                if (settings.second >= 0) b = ReadInput(settings.second, settings.offsetBinary);
            }
            bool more = true;
            for (int c = 0; c < copies && more; ++c)
                more = buffer.Push(a, b);
            return more;
        },
        [&buffer] { buffer.Overrun(); });
    return true;
}

void Backend::StopBlock() {
    m_sampler.Stop();
}

std::uint16_t VoltsToCode(double volts, bool offsetBinary) {
    const double fraction = offsetBinary ? (volts + 10.0) / 20.0 : volts / 10.0;
    const double code = std::nearbyint(fraction * 65535.0);
    if (!(code > 0.0)) return 0; // also NaN
    if (code >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(code);
}

double OutputVolts(std::int16_t value) {
    return value * 10.0 / 32768.0;
}

} // namespace pilote
