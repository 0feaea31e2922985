// ondivar-pilote --sigrok against libsigrok's demo device, whose second analog channel
// carries a sine. Skipped when the driver was built without libsigrok.
#include "driver/test_driver.h"

#include "core/settings.h"
#include "platform/driver.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace core;
using namespace platform;

namespace {

using testsupport::ReadFile;

TEST(SigrokDriver, DemoDeviceSineReachesTheProgram) {
    pilote::PrivateDriverDirectory dir;
    ResetSettings();
    CloseDriverLinks();
    // A sample rate of 20 Hz makes the demo's 20-sample period one second long.
    auto driver = pilote::DriverProcess::StartPilote(
        pilote::DefaultPiloteBinary(), 250, {"--sigrok", "demo:samplerate=20"}, dir.File("pilote.err"));
    if (!driver && ReadFile(dir.File("pilote.err")).find("sans libsigrok") != std::string::npos)
        GTEST_SKIP() << "ondivar-pilote was built without libsigrok";
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
    EXPECT_EQ(ReadDriverText(250, 2000).str(), " Demo device");

    // Channels in libsigrok's order: A0 square, A1 sine. Signed readings, 10 V full scale.
    const DriverChannel sine{250, 1, 100};
    // Sampled until four crossings of the middle or 12 s: the simulation may lag when the machine is busy.
    std::vector<long double> samples;
    int crossings = 0;
    const auto start = std::chrono::steady_clock::now();
    while (crossings < 4 && std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
        samples.push_back(ReadChannel(sine).value_or(0));
        const std::size_t n = samples.size();
        if (n > 1 && (samples[n - 2] < 0) != (samples[n - 1] < 0)) ++crossings;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_LT(*low, -25000) << "the sine does not reach its trough";
    EXPECT_GT(*high, 25000) << "the sine does not reach its crest";
    EXPECT_GE(crossings, 4) << "fewer than two periods in 12 s";
    // Between two samples (every 50 ms) a read repeats the last value.
    std::size_t repeats = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        repeats += samples[i] == samples[i - 1];
    EXPECT_GT(repeats, samples.size() / 4);
    EXPECT_EQ(DriverCall(250, 1100, 0), 0) << "the demo device has no output";
}

TEST(SigrokDriver, UnknownDriverOrOptionDoesNotStart) {
    pilote::PrivateDriverDirectory dir;
    const std::string binary = pilote::DefaultPiloteBinary();
    for (const char* spec : {"pas-un-pilote", "demo:bizarre=1", "demo:samplerate"})
        EXPECT_EQ(pilote::RunToEnd({binary, "--sigrok", spec}, dir.File("err")), 1) << spec;
}

} // namespace
