// The program under strain: the driver killed during an acquisition and while the status
// window refreshes, fifty graph windows at once, and the longest acquisition at the
// shortest interval with the memo on.

#include "e2e_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace e2e {
namespace {

using testsupport::Eventually;

std::size_t MemoRows(const Workspace& ws) {
    const auto memo = ws.Read("MEMO.CSV");
    return memo ? ReadRows(*memo, ',').size() : 0;
}

TEST(DriverLoss, KilledDuringAnAcquisitionTheMeasuredPointsStay) {
    auto bench = Bench::Scripted("entrée 0 rampe 0 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0,05\nNOMBREPOINTS=400\nMEMO=oui\nFORMATFICHIER=.CSV\n");
    Script script = Menu('m', 'a');
    script += {"wait 4", "capture perte.png", "key Enter"};
    script += SaveAs("apres");
    script += Alive("vivant.png");
    ProgramRun run(ws, script);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(Eventually([&] { return MemoRows(ws) >= 10; }, 15)) << "the acquisition did not start";
    bench->Driver().Kill();
    const Outcome outcome = run.Wait(60);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    const auto lost = ReadPng(ws.File("perte.png"));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(ShowsText(*lost, "ne répond plus")) << "the loss is said";
    const auto saved = ws.Read("apres.CSV");
    ASSERT_TRUE(saved) << "the window was not saved after the loss";
    const auto rows = ReadRows(*saved, ',');
    const auto memo = ReadRows(*ws.Read("MEMO.CSV"), ',');
    EXPECT_GE(rows.size(), 10u);
    EXPECT_LT(rows.size(), 400u) << "the acquisition stopped at the loss";
    ASSERT_EQ(rows.size(), memo.size()) << "the window and the memo hold the same points";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i][0], memo[i][0], 0.0006);
        EXPECT_DOUBLE_EQ(rows[i][1], memo[i][1]);
    }
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(DriverLoss, KilledDuringTheStatusRefreshThenAnotherDriverIsFound) {
    auto bench = Bench::Scripted("entrée 0 constante 10\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0,05\nNOMBREPOINTS=20\nMEMO=oui\nFORMATFICHIER=.CSV\n");
    // The status window reads the channels every 40 ticks (about 2.2 s).
    Script script{"capture depart.png", "wait 5", "capture perdu.png", "key Enter", "wait 3"};
    script += Menu('m', 'a');
    script += {"wait 3"};
    script += SaveAs("apres");
    script += Alive("vivant.png");
    ProgramRun run(ws, script);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(Eventually([&] { return ws.Exists("depart.png"); }, 15)) << "the program did not start";
    bench->Driver().Kill();
    ASSERT_TRUE(Eventually([&] { return ws.Exists("perdu.png"); }, 20));
    // A new driver on the same interrupt, found again while the program waits.
    std::ofstream(bench->Directory().File("banc2.txt")) << "entrée 0 constante 4321\n";
    auto again = pilote::DriverProcess::StartPilote(
        PiloteBinary(), 250, {"--banc", "script:" + bench->Directory().File("banc2.txt")},
        bench->Directory().File("pilote2.err"));
    const Outcome outcome = run.Wait(60);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    const auto lost = ReadPng(ws.File("perdu.png"));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(ShowsText(*lost, "ne répond plus")) << "the loss is said";
    EXPECT_TRUE(AnsweredAfterwards(ws));
    ASSERT_TRUE(again) << "the second driver did not start";
    const auto saved = ws.Read("apres.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& row : rows)
        EXPECT_EQ(row[1], 4321.0) << "read from the second driver";
    if (HasFailure()) ws.Keep();
}

TEST(Strain, FiftyGraphWindowsAtOnce) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    std::string file = "7,\"P\"\n";
    for (int i = 1; i <= 7; ++i)
        file += std::to_string(i) + ".000," + std::to_string(i * i) + ".000\n";
    ws.Write("carres.CSV", file);
    Script script;
    for (int i = 0; i < 50; ++i)
        script += Load("carres.CSV");
    script += {"capture cinquante.png"};
    script += SaveAs("dernier");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);
    const auto saved = ws.Read("dernier.CSV");
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadRows(*saved, ','), ReadRows(file, ','));
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

// The longest window at the shortest interval: about 110 s. A key waiting would end the
// acquisition, so the script waits past its end before it goes on.
TEST(Strain, FullWindowAtTheShortestIntervalMemoHoldsExactlyItsPoints) {
    auto bench = Bench::Scripted("entrée 0 rampe 0 7\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0,01\nNOMBREPOINTS=10921\nMEMO=oui\nFORMATFICHIER=.CSV\nDECIMALES=5\n");
    Script script = Menu('m', 'a');
    script += {"wait 130"};
    script += SaveAs("complet");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script, {.Seconds = 240});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto saved = ws.Read("complet.CSV");
    const auto memoText = ws.Read("MEMO.CSV");
    ASSERT_TRUE(saved && memoText);
    const auto rows = ReadRows(*saved, ','), memo = ReadRows(*memoText, ',');
    ASSERT_EQ(rows.size(), 10921u);
    ASSERT_EQ(memo.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], memo[i]) << "point " << i + 1;
        if (i > 0) {
            ASSERT_GT(rows[i][0], rows[i - 1][0]) << "point " << i + 1;
        }
    }
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
