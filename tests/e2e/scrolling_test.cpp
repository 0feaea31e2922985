// A scrolling run at 1 ms goes on past its points until a key: the memo has every
// point, the window the last ones with their own times and values, and the journal of
// the run is written beside the saved file.

#include "e2e_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(ScrollingRun, GoesOnUntilAKeyTheMemoHoldingEveryPointAndTheWindowTheLast) {
    auto bench = Bench::Scripted("entrée 0 rampe 0 1000\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nDECIMALES=6\nINTERVALLE=0,001\nNOMBREPOINTS=200\n"
                         "MEMO=oui\nDEFILEMENT=oui\n");
    Script script = Menu('m', 'a');
    script += {"wait 3", "key Esc", "wait 1"};
    script += SaveAs("defile");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto memo = ws.Read("MEMO.CSV");
    ASSERT_TRUE(memo);
    const auto lines = ReadRows(*memo, ',');
    const auto saved = ws.Read("defile.CSV");
    ASSERT_TRUE(saved) << "the window was not saved";
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 200u) << "the window keeps its points";
    ASSERT_GT(lines.size(), 1000u) << "about 3 s at 1 ms went to the memo";
    // The memo's line count is the run's: one a millisecond, from t = 0 to the last point.
    EXPECT_NEAR(static_cast<double>(lines.size()), lines.back()[0] / 0.001 + 1, lines.size() * 0.02);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_GT(lines[i][0], lines[i - 1][0]) << "memo line " << i;
    // The window holds the memo's last 200 points, times and values alike.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& line = lines[lines.size() - rows.size() + i];
        ASSERT_NEAR(rows[i][0], line[0], 1e-5) << "time of point " << i; // the memo writes 5 decimals
        ASSERT_NEAR(rows[i][1], line[1], 1e-3) << "value of point " << i;
    }

    const auto journal = ws.Read("defile.JOURNAL");
    ASSERT_TRUE(journal) << "a window that came from an acquisition has its journal";
    EXPECT_NE(journal->find("intervalle demandé : 0,001 s"), std::string::npos) << *journal;
    EXPECT_NE(
        journal->find("nombre de points : 200 dans la fenêtre, " + std::to_string(lines.size()) + " reçus"),
        std::string::npos)
        << *journal;
    EXPECT_NE(journal->find("fichier-mémo : MEMO.CSV"), std::string::npos) << *journal;
    EXPECT_NE(journal->find("pilote de l'interruption 250 : "), std::string::npos) << *journal;
    if (HasFailure()) ws.Keep();
}

TEST(ScrollingRun, NoJournalForALoadedWindowOrWhenTurnedOff) {
    auto bench = Bench::Scripted("entrée 0 constante 1234\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nINTERVALLE=0,01\nNOMBREPOINTS=5\nJOURNAL=non\n");
    Script script = Menu('m', 'a');
    script += {"wait 2"};
    script += SaveAs("sans");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_TRUE(ws.Exists("sans.CSV"));
    EXPECT_FALSE(ws.Exists("sans.JOURNAL")) << "JOURNAL=non";

    // A file loaded and saved again did not come from an acquisition here.
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    Script again = Load("sans.CSV");
    again += {"wait 1"};
    again += SaveAs("copie");
    const Outcome second = RunProgram(ws, again);
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_TRUE(ws.Exists("copie.CSV"));
    EXPECT_FALSE(ws.Exists("copie.JOURNAL"));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
