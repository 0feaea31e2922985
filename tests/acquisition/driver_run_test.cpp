// A timed run through the driver link stops only for the interrupts its channels are
// read on: a progressive output whose driver is missing is said at the end and the
// readings go on; a missing auxiliary driver is named by its own interrupt.

#include "sampler_support.h"

#include "platform/driver.h"

#include "fake_driver.h"
#include "test_support.h"

#include <atomic>

using namespace core;
using namespace platform;
using namespace acquisition;

namespace {

using testsupport::FakeDriver;

// Runs the sampler's timed loop over DriverChannels with one driver on 250 and none on 251, and
// looks at which loss ends the run. The fixture's driver answers a rising count, so the averaged
// reading of a point can be predicted. In one test the missing interrupt carries the output, in
// the other the auxiliary channel; the outcome and the notices must tell them apart.
class DriverRunTest : public SamplerTest {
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
    }
    AcquisitionOutcome Run(DriverChannels channels, const RunOptions& options) {
        AcquisitionOutcome out;
        Sampler sampler(clock, control, forms, options);
        sampler.Add(sink);
        sampler.RunTimed(channels, out);
        return out;
    }
    testsupport::ScratchDir dir{"ondivar-run"};
    testsupport::ScopedEnv env{"ONDIVAR_PILOTES", dir.Path().string()};
    // Main readings 500, 501, ...
    std::atomic<unsigned> calls{0};
    // Declared last: its lambda uses calls, and destruction in reverse order removes the driver
    // before the counter and the directory.
    FakeDriver driver{250, [this](const DriverRegisters& in) {
                          return DriverRegisters{in.AX, static_cast<std::uint16_t>(500 + calls++), in.CX};
                      }};
};

TEST_F(DriverRunTest, AMissingOutputDriverDoesNotStopTheReadingsOfAnotherInterrupt) {
    RunOptions options = Options(6, 0.05);
    options.ProgressiveOutput = true;
    options.ProgressiveEnd = 100;
    options.ProgressiveInterrupt = 251;
    const AcquisitionOutcome out = Run(DriverChannels({250, 0, 0}, {250, 1, 0}, {251, 0}), options);
    EXPECT_EQ(out.Points, 6u) << "every point acquired";
    EXPECT_FALSE(out.DriverLost);
    EXPECT_GT(DriverLossCount(251), 0u);
    EXPECT_EQ(DriverLossCount(250), 0u);
    // With n readings in point 1 the values run from 500 to 500 + n - 1, whose mean is 500 + (n -
    // 1) / 2; 4 readings give 501.5. Output calls are meant for 251 and do not advance the count.
    EXPECT_EQ(sink.points.front().RawMain, 500 + (out.ReadingsPerPoint.front() - 1) / 2.0L)
        << "the readings of point 1 averaged";
    // The whole list is compared: however many writes failed, one notice is given.
    EXPECT_EQ(AcquisitionNotices(out),
              std::vector<std::string>{
                  "Le pilote de l'interruption 251 ne répond plus : sortie progressive non écrite."});
}

TEST_F(DriverRunTest, TheLostDriverOfTheAuxiliaryChannelIsNamedByItsInterrupt) {
    RunOptions options = Options(6, 0.05);
    options.Aux = true;
    const AcquisitionOutcome out = Run(DriverChannels({250, 0, 0}, {251, 1, 0}), options);
    // Driver 250 can still answer the main channel, but a point needs both readings.
    EXPECT_EQ(out.Points, 0u) << "no reading of the auxiliary channel, no point";
    EXPECT_TRUE(out.DriverLost);
    EXPECT_EQ(out.LostInterrupt, 251);
    ASSERT_FALSE(AcquisitionNotices(out).empty());
    EXPECT_EQ(AcquisitionNotices(out).back(),
              "Le pilote de l'interruption 251 ne répond plus : acquisition arrêtée, 0 point gardé.");
}

} // namespace
