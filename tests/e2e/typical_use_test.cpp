// The typical use: a timed acquisition with the memo on, its derivative, saved in each of
// the five formats and read back, each into its own window.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace e2e {
namespace {

constexpr const char* Formats[] = {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"};

TEST(TypicalUse, AcquisitionDerivativeSavedInEveryFormatAndReadBack) {
    auto bench = Bench::Scripted("entrée 0 rampe 0 3\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "INTERVALLE=0,05\nNOMBREPOINTS=20\n");

    Script script = Menu('o', 'm'); // fichier-Mémo on
    script += Menu('m', 'a');
    script += {"wait 3", "capture acquise.png"};
    script += Menu('t', 'd');
    for (const char* format : Formats) {
        script += ChooseFormat(format);
        script += SaveAs("derivee");
    }
    // Each file into a new window, which is saved again as ".CSV" to read what it holds.
    for (const char* format : Formats) {
        script += ChooseFormat(format);
        script += Load(std::string("derivee") + format);
        script += {"capture charge" + std::string(format + 1) + ".png"};
        script += ChooseFormat(".CSV");
        script += SaveAs(std::string("relu") + (format + 1));
    }
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    if (auto shot = ReadPng(ws.File("acquise.png"))) {
        ASSERT_FALSE(ShowsNotYetAvailable(*shot)) << "the command shows \"Pas encore disponible\"";
    }
    const auto memoText = ws.Read("MEMO.CSV");
    ASSERT_TRUE(memoText) << "no memo written";
    const auto memo = ReadRows(*memoText, ',');
    ASSERT_EQ(memo.size(), 20u);
    // The slope from each point to the next; the last point repeats the last slope.
    std::vector<double> slope(memo.size());
    for (std::size_t i = 0; i + 1 < memo.size(); ++i)
        slope[i] = (memo[i + 1][1] - memo[i][1]) / (memo[i + 1][0] - memo[i][0]);
    slope.back() = slope[slope.size() - 2];

    std::string first;
    for (const char* format : Formats) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(ws.Exists(std::string("derivee") + format)) << "not saved";
        if (auto shot = ReadPng(ws.File("charge" + std::string(format + 1) + ".png"))) {
            ASSERT_FALSE(ShowsNotYetAvailable(*shot)) << "the command shows \"Pas encore disponible\"";
        }
        const auto back = ws.Read(std::string("relu") + (format + 1) + ".CSV");
        if (!back) {
            ws.Keep();
            ADD_FAILURE() << "the window read from the file was not saved again";
            continue;
        }
        const auto rows = ReadRows(*back, ',');
        ASSERT_EQ(rows.size(), memo.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_GE(rows[i].size(), 2u);
            EXPECT_NEAR(rows[i][0], memo[i][0], 0.0006) << "time of point " << i + 1;
            EXPECT_NEAR(rows[i][1], slope[i], 0.002 * std::fabs(slope[i]) + 0.002)
                << "slope at point " << i + 1;
        }
        if (first.empty())
            first = *back;
        else
            EXPECT_EQ(*back, first) << "differs from what the first format gave";
    }
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
