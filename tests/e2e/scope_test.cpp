// The oscilloscope against the simulated bench with its Gaussian noise: sweeps of
// 1,000 points at 10 µs until a key, the window left with the mean of the last N, whose
// noise is about 1/sqrt(N) of one sweep's.

#include "dialog_text.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace e2e {
namespace {

// The standard deviation of the main column of the window saved after a run.
std::optional<double> SweepNoise(int averaging, std::size_t& points, std::string& journal) {
    auto bench = Bench::Pilote({"--bruit", "2mV", "--graine", "7"});
    if (!bench) return std::nullopt;
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nDECIMALES=6\nINTERVALLE=0,00001\nNOMBREPOINTS=1000\n"
                         "FONCTIONPRINCIPALE=8\nOSCILLOSCOPEMOYENNE=" +
                             std::to_string(averaging) + "\n");
    Script script = Menu('m', 'o');
    script += {"key Enter", "wait 3", "key Esc", "wait 1"};
    script += SaveAs("balayage");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    journal = ws.Read("balayage.JOURNAL").value_or("");
    const auto saved = ws.Read("balayage.CSV");
    if (!saved) return std::nullopt;
    const auto rows = ReadRows(*saved, ',');
    points = rows.size();
    if (rows.size() < 2) return std::nullopt;
    double mean = 0, square = 0;
    for (const auto& r : rows)
        mean += r[1] / static_cast<double>(rows.size());
    for (const auto& r : rows)
        square += (r[1] - mean) * (r[1] - mean) / static_cast<double>(rows.size() - 1);
    return std::sqrt(square);
}

TEST(Oscilloscope, TheMeanOfSixteenSweepsHasAQuarterOfTheNoise) {
    std::size_t one = 0, sixteen = 0;
    std::string journal;
    const auto single = SweepNoise(1, one, journal);
    const auto averaged = SweepNoise(16, sixteen, journal);
    ASSERT_TRUE(single && averaged) << "the sweeps were not saved";
    EXPECT_EQ(one, 1000u);
    EXPECT_EQ(sixteen, 1000u);
    ASSERT_GT(*single, 0);
    const double ratio = *single / *averaged;
    EXPECT_GT(ratio, 3.0) << *single << " then " << *averaged;
    EXPECT_LT(ratio, 5.3) << *single << " then " << *averaged;
    EXPECT_NE(journal.find("oscilloscope : dernier balayage, moyenne de 16 balayages au plus\n"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("mode : acquisition rapide, cadencée par l'interface\n"), std::string::npos)
        << journal;
    EXPECT_NE(journal.find("nombre de points : 1000\n"), std::string::npos) << journal;
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// With the witness and the spectrum the sweeps go on, the rate shown in the window's
// corner, with the large display open beside them; the spectrum window, on top, is
// saved as any other.
TEST(Oscilloscope, WitnessSpectrumAndTheLargeDisplayAlongside) {
    auto bench = Bench::Simulated();
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nINTERVALLE=0,00001\nNOMBREPOINTS=1000\nFONCTIONPRINCIPALE=6\n"
                         "OSCILLOSCOPEMOYENNE=4\nOSCILLOSCOPETEMOIN=oui\nOSCILLOSCOPESPECTRE=oui\n");
    Script script = Menu('o', 'a');
    script += Menu('m', 'o');
    script += {"key Enter", "wait 2", "capture ws.png", "key Esc", "wait 1"};
    script += SaveAs("temoin");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto image = ReadPng(ws.File("ws.png"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(ShowsTextInFont(*image, " balayages/s", toolkit::SmallFont));
    const auto saved = ws.Read("temoin.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 256u) << "half of a 512-point transform";
    // The 440 Hz tone's line stands out of its neighbours, past the mean's bin 0.
    std::size_t peak = 1;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i][1] > rows[peak][1]) peak = i;
    EXPECT_NEAR(rows[peak][0], 440, 2 * (rows[1][0] - rows[0][0])) << "the line of the tone";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
