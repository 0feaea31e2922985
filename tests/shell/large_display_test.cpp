// The large display: the calibrated values under the channels' names, in digits at least
// 64 pixels high, the point an acquisition just measured while one runs.

#include "shell/large_display.h"

#include "acquisition/outcome.h"
#include "core/settings.h"
#include "driver/test_driver.h"
#include "graph/settings_inputs.h"
#include "platform/driver.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace core;
using namespace acquisition;
using namespace toolkit;
using namespace graph;
using namespace shell;

namespace {

// Each test talks to its own driver process, whose script holds input 0 at 1234 and input 1 at 7.
// The calibrations P/1000 and A*2 turn these into 1.234 and 14.
class LargeDisplayTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        UseHeadlessBackend();
        Settings.MainCalibrationText = "P/1000";
        Settings.AuxCalibrationText = "A*2";
        Settings.WindowTemplate[2].Name = "U (V)";
        Settings.WindowTemplate[3].Name = "I (mA)";
        Settings.AuxEnabled = true;
        Settings.Decimals = 3;
        // Must follow the two calibration texts above, since it compiles what they hold at that
        // moment.
        CompileChannelSettings();
        std::ofstream script(dir.File("banc.txt"));
        script << "entrée 0 constante 1234\nentrée 1 constante 7\n";
        // Closing writes the script out in full before the process that is given its path starts.
        script.close();
        driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
                                                    {"--banc", "script:" + dir.File("banc.txt")});
        // A fatal failure in SetUp makes the test body be skipped, so no test runs without its
        // driver.
        ASSERT_TRUE(driver);
        ASSERT_TRUE(platform::DriverPresent(250));
        Settings.AuxChannelFunction = 1;
    }
    void TearDown() override {
        // The acquisition state outlives the test, so a run left marked as active would reach the
        // next one.
        Acquisition().Running = false;
        CloseLargeDisplay();
        platform::CloseDriverLinks();
        ResetSettings();
    }
    // Declared before the driver and so destroyed after it: the directory holding the script
    // outlives the process.
    pilote::PrivateDriverDirectory dir;
    std::unique_ptr<pilote::DriverProcess> driver;
};

TEST_F(LargeDisplayTest, ShowsTheCalibratedValuesOrThePointJustMeasured) {
    std::vector<DisplayLine> lines = LargeDisplayLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Name, "U (V)");
    EXPECT_EQ(lines[0].Value, "1,234");
    EXPECT_EQ(lines[1].Name, "I (mA)");
    EXPECT_EQ(lines[1].Value, "14,000");

    // While a run holds the driver, the point it just measured.
    Acquisition().Running = true;
    // Raw values, calibrated like the others: 2500 / 1000 gives 2,500 and 3 * 2 gives 6,000. They
    // differ from the script's, which shows where the display took them from.
    Acquisition().CurrentPoint = {2500, 3};
    lines = LargeDisplayLines();
    EXPECT_EQ(lines[0].Value, "2,500");
    EXPECT_EQ(lines[1].Value, "6,000");
}

TEST_F(LargeDisplayTest, TheDigitsAreAtLeast64PixelsHighInTheirChannelsColour) {
    WindowRecord* w = OpenLargeDisplay();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(OpenLargeDisplay(), w) << "one display";
    const Frame* f = WindowFrame(w);
    const Rect a = FrameClientArea(f);
    // The rows of the client area where each colour shows, top to bottom.
    const auto rowsOf = [&](int colour) {
        // A colour that appears nowhere leaves -1, -1 and 0, and the height checks below then
        // fail. Rows without the colour between first and last are not counted, so rows can be
        // less than the span.
        int first = -1, last = -1, rows = 0;
        for (int y = a.Y1; y <= a.Y2; ++y) {
            bool seen = false;
            for (int x = a.X1; x <= a.X2 && !seen; ++x)
                seen = GetPixel(FrameOriginX(f) + x, FrameOriginY(f) + y) == colour;
            if (!seen) continue;
            if (first < 0) first = y;
            last = y;
            ++rows;
        }
        return std::tuple{first, last, rows};
    };
    const auto [mainFirst, mainLast, mainRows] = rowsOf(12);
    const auto [auxFirst, auxLast, auxRows] = rowsOf(2);
    // The name (16 pixels) and below it the digits, one line under the other.
    EXPECT_GE(mainRows, 16 + 64);
    EXPECT_GE(auxRows, 16 + 64);
    // Strictly above: the two lines share no pixel row.
    EXPECT_LT(mainLast, auxFirst);
    EXPECT_GE(mainLast - mainFirst + 1, 16 + 64);
    CloseLargeDisplay();
    EXPECT_EQ(LargeDisplay(), nullptr);
}

} // namespace
