/*
 * Reads the channels and sets the progressive output through the driver link, with channel
 * descriptions built from the global settings.
 */
#include "acquisition/channels.h"

#include "core/settings.h"

using namespace core;
using namespace platform;

namespace acquisition {

// Any failed reading becomes a Loss carrying the interrupt of the channel that was read.
Reading DriverChannels::Read(Channel channel) {
    const DriverChannel& c = channel == Channel::Main ? m_main : m_aux;
    const Expected<long double> reading = ReadChannel(c);
    if (!reading) return Loss{c.Interrupt};
    return *reading;
}

bool DriverChannels::Output(std::int16_t value) {
    return WriteOutput(m_output.Interrupt, m_output.Channel, value);
}

DriverChannel MainChannel() {
    return {Settings.MainChannelInterrupt, Settings.MainChannelFunction, Settings.ChannelOffset};
}

DriverChannel AuxChannel() {
    return {Settings.AuxChannelInterrupt, Settings.AuxChannelFunction, Settings.ChannelOffset};
}

// The settings are copied at this call, so changing them later does not affect a source already
// built.
DriverChannels SettingsChannels() {
    return DriverChannels(MainChannel(), AuxChannel(),
                          {Settings.ProgressiveInterrupt, Settings.ProgressiveChannel});
}

// A missing driver cannot be told from a true reading of 0 here.
long double ReadMainChannel() {
    return ReadChannel(MainChannel()).value_or(0.0L);
}

long double ReadAuxChannel() {
    return ReadChannel(AuxChannel()).value_or(0.0L);
}

void UseInterfaceDriver(int interrupt) {
    Settings.MainChannelInterrupt = Settings.AuxChannelInterrupt = static_cast<std::uint16_t>(interrupt);
    Settings.InterfaceNumber = InterfaceNumberOf(interrupt);
}

} // namespace acquisition
