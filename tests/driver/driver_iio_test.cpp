// ondivar-pilote --iio against a fake sysfs tree of plain files.
#include "block_calls.h"
#include "driver/test_driver.h"

#include "core/settings.h"
#include "platform/driver.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace core;
using namespace platform;

namespace {

using testsupport::WriteFile;

using testsupport::ReadFile;

class IioDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        CloseDriverLinks();
        root = dir.File("iio");
        device = root + "/iio:device0";
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(root + "/iio:device1");
        WriteFile(root + "/iio:device1/name", "autre\n");
        WriteFile(device + "/name", "ads1115\n");
        WriteFile(device + "/in_voltage0_raw", "1000\n");
        WriteFile(device + "/in_voltage0_scale", "2.5\n"); // its own scale wins over the shared one
        WriteFile(device + "/in_voltage1_raw", "2000\n");
        WriteFile(device + "/in_voltage1_offset", "-500\n");
        WriteFile(device + "/in_voltage_scale", "1.0\n"); // shared
        WriteFile(device + "/out_voltage0_raw", "0\n");
        WriteFile(device + "/out_voltage0_scale", "0.5\n");
    }
    void TearDown() override { CloseDriverLinks(); }
    std::unique_ptr<pilote::DriverProcess> Start(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--racine", root};
        args.insert(args.end(), extra.begin(), extra.end());
        return pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250, args,
                                                  dir.File("pilote.err"));
    }
    pilote::PrivateDriverDirectory dir;
    std::string root, device;
};

TEST_F(IioDriver, ReadsScaledInputsAndWritesOutputs) {
    auto driver = Start({"--iio", "iio:device0"});
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
    EXPECT_EQ(ReadDriverText(250, 2000).str(), " IIO ads1115");
    struct Case {
        std::uint16_t function, bx;
    };
    const Case cases[] = {
        {0, 16384},   // 1000 x 2.5 mV = 2.5 V of 10 V
        {1, 9830},    // (2000 - 500) x 1.0 mV = 1.5 V
        {100, 40959}, // 2.5 V in offset binary: (2.5 + 10) / 20 of 65535
        {101, 37683}, // 1.5 V
        {2, 0},       // no such channel
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverCall(250, c.function, 0), c.bx) << "function " << c.function;

    WriteFile(device + "/in_voltage0_raw", "4000\n"); // read again at every call
    EXPECT_EQ(DriverCall(250, 0, 0), 65535) << "10 V is full scale";
    WriteFile(device + "/in_voltage0_raw", "oups\n");
    EXPECT_EQ(DriverCall(250, 0, 0), 0);

    WriteOutput(250, 0, 16384); // 5 V = 5000 mV, scale 0.5 mV
    EXPECT_EQ(ReadFile(device + "/out_voltage0_raw"), "10000\n");
    WriteOutput(250, 0, -32768);
    EXPECT_EQ(ReadFile(device + "/out_voltage0_raw"), "-20000\n");
    driver->Stop();
    const std::string said = ReadFile(dir.File("pilote.err"));
    EXPECT_NE(said.find("in_voltage0_raw ne contient pas un nombre"), std::string::npos) << said;
    EXPECT_NE(said.find("fonction 2 "), std::string::npos) << said;
}

// A device without a buffer of its own is sampled by the timed thread: the block holds
// the scaled readings at the interval asked.
TEST_F(IioDriver, BlockOnTheTimedThread) {
    auto driver = Start({"--iio", "iio:device0"});
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
    const std::uint16_t in0 = DriverCall(250, 0, 0), in1 = DriverCall(250, 1, 0);
    const BlockResult r = AcquireBlockThroughTheLink(2000, 50, 0, 1);
    ASSERT_TRUE(r.Armed);
    EXPECT_EQ(r.Points, 50u);
    EXPECT_DOUBLE_EQ(r.IntervalSeconds, 0.002);
    ASSERT_EQ(r.Values.size(), 100u);
    for (std::size_t j = 0; j < 50; ++j) {
        EXPECT_EQ(r.Values[2 * j], in0) << j;
        EXPECT_EQ(r.Values[2 * j + 1], in1) << j;
    }
}

// A device with a buffer: its two inputs enabled in the records (a signed 16-bit little-
// endian one and an unsigned 12-bit big-endian one shifted by 4, aligned), the rate
// asked of sampling_frequency, the records read from the device node (a FIFO here)
// and scaled like single readings; the buffer is disabled again after.
TEST_F(IioDriver, BlockFromTheDevicesOwnBuffer) {
    std::filesystem::create_directories(device + "/scan_elements");
    std::filesystem::create_directories(device + "/buffer");
    WriteFile(device + "/scan_elements/in_voltage0_en", "0\n");
    WriteFile(device + "/scan_elements/in_voltage0_index", "0\n");
    WriteFile(device + "/scan_elements/in_voltage0_type", "le:s16/16>>0\n");
    WriteFile(device + "/scan_elements/in_voltage1_en", "0\n");
    WriteFile(device + "/scan_elements/in_voltage1_index", "1\n");
    WriteFile(device + "/scan_elements/in_voltage1_type", "be:u12/16>>4\n");
    WriteFile(device + "/scan_elements/in_timestamp_en", "1\n");
    WriteFile(device + "/buffer/enable", "0\n");
    WriteFile(device + "/sampling_frequency", "100\n");
    const std::string nodes = dir.File("dev");
    std::filesystem::create_directories(nodes);
    const std::string node = nodes + "/iio:device0";
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    auto driver = Start({"--iio", "iio:device0", "--noeuds", nodes});
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));

    // Record j: input 0 = 100 x j - 1000, input 1 = 2000 + j (in its top 12 bits).
    std::thread writer([&] {
        const int fd = ::open(node.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::string records;
        for (int j = 0; j < 60; ++j) {
            const auto a = static_cast<std::uint16_t>(static_cast<std::int16_t>(100 * j - 1000));
            const auto b = static_cast<std::uint16_t>((2000 + j) << 4);
            records += {static_cast<char>(a & 0xFF), static_cast<char>(a >> 8), static_cast<char>(b >> 8),
                        static_cast<char>(b & 0xFF)};
        }
        (void)!::write(fd, records.data(), records.size());
        ::close(fd);
    });
    const BlockResult r = AcquireBlockThroughTheLink(1000, 50, 0, 1);
    writer.join();
    ASSERT_TRUE(r.Armed);
    EXPECT_EQ(ReadFile(device + "/sampling_frequency"), "1000\n") << "the rate asked of the device";
    EXPECT_DOUBLE_EQ(r.IntervalSeconds, 0.001);
    EXPECT_EQ(ReadFile(device + "/scan_elements/in_voltage0_en"), "1\n");
    EXPECT_EQ(ReadFile(device + "/scan_elements/in_timestamp_en"), "0\n") << "only the block's inputs";
    EXPECT_EQ(ReadFile(device + "/buffer/enable"), "0\n") << "disabled again after the block";
    ASSERT_EQ(r.Points, 50u);
    ASSERT_EQ(r.Values.size(), 100u);
    // Input 0: 2.5 mV a unit; input 1: 1 mV a unit, offset -500 (10 V full scale).
    for (int j = 0; j < 50; ++j) {
        const double volts0 = (100.0 * j - 1000) * 2.5 / 1000, volts1 = (2000.0 + j - 500) / 1000;
        EXPECT_EQ(r.Values[2 * j], std::nearbyint(std::clamp(volts0, 0.0, 10.0) / 10 * 65535)) << j;
        EXPECT_EQ(r.Values[2 * j + 1], std::nearbyint(volts1 / 10 * 65535)) << j;
    }
}

TEST_F(IioDriver, DeviceByNameAndFullScale) {
    auto driver = Start({"--iio", "ads1115", "--echelle", "5"});
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
    EXPECT_EQ(DriverCall(250, 0, 0), 32768); // 2.5 V of 5 V
    WriteOutput(250, 0, 16384);              // half of 5 V = 2500 mV
    EXPECT_EQ(ReadFile(device + "/out_voltage0_raw"), "5000\n");
}

TEST_F(IioDriver, MissingDeviceDoesNotStart) {
    const int code = pilote::RunToEnd(
        {pilote::DefaultPiloteBinary(), "--iio", "iio:device9", "--racine", root}, dir.File("run.err"));
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadFile(dir.File("run.err")).find("introuvable"), std::string::npos);
    EXPECT_EQ(pilote::RunToEnd({pilote::DefaultPiloteBinary(), "--iio", "autre", "--racine", root},
                               dir.File("run.err")),
              1)
        << "a device with no voltage channel was accepted";
}

} // namespace
