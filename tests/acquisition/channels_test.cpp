// The channels of an acquisition: each read from its own description through the link,
// a loss typed with the interrupt that went silent, and the settings' descriptions.

#include "acquisition/channels.h"

#include "core/settings.h"
#include "platform/driver.h"

#include "fake_driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

using testsupport::FakeDriver;

// Checks how channel descriptions become driver calls and readings, and how the global settings
// produce those descriptions. The fake driver on 250 answers each call with its own AX, so a
// reading tells which number was sent: function plus offset. Nothing answers on 251, which is how
// a loss is provoked. Links and settings are shared state, so TearDown puts both back for the next
// test.
class DriverChannelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseDriverLinks();
        SetDriverReconnectInterval(1000);
        SetDriverLostHandler([](int) {});
    }
    void TearDown() override {
        CloseDriverLinks();
        SetDriverReconnectInterval(1);
        SetDriverLostHandler(nullptr);
        ResetSettings();
    }
    testsupport::ScratchDir dir{"ondivar-channels"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
};

// Answers each call with AX in BX.
FakeDriver::Answer Echo() {
    return [](const DriverRegisters& in) { return DriverRegisters{in.AX, in.AX, in.CX}; };
}

TEST_F(DriverChannelsTest, EachChannelIsReadFromItsDescriptionAndASilentOneIsALossOfItsInterrupt) {
    FakeDriver driver(250, Echo());
    DriverChannels channels({250, 3, 100}, {251, 7, 0}, {250, 2});
    const Reading main = channels.Read(Channel::Main);
    ASSERT_TRUE(main);
    // 3 + 100 = 103 was sent and echoed; offset 100 also shifts the reading down by 32768, giving
    // -32665.
    EXPECT_EQ(main.Value(), 103 - 32768) << "function + offset, signed with offset 100";
    const Reading aux = channels.Read(Channel::Aux);
    ASSERT_FALSE(aux) << "nobody answers on 251";
    EXPECT_EQ(aux.Lost(), Loss{251});

    EXPECT_TRUE(channels.Output(-32768));
    const auto calls = driver.Calls();
    // The main reading and the output make two calls; the auxiliary one was meant for 251 and is
    // not in this driver's log.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].AX, 1102);
    EXPECT_EQ(calls[1].BX, 0);
    EXPECT_FALSE(DriverChannels({250, 0, 0}, {250, 0, 0}, {251, 0}).Output(1)) << "no output driver";
}

TEST_F(DriverChannelsTest, TheSettingsGiveTheChannelsAndTakeTheDriverFoundAtStartUp) {
    ResetSettings();
    Settings.MainChannelFunction = 4;
    Settings.AuxChannelFunction = 9;
    Settings.ChannelOffset = 100;
    // The interrupt found is stored in the settings as a number, 251 as 2 and 250 as 1, and both
    // channels follow it.
    UseInterfaceDriver(251);
    EXPECT_EQ(Settings.InterfaceNumber, 2);
    for (const DriverChannel& c : {MainChannel(), AuxChannel()}) {
        EXPECT_EQ(c.Interrupt, 251);
        EXPECT_EQ(c.Offset, 100);
    }
    EXPECT_EQ(MainChannel().Function, 4);
    EXPECT_EQ(AuxChannel().Function, 9);
    UseInterfaceDriver(250);
    EXPECT_EQ(Settings.InterfaceNumber, 1);
    EXPECT_EQ(MainChannel().Interrupt, 250);
    EXPECT_EQ(AuxChannel().Interrupt, 250);

    FakeDriver driver(250, Echo());
    EXPECT_EQ(ReadMainChannel(), 104 - 32768) << "AX = function + offset";
    driver.Close();
    // A live answer would be 9 + 100 - 32768 = -32659, so 0 can only come from the closed driver.
    EXPECT_EQ(ReadAuxChannel(), 0) << "the displays show a lost reading as 0";
}

} // namespace
