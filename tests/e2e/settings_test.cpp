// Settings changed through the menus, saved, and back after a restart.

#include "e2e_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

Script Retype(const std::string& text) {
    Script s{"key End"};
    for (int i = 0; i < 16; ++i)
        s.push_back("key Backspace");
    s.push_back("text " + text);
    return s;
}

bool HasLine(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(Settings, SavedThenBackAfterARestart) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    Script first = ChooseFormat(".WOR");
    first += Menu('o', 'm'); // fichier-Mémo
    first += Menu('o', 'g'); // Gros traits
    first += Menu('p', 't'); // Temps de mesure: interval, then point count
    first += Retype("0,05");
    first += {"key Tab"};
    first += Retype("40");
    first += {"key Enter"};
    first += Menu('o', 's'); // Sauver réglages, under the name offered
    first += {"capture sauve.png", "key Enter", "capture sauve2.png"};
    const Outcome one = RunProgram(ws, first);
    EXPECT_EQ(one.ExitCode, 0) << one.Err;
    const auto saved = ws.Read("ONDV.CFG");
    ASSERT_TRUE(saved) << "no configuration file written";
    for (const char* line : {"FORMATFICHIER=.WOR", "MEMO=oui", "OUIGROSTRAITS=oui", "INTERVALLE=0.05",
                             "NOMBREPOINTS=40", "TMAX=2"})
        EXPECT_TRUE(HasLine(*saved, line)) << line;

    // The restarted program reads it at start-up: what it saves again is the same text,
    // and its acquisition takes 40 points into the memo.
    Script second = Menu('m', 'a');
    second += {"wait 4"};
    second += Menu('o', 's');
    second += Retype("COPIE.CFG");
    second += {"key Enter"};
    const Outcome two = RunProgram(ws, second);
    EXPECT_EQ(two.ExitCode, 0) << two.Err;
    const auto again = ws.Read("COPIE.CFG");
    ASSERT_TRUE(again) << "the restarted program did not save";
    EXPECT_EQ(*again, *saved);
    const auto memo = ws.Read("MEMO.CSV");
    ASSERT_TRUE(memo) << "the memo setting did not come back";
    EXPECT_EQ(ReadRows(*memo, ',').size(), 40u);
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
