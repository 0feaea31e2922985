#pragma once
// The channels an acquisition reads: the source interface the sampler takes, the driver
// link's implementation of it, and the channel descriptions the settings give.

#include "acquisition/reading.h"
#include "platform/driver.h"

#include <cstdint>

namespace acquisition {

enum class Channel { Main, Aux };

// Where the readings of a timed run come from: one reading of a channel at a time, and
// the progressive output set before each point.
class ChannelSource {
  public:
    virtual ~ChannelSource() = default;
    virtual Reading Read(Channel channel) = 0;
    // Sets the progressive output; false when its driver did not answer.
    virtual bool Output(std::int16_t value) = 0;
};

// The progressive output: a driver output stepped once per point.
struct OutputChannel {
    int Interrupt = 250;
    int Channel = 0;
};

// The channels read through the driver link.
class DriverChannels final : public ChannelSource {
  public:
    DriverChannels(platform::DriverChannel main, platform::DriverChannel aux, OutputChannel output = {})
        : m_main(main), m_aux(aux), m_output(output) {}
    Reading Read(Channel channel) override;
    bool Output(std::int16_t value) override;

  private:
    platform::DriverChannel m_main, m_aux;
    OutputChannel m_output;
};

// The channels of the settings: function, interrupt and the offset shared by both.
platform::DriverChannel MainChannel();
platform::DriverChannel AuxChannel();
// The channels and progressive output of the settings, through the driver link.
DriverChannels SettingsChannels();

// One reading of the settings' main or auxiliary channel for the displays (the status
// window, the channel dialogs): 0 when no driver answered.
long double ReadMainChannel();
long double ReadAuxChannel();

// Puts the driver found at start-up into the settings: both channels on its interrupt,
// and its interface number.
void UseInterfaceDriver(int interrupt);

} // namespace acquisition
