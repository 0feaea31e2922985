// Input that is not what it should be: a data file replaced by a directory, by binary
// junk, by a 100 MB file or by one of 20,000 rows; a configuration file of junk; a help
// file missing. The program says so, keeps what it holds and goes on.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>

namespace e2e {
namespace {

std::string Junk(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Five points of a good file, already in a window when the bad one is read.
constexpr const char* GoodFile =
    "5,\"P\"\n1.000,10.000\n2.000,20.000\n3.000,30.000\n4.000,40.000\n5.000,50.000\n";

struct BadFile {
    const char* name;
    std::function<void(const Workspace&, const std::string& path)> make;
    std::vector<const char*> reasons; // one of them in the message with the file's name
    const char* close = "key Enter";  // what closes the message
    bool refused = true;              // the window on top stays the good one
};

std::string PrintToString(const BadFile& c) {
    return c.name;
}

class BadDataFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadDataFiles, RefusedWithTheFileNamedAndTheOpenWindowKept) {
    const BadFile& c = GetParam();
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    ws.Write("bon.CSV", GoodFile);
    c.make(ws, ws.File("mauvais.CSV"));

    Script script = Load("bon.CSV");
    script += Load("mauvais.CSV");
    script += {"capture message.png", c.close};
    script += SaveAs("bon_apres");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    const auto message = ReadPng(ws.File("message.png"));
    ASSERT_TRUE(message);
    ASSERT_FALSE(ShowsNotYetAvailable(*message)) << "the command shows \"Pas encore disponible\"";
    if (!c.reasons.empty()) {
        EXPECT_TRUE(ShowsText(*message, "mauvais.CSV")) << "the message names the file";
        bool reason = false;
        for (const char* r : c.reasons)
            reason = reason || ShowsText(*message, r);
        EXPECT_TRUE(reason) << "the message gives the reason";
    }
    if (c.refused) {
        const auto kept = ws.Read("bon_apres.CSV");
        ASSERT_TRUE(kept);
        EXPECT_EQ(ReadRows(*kept, ','), ReadRows(GoodFile, ',')) << "the window on top is still the good one";
    }
    EXPECT_TRUE(AnsweredAfterwards(ws)) << "the program answers the next keys";
    if (HasFailure()) ws.Keep();
}

void WriteRows(const std::string& path, long rows) {
    std::ofstream out(path, std::ios::binary);
    out << rows << ",\"P\"\n";
    for (long i = 1; i <= rows; ++i)
        out << i << ".000," << 2 * i << ".000\n";
}

INSTANTIATE_TEST_SUITE_P(
    , BadDataFiles,
    ::testing::Values(
        // The file prompt goes into a directory of that name; Esc leaves it.
        BadFile{"Directory",
                [](const Workspace&, const std::string& path) { mkdir(path.c_str(), 0755); },
                {},
                "key Esc"},
        // Junk may read as a few rows or be refused; either way the program goes on.
        BadFile{"BinaryJunk",
                [](const Workspace& ws, const std::string&) { ws.Write("mauvais.CSV", Junk(64 * 1024, 11)); },
                {},
                "key Enter",
                false},
        BadFile{"HundredMegabytes",
                [](const Workspace&, const std::string& path) {
                    // Well-formed rows, 100 MB of them.
                    std::ofstream out(path, std::ios::binary);
                    out << "9999999,\"P\"\n";
                    std::string block;
                    for (int i = 0; i < 4096; ++i)
                        block += "12.500,-3.250\n";
                    for (std::size_t written = 0; written < 100u << 20; written += block.size())
                        out << block;
                },
                {"trop", "Mémoire insuffisante !"}},
        BadFile{"TwentyThousandRows",
                [](const Workspace&, const std::string& path) { WriteRows(path, 20000); },
                {"trop", "10921"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BadInput, ConfigurationFileOfJunkIsReportedAndTheProgramRuns) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", Junk(8192, 5));
    Script script{"capture depart.png", "key Enter"};
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);
    EXPECT_TRUE(AnsweredAfterwards(ws));
    const auto start = ReadPng(ws.File("depart.png"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(ShowsText(*start, "ONDV.CFG")) << "the refused lines are reported with the file";
    const auto kept = ws.Read("ONDV.CFG");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Junk(8192, 5)) << "the file is left as it was";
    if (HasFailure()) ws.Keep();
}

TEST(BadInput, MissingHelpFileIsReportedWithItsName) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    Script script{"key F1", "capture aide.png", "key Enter"};
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script, {.Arguments = {"FICHAIDE=absent.aid"}});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto help = ReadPng(ws.File("aide.png"));
    ASSERT_TRUE(help);
    EXPECT_TRUE(ShowsText(*help, "absent.aid"));
    EXPECT_TRUE(ShowsText(*help, "introuvable"));
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
