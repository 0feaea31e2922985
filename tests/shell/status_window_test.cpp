#include "shell/status_window.h"

#include "core/settings.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/settings_inputs.h"
#include "guarded/module_trace.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace platform;
using namespace toolkit;
using namespace graph;
using namespace acquisition;
using namespace shell;

namespace {

// A clock that moves on every reading, as a slow driver makes time pass.
class SteppingClock final : public Clock {
  public:
    explicit SteppingClock(std::int64_t step) : m_step(step) {}
    std::int64_t MonotonicNanoseconds() override { return m_now += m_step; }
    double SecondsSinceMidnight() override { return 1000.0; }
    void Sleep(std::int64_t ns) override { m_now += ns; }

  private:
    std::int64_t m_step;
    std::int64_t m_now = 0;
};

class StatusWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        UseHeadlessBackend();
        CompileChannelSettings();
        std::ofstream script(dir.File("banc.txt"));
        // Input 0 gives 0, 1, 2, ... so the average tells how many readings were made.
        script << "entrée 0 suite";
        for (int v = 0; v <= 400; ++v)
            script << ' ' << v;
        script << "\nentrée 1 constante 7\n";
        script.close();
        driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
                                                    {"--banc", "script:" + dir.File("banc.txt")});
        ASSERT_TRUE(driver);
        ASSERT_TRUE(DriverPresent(250));
    }
    void TearDown() override {
        SetProgramClock(nullptr);
        CloseDriverLinks();
        ResetSettings();
    }
    pilote::PrivateDriverDirectory dir;
    std::unique_ptr<pilote::DriverProcess> driver;
};

TEST_F(StatusWindowTest, FastDriverStopsAfter101SamplesAndShrunkWindowReadsNothing) {
    FakeClock still;
    SetProgramClock(&still);
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    EXPECT_EQ(LastStatusReading().Samples, 101);
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 50.0); // 0 .. 100

    ShrinkWindow(w);
    EXPECT_EQ(RefreshStatus(w), 1);
    RestoreWindow(w);
    ASSERT_EQ(RefreshStatus(w), 1);
    // Had the shrunk refresh read anything, these would not be readings 101 .. 201.
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 151.0);
}

TEST_F(StatusWindowTest, SlowDriverStopsAtTheFirstSampleAfterHalfASecond) {
    SteppingClock slow(20'000'000); // 20 ms pass between two readings of the clock
    SetProgramClock(&slow);
    Settings.AuxEnabled = true;
    Settings.AuxChannelFunction = 1;
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    // t0, then one clock reading per sample: the 26th sample ends 0.52 s after t0.
    EXPECT_EQ(LastStatusReading().Samples, 26);
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), 12.5); // 0 .. 25
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().AuxAverage), 7.0);
}

// During a timed acquisition the refresh after each point shows that point's mean and
// reads nothing: the driver's time is the acquisition's. The idle refresh that follows
// still takes its 101 readings, from where the acquisition left the bench.
TEST_F(StatusWindowTest, DuringAnAcquisitionShowsThePointJustMeasuredWithoutReading) {
    FakeClock clock;
    SetProgramClock(&clock);
    Graph().Forms.MainForm = Graph().Forms.AuxForm = FirstVariableExpression();
    Graph().WindowActions = &ProgramActions;
    Acquisition().PointObserver = &StatusRefresh;
    WindowRecord* status = OpenStatusWindow();
    Settings.SampleInterval = 0.02; // two readings a point, 10 ms apart
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    ASSERT_NE(w, nullptr);
    w->Capacity = 3;
    ASSERT_TRUE(w->AllocateSeries());
    w->ColumnCount = 2;
    w->BuildMenus();
    w->Acquired = false;
    w->Draw();
    Acquisition().PointObserver = nullptr;
    const AcquisitionOutcome& out = LastAcquisition();
    ASSERT_EQ(out.Points, 3u);
    unsigned reads = 0;
    for (unsigned n : out.ReadingsPerPoint)
        reads += n;
    EXPECT_EQ(LastStatusReading().Samples, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage),
                     static_cast<double>(w->Data.P(3).Value()));
    w->Close();

    ASSERT_EQ(RefreshStatus(status), 1);
    EXPECT_EQ(LastStatusReading().Samples, 101);
    // Readings reads .. reads + 100 of the bench's 0, 1, 2, ...
    EXPECT_DOUBLE_EQ(static_cast<double>(LastStatusReading().MainAverage), reads + 50.0);
}

// The client area's pixels, row by row.
std::vector<int> ClientPixels(WindowRecord* w) {
    const Frame* f = WindowFrame(w);
    const Rect a = FrameClientArea(f);
    std::vector<int> pixels;
    for (int y = a.Y1; y <= a.Y2; ++y)
        for (int x = a.X1; x <= a.X2; ++x)
            pixels.push_back(GetPixel(FrameOriginX(f) + x, FrameOriginY(f) + y));
    return pixels;
}

// Gives the window a text area of that size (0 keeps the size it opens with).
void SizeClientArea(WindowRecord* w, int width, int height) {
    if (width == 0) return;
    const Rect outer = WindowRect(w);
    const Rect client = FrameClientArea(WindowFrame(w));
    SetWindowRect(w, {outer.X1, outer.Y1, outer.X1 + width + outer.Width() - client.Width() - 1,
                      outer.Y1 + height + outer.Height() - client.Height() - 1});
    ASSERT_EQ(FrameClientArea(WindowFrame(w)).Width(), width);
    ASSERT_EQ(FrameClientArea(WindowFrame(w)).Height(), height);
}

// What a refresh writes, compared with the lines written by hand in the font and colours
// the window should use: the label, the width and decimals of the value, the font
// chosen by the size of the text area, one line without the auxiliary channel.
TEST_F(StatusWindowTest, LinesLabelsFontAndColours) {
    struct Case {
        const char* mainName;
        const char* auxName; // nullptr: the auxiliary channel is off
        int decimals;
        int width, height;
        FontId font;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"U", nullptr, 3, 0, 0, SmallFont, "U     7.000", nullptr},
        {"Tension", "Courant", 3, 0, 0, SmallFont, "Te     7.000", "Co     7.000"},
        {"θ", "Aé", 1, 0, 0, SmallFont, "θ       7.0", "Aé       7.0"},
        {"P", "A", 3, 200, 70, LargeFont, "P     7.000", "A     7.000"},
        {"P", nullptr, 3, 200, 69, SmallFont, "P     7.000", nullptr},
        {"P", nullptr, 3, 199, 70, SmallFont, "P     7.000", nullptr},
    };
    FakeClock still;
    SetProgramClock(&still);
    Settings.MainChannelFunction = 1; // the bench's input 1 always reads 7
    Settings.AuxChannelFunction = 1;
    for (const auto& c : cases) {
        UseHeadlessBackend();
        Settings.WindowTemplate[2].Name = c.mainName;
        Settings.WindowTemplate[3].Name = c.auxName ? c.auxName : "A";
        Settings.AuxEnabled = c.auxName != nullptr;
        Settings.Decimals = static_cast<std::uint16_t>(c.decimals);
        WindowRecord* w = OpenStatusWindow();
        SizeClientArea(w, c.width, c.height);
        ASSERT_EQ(RefreshStatus(w), 1);
        const std::vector<int> refreshed = ClientPixels(w);

        ClearWindowText(w);
        SetWindowFont(w, c.font);
        SetWindowTextColor(w, 12);
        WriteWindowText(w, 1, 1, c.line1);
        if (c.line2) {
            SetWindowTextColor(w, 2);
            WriteWindowText(w, 1, 2, c.line2);
        }
        EXPECT_EQ(refreshed, ClientPixels(w)) << c.line1;
    }
}

// Colours found on each text row of the client area.
std::set<int> RowColours(WindowRecord* w, int row) {
    const Frame* f = WindowFrame(w);
    const Rect a = FrameClientArea(f);
    SelectFont(SmallFont);
    const int h = FontHeight();
    std::set<int> colours;
    for (int y = a.Y1 + (row - 1) * h + 1; y <= a.Y1 + row * h && y <= a.Y2; ++y)
        for (int x = a.X1; x <= a.X2; ++x)
            colours.insert(GetPixel(FrameOriginX(f) + x, FrameOriginY(f) + y));
    return colours;
}

TEST_F(StatusWindowTest, EachLineKeepsItsColourAfterARepaint) {
    FakeClock still;
    SetProgramClock(&still);
    Settings.MainChannelFunction = 1;
    Settings.AuxChannelFunction = 1;
    Settings.AuxEnabled = true;
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(RowColours(w, 1).contains(LightRed)) << "pass " << pass;
        EXPECT_FALSE(RowColours(w, 1).contains(Green)) << "pass " << pass;
        EXPECT_TRUE(RowColours(w, 2).contains(Green)) << "pass " << pass;
        EXPECT_FALSE(RowColours(w, 2).contains(LightRed)) << "pass " << pass;
        // What a dialog closing over the window does: the frames are painted again.
        RedrawDesktop();
    }
}

TEST_F(StatusWindowTest, AFailedCalibrationShowsNoValue) {
    FakeClock still;
    SetProgramClock(&still);
    Settings.MainChannelFunction = 1;
    Settings.WindowTemplate[2].Name = "U";
    Settings.MainCalibrationText = "sqrt(-P)";
    CompileChannelSettings();
    WindowRecord* w = OpenStatusWindow();
    ASSERT_EQ(RefreshStatus(w), 1);
    const std::vector<int> refreshed = ClientPixels(w);
    ClearWindowText(w);
    SetWindowFont(w, SmallFont);
    SetWindowTextColor(w, 12);
    WriteWindowText(w, 1, 1, "U pas de valeur");
    EXPECT_EQ(refreshed, ClientPixels(w));
    EXPECT_EQ(LitErreur(), 0) << "no error left for the next command to report";
}

} // namespace
