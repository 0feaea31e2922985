// A driver that greets and then never answers: the window goes on drawing, the loss is
// said, and no frame waits long on the driver.

#include "e2e_support.h"

#include "fake_driver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace e2e {
namespace {

double ModifiedSeconds(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

TEST(SlowDriver, TheWindowNeverWaitsLongOnADriverThatDoesNotAnswer) {
    pilote::PrivateDriverDirectory directory;
    // Greets every client and reads its calls without ever answering them.
    testsupport::FakeDriver driver(250, nullptr, testsupport::FakeDriver::CurrentGreeting());
    ASSERT_TRUE(driver.Ok());
    Workspace ws;
    // A frame captured every 50 ms of the program clock (real time here) for 7 s: at
    // least three refreshes of the status window, each calling the driver.
    constexpr int Frames = 140;
    Script script;
    for (int i = 0; i < Frames; ++i)
        script += {"wait 0.05", "capture f" + std::to_string(i) + ".png"};
    script += {"key Enter"};
    const Outcome outcome = RunProgram(ws, script, {.Seconds = 90});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    std::vector<double> times;
    bool lossShown = false;
    for (int i = 0; i < Frames; ++i) {
        const std::string file = ws.File("f" + std::to_string(i) + ".png");
        times.push_back(ModifiedSeconds(file));
        if (!lossShown && i % 10 == 9) {
            const auto image = ReadPng(file);
            lossShown = image && ShowsText(*image, "Le pilote de l'interruption 250 ne répond plus");
        }
    }
    ASSERT_TRUE(std::none_of(times.begin(), times.end(), [](double t) { return t < 0; }))
        << "a frame is missing";
    double longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    EXPECT_LT(longest, 0.200) << "the longest gap between two frames, in seconds";
    EXPECT_TRUE(lossShown) << "the driver's silence is said, naming its interrupt";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
