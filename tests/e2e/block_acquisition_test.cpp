// Block acquisition and triggers through the program on the headless backend, against
// real driver processes: the simulated bench's RC step caught by a trigger, the
// example driver in Python (new and old protocol), and the timed acquisition's trigger.

#include "e2e_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

std::string Configuration(const std::string& extra) {
    return "FORMATFICHIER=.CSV\nDECIMALES=8\nETALONNAGEPRINCIPALE=P*10/65535\nETALONNAGEAUXILIAIRE=A*10/"
           "65535\n" +
           extra;
}

// Saved after the block, as .CSV rows.
std::vector<std::vector<double>> BlockRows(Workspace& ws, const std::string& config, double seconds,
                                           Outcome& outcome, const std::string& capture = "") {
    ws.Write("ONDV.CFG", config);
    Script script = Menu('m', 'r');
    script += {"wait " + std::to_string(seconds)};
    if (!capture.empty()) script += {"capture " + capture, "key Enter"};
    script += SaveAs("bloc");
    outcome = RunProgram(ws, script);
    const auto saved = ws.Read("bloc.CSV");
    return saved ? ReadRows(*saved, ',') : std::vector<std::vector<double>>{};
}

// Input 7 of the simulated bench: a 5 V square wave of 10 ms halves through R C = 1 ms.
// A rising trigger at 2.5 V with 50 points before it, every 100 µs: t = index x 100 µs
// exactly from -5 ms, the crossing at t = 0, and the charge decays by exp(-0.1) a point.
TEST(BlockAcquisition, SimulatedRcStepCaughtByATriggerWithPointsBeforeIt) {
    auto bench = Bench::Simulated();
    ASSERT_TRUE(bench);
    Workspace ws;
    Outcome outcome;
    const auto rows =
        BlockRows(ws,
                  Configuration("INTERVALLE=0,0001\nNOMBREPOINTS=400\nFONCTIONPRINCIPALE=7\n"
                                "DECLENCHEMENT=oui\nNIVEAUDECLENCHEMENT=2,5\nPREDECLENCHEMENT=50\n"),
                  2, outcome);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    ASSERT_EQ(rows.size(), 400u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 2u);
        EXPECT_NEAR(rows[i][0], (static_cast<double>(i) - 50) * 1e-4, 1e-9) << "time of point " << i;
    }
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_LT(rows[i][1], 2.5) << "before the trigger";
    EXPECT_GE(rows[50][1], 2.5);
    // The charge reaches 2.5 V ln 2 x 1 ms after the step: the step lies 7 points back.
    EXPECT_LT(rows[42][1], 0.01);
    EXPECT_GT(rows[44][1], 0.3);
    for (std::size_t i = 44; i < 80; ++i)
        EXPECT_NEAR((5 - rows[i + 1][1]) / (5 - rows[i][1]), std::exp(-0.1), 0.01) << "charge at point " << i;
    if (HasFailure()) ws.Keep();
}

// The time axis of a block is the block's: its points spread over the window as they
// arrive, instead of piling up at t = 0 on the axis of the timed mode.
TEST(BlockAcquisition, TheWindowIsFramedOnTheBlock) {
    auto bench = Bench::Simulated();
    ASSERT_TRUE(bench);
    Workspace ws;
    Outcome outcome;
    const auto rows = BlockRows(ws,
                                Configuration("INTERVALLE=0,0001\nNOMBREPOINTS=400\nFONCTIONPRINCIPALE=7\n"
                                              "DECLENCHEMENT=oui\nNIVEAUDECLENCHEMENT=2,5\n"
                                              "PREDECLENCHEMENT=50\n"),
                                2, outcome, ws.File("bloc.png"));
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    ASSERT_EQ(rows.size(), 400u);
    const auto shot = ReadPng(ws.File("bloc.png"));
    ASSERT_TRUE(shot);
    // Columns and rows of the screen holding a point of the curve (its colour, inside the
    // window): the time axis spans the block, and the values are framed once they are in.
    std::vector<bool> rowsMarked(480, false);
    int columns = 0;
    for (int x = 0; x < 400; ++x) {
        bool marked = false;
        for (int y = 60; y < 300; ++y)
            if (shot->At(x, y) == PaletteColour(12)) marked = rowsMarked[static_cast<std::size_t>(y)] = true;
        columns += marked;
    }
    const long rows_ = std::count(rowsMarked.begin(), rowsMarked.end(), true);
    EXPECT_GT(rows_, 100) << "the block's values stand in " << rows_ << " rows";
    EXPECT_GT(columns, 150) << "the block's points stand in " << columns << " columns";
    if (HasFailure()) ws.Keep();
}

// The example driver of the documentation samples two inputs together (point j of input
// k reads k x 1000 + j); run as an old driver it is refused with the message.
TEST(BlockAcquisition, PythonExampleDriverServesABlockAndAnOldDriverIsRefused) {
    if (pilote::RunToEnd({"python3", "-c", "pass"}) != 0) GTEST_SKIP() << "python3 is not installed";
    {
        auto bench = Bench::Program({"python3", ONDIVAR_SOURCE_DIR "/docs/exemple_pilote.py", "250"});
        ASSERT_TRUE(bench);
        Workspace ws;
        Outcome outcome;
        const auto rows =
            BlockRows(ws,
                      "FORMATFICHIER=.CSV\nDECIMALES=8\nINTERVALLE=0,001\nNOMBREPOINTS=300\n"
                      "FONCTIONPRINCIPALE=2\nFONCTIONAUXILIAIRE=3\nVOIEAUXILIAIRE=oui\nMEMO=oui\n",
                      2, outcome);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        ASSERT_EQ(rows.size(), 300u);
        for (std::size_t j = 0; j < rows.size(); ++j) {
            ASSERT_GE(rows[j].size(), 3u);
            EXPECT_NEAR(rows[j][0], j * 1e-3, 1e-9);
            EXPECT_EQ(rows[j][1], 2000.0 + j);
            EXPECT_EQ(rows[j][2], 3000.0 + j);
        }
        const auto memo = ws.Read("MEMO.CSV");
        ASSERT_TRUE(memo) << "the memo is on";
        const auto lines = ReadRows(*memo, ',');
        ASSERT_EQ(lines.size(), rows.size()) << "the whole block in the memo";
        EXPECT_EQ(lines.back()[1], rows.back()[1]);
        EXPECT_EQ(lines.back()[2], rows.back()[2]);
    }
    auto old = Bench::Program({"python3", ONDIVAR_SOURCE_DIR "/docs/exemple_pilote.py", "250", "1"});
    ASSERT_TRUE(old);
    Workspace ws;
    Outcome outcome;
    const auto rows =
        BlockRows(ws, "FORMATFICHIER=.CSV\nINTERVALLE=0,001\nNOMBREPOINTS=30\n", 1, outcome, "refus.png");
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto shot = ReadPng(ws.File("refus.png"));
    ASSERT_TRUE(shot);
    EXPECT_TRUE(ShowsText(*shot, "ce pilote ne sait pas faire d'acquisition rapide"));
    EXPECT_TRUE(rows.empty()) << "nothing acquired";
}

// A level never reached: the waiting box shows while the trigger is awaited, a key
// cancels the wait of either acquisition, the window stays empty and the program says why.
TEST(TriggerWait, AKeyCancelsTheWaitOfEitherAcquisition) {
    auto bench = Bench::Scripted("entrée 0 constante 50\n");
    ASSERT_TRUE(bench);
    for (const char item : {'a', 'r'}) {
        SCOPED_TRACE(item == 'a' ? "timed" : "block");
        Workspace ws;
        ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nINTERVALLE=0,001\nNOMBREPOINTS=50\nDECLENCHEMENT=oui\n"
                             "NIVEAUDECLENCHEMENT=100\n");
        Script script = Menu('m', item);
        script += {"wait 1", "capture attente.png", "key Esc", "wait 1", "capture annule.png", "key Enter"};
        script += SaveAs("vide");
        const Outcome outcome = RunProgram(ws, script);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        const auto waiting = ReadPng(ws.File("attente.png"));
        ASSERT_TRUE(waiting);
        EXPECT_TRUE(ShowsText(*waiting, "En attente du déclenchement")) << "captured while the run waits";
        const auto cancelled = ReadPng(ws.File("annule.png"));
        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(ShowsText(*cancelled, "Acquisition annulée avant le déclenchement."));
        EXPECT_FALSE(ShowsText(*cancelled, "Dépassement")) << "samples lost while waiting cost nothing";
        const auto saved = ws.Read("vide.CSV");
        ASSERT_TRUE(saved);
        EXPECT_TRUE(ReadRows(*saved, ',').empty()) << "no point before the trigger";
    }
}

// The driver killed in the middle of a long block: the block stops there, the points
// read stay in the window, and the loss is said.
TEST(BlockAcquisition, DriverKilledDuringALongBlockKeepsThePointsRead) {
    auto bench = Bench::Simulated();
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", Configuration("INTERVALLE=0,001\nNOMBREPOINTS=10000\nFONCTIONPRINCIPALE=6\n"));
    Script script = Menu('m', 'r');
    script += {"wait 4", "capture perte.png", "key Enter"};
    script += SaveAs("partiel");
    ProgramRun run(ws, script);
    ASSERT_TRUE(run.Started());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    bench->Driver().Kill();
    const Outcome outcome = run.Wait(60);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto lost = ReadPng(ws.File("perte.png"));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(ShowsText(*lost, "ne répond plus")) << "the loss is said";
    const auto saved = ws.Read("partiel.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    EXPECT_GT(rows.size(), 100u) << "the points read before the loss stay";
    EXPECT_LT(rows.size(), 10000u);
    for (std::size_t j = 0; j < rows.size(); ++j)
        EXPECT_NEAR(rows[j][0], j * 1e-3, 1e-9);
    if (HasFailure()) ws.Keep();
}

// The timed acquisition waits for the ramp to cross the level, keeps the three points
// before it at negative times, and goes on at the interval from the trigger point.
TEST(TimedAcquisitionTrigger, ARampCrossingTheLevelStartsAtZeroWithThePointsBefore) {
    auto bench = Bench::Scripted("entrée 0 rampe 0 10\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG",
             "FORMATFICHIER=.CSV\nDECIMALES=6\nINTERVALLE=0,02\nNOMBREPOINTS=20\nDECLENCHEMENT=oui\n"
             "NIVEAUDECLENCHEMENT=200\nPREDECLENCHEMENT=3\nMEMO=oui\n");
    Script script = Menu('m', 'a');
    script += {"wait 3"};
    script += SaveAs("declenche");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto saved = ws.Read("declenche.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 20u);
    // Point 4 (index 3) is the first whose mean reaches 200; the three before lie on the
    // schedule the wait kept, the later ones follow in order.
    EXPECT_LT(rows[2][1], 200.0);
    EXPECT_GE(rows[3][1], 200.0);
    for (std::size_t i = 0; i <= 3; ++i)
        EXPECT_NEAR(rows[i][0], (static_cast<double>(i) - 3) * 0.02, 1e-6) << "time of point " << i;
    for (std::size_t i = 4; i < rows.size(); ++i)
        EXPECT_GT(rows[i][0], rows[i - 1][0]) << "time of point " << i;
    const auto memo = ws.Read("MEMO.CSV");
    ASSERT_TRUE(memo);
    EXPECT_EQ(ReadRows(*memo, ',').size(), 20u) << "the memo holds the points before the trigger too";
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// The magnitude spectrum's peak, as a frequency: the bin k of N points at that interval.
double PeakFrequency(const std::vector<double>& values, double interval) {
    const std::size_t n = values.size();
    double mean = 0;
    for (double v : values)
        mean += v / static_cast<double>(n);
    std::size_t best = 1;
    double bestPower = -1;
    for (std::size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double angle = 2 * M_PI * static_cast<double>(k * j % n) / static_cast<double>(n);
            re += (values[j] - mean) * std::cos(angle);
            im -= (values[j] - mean) * std::sin(angle);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = k;
        }
    }
    return static_cast<double>(best) / (static_cast<double>(n) * interval);
}

// The sound card through SDL's disk driver: a file of 440 Hz on the left and 880 Hz on
// the right at 48 kHz comes back sample for sample at 1/48000 s, each channel a sine at
// its own frequency within one bin of the spectrum.
TEST(SoundCard, ToneFileThroughTheDiskDriverComesBackAtItsFrequency) {
    Workspace ws;
    {
        std::string raw;
        const int rate = 48000;
        for (int j = 0; j < 10 * rate; ++j) {
            const auto left =
                static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 440.0 * j / rate)));
            const auto right =
                static_cast<std::int16_t>(std::lround(8192 * std::sin(2 * M_PI * 880.0 * j / rate)));
            for (std::int16_t s : {left, right}) {
                raw.push_back(static_cast<char>(s & 0xFF));
                raw.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
        ws.Write("tone.raw", raw);
    }
    std::unique_ptr<Bench> bench;
    {
        const testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "disk");
        const testsupport::ScopedEnv input("SDL_DISKAUDIOFILEIN", ws.File("tone.raw"));
        bench = Bench::Pilote({"--son", "--taux", "48000"});
    }
    ASSERT_TRUE(bench) << "ondivar-pilote --son did not start";
    Outcome outcome;
    const auto rows =
        BlockRows(ws,
                  "FORMATFICHIER=.CSV\nDECIMALES=9\nINTERVALLE=0,0000208333\nNOMBREPOINTS=4096\n"
                  "DECALAGEVOIE=100\nFONCTIONPRINCIPALE=0\nFONCTIONAUXILIAIRE=1\nVOIEAUXILIAIRE=oui\n",
                  2, outcome);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    ASSERT_EQ(rows.size(), 4096u);
    std::vector<double> left, right;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        ASSERT_GE(rows[j].size(), 3u);
        EXPECT_NEAR(rows[j][0], static_cast<double>(j) / 48000, 1e-9) << "time of sample " << j;
        left.push_back(rows[j][1]);
        right.push_back(rows[j][2]);
    }
    const double bin = 48000.0 / 4096;
    EXPECT_NEAR(PeakFrequency(left, 1.0 / 48000), 440.0, bin);
    EXPECT_NEAR(PeakFrequency(right, 1.0 / 48000), 880.0, bin);
    // A sine of the file's amplitude on the 16-bit scale: half and a quarter of full scale.
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 16384, 200);
    EXPECT_NEAR(*std::min_element(right.begin(), right.end()), -8192, 200);
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

using testsupport::ReadFile;

// libsigrok's demo device at 100 kHz: its sine (a period of 20 samples) comes back
// sample for sample every 10 µs, a 5 kHz sine in the spectrum.
TEST(SigrokBlock, DemoDeviceAt100kHzGivesItsSineEvery10Microseconds) {
    pilote::PrivateDriverDirectory dir;
    auto driver = pilote::DriverProcess::StartPilote(
        PiloteBinary(), 250, {"--sigrok", "demo:samplerate=100000"}, dir.File("pilote.err"));
    if (!driver && ReadFile(dir.File("pilote.err")).find("sans libsigrok") != std::string::npos)
        GTEST_SKIP() << "ondivar-pilote was built without libsigrok";
    ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
    Workspace ws;
    Outcome outcome;
    const auto rows = BlockRows(ws,
                                "FORMATFICHIER=.CSV\nDECIMALES=9\nINTERVALLE=0,00001\nNOMBREPOINTS=2000\n"
                                "DECALAGEVOIE=100\nFONCTIONPRINCIPALE=1\n",
                                2, outcome);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    ASSERT_EQ(rows.size(), 2000u);
    std::vector<double> sine;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        EXPECT_NEAR(rows[j][0], static_cast<double>(j) * 1e-5, 1e-9) << "time of sample " << j;
        sine.push_back(rows[j][1]);
    }
    EXPECT_NEAR(PeakFrequency(sine, 1e-5), 5000.0, 50.0);
    const auto [low, high] = std::minmax_element(sine.begin(), sine.end());
    EXPECT_LT(*low, -10000);
    EXPECT_GT(*high, 10000);
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// A long block far above the settings' value axis: its curve shows while it arrives, on
// an axis framed on its first values, and the values kept are the driver's.
TEST(BlockAcquisition, ALongBlockIsShownOnItsFirstValuesWhileItArrives) {
    auto bench = Bench::Scripted("entrée 0 constante 5000\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nINTERVALLE=0,001\nNOMBREPOINTS=3000\n");
    Script script = {"wait 1", "capture avant.png"};
    script += Menu('m', 'r');
    script += {"wait 1.5", "capture pendant.png", "wait 3"};
    script += SaveAs("long");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto before = ReadPng(ws.File("avant.png"));
    const auto during = ReadPng(ws.File("pendant.png"));
    ASSERT_TRUE(before && during);
    const Difference curve = Compare(*before, *during, PaletteColour(12));
    EXPECT_GT(curve.Width(), 100) << "the curve drawn so far, " << curve.Count << " pixels";
    EXPECT_LT(curve.Right, 290) << "the block was still arriving: its curve stops short of the axis' end";
    const auto saved = ws.Read("long.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows.front()[1], 5000.0);
    EXPECT_EQ(rows.back()[1], 5000.0);
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
