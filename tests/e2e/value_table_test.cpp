// The value table is a mode of its window: its keys and buttons act only while it is
// shown, and "afficher Graphe" gives the window back as it was before the table.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

// Thirty points of three columns: more rows than the table shows.
std::string ThreeColumns() {
    std::string text = "30,\"P\",\"A\"\n";
    for (int i = 1; i <= 30; ++i)
        text +=
            std::to_string(i) + ".000," + std::to_string(10 * i) + ".000,-" + std::to_string(i) + ".000\n";
    return text;
}

TEST(ValueTable, ItsKeysDoNothingOnTheGraphAndTheGraphComesBackWhole) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    ws.Write("mesures.CSV", ThreeColumns());
    Script script = Load("mesures.CSV");
    script += {"capture avant.png"};
    script += Menu('e', 'e');
    script += {"capture table.png"};
    script += Menu('e', 'g'); // "afficher Graphe", the first of the two items of that letter
    script += {"key Enter", "key ctrl+s", "key ctrl+a", "capture graphe.png"};
    script += SaveAs("apres");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto saved = ws.Read("apres.CSV");
    ASSERT_TRUE(saved);
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 30u) << "Ctrl+S and Ctrl+A on the graph changed the points";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], i + 1.0);
        EXPECT_EQ(rows[i][1], 10.0 * (i + 1));
    }
    const auto before = ReadPng(ws.File("avant.png"));
    const auto after = ReadPng(ws.File("graphe.png"));
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(*before == *after) << "the graph after the table is not the graph before it";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
