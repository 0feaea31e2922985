// Files as a user meets them: a spreadsheet's file with numbers in exponent form, a long
// RRR file, a name typed without its extension, a file without any measurement, a pipe
// named as the text to show, a save over an existing file, the temporary file an
// interrupted save left, and a configuration file named but missing. Each is read right or told, and the
// program goes on.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <string>

namespace e2e {
namespace {

// The rows of a saved ".CSV" file (its count line does not read as numbers).
std::vector<std::vector<double>> SavedRows(const Workspace& ws, std::string_view name) {
    const auto text = ws.Read(name);
    if (!text) return {};
    return ReadRows(*text, ',');
}

TEST(FilesAsWritten, SpreadsheetExponentsAndATypedNameWithoutExtensionReadAsTheirValues) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    // As Gnumeric writes 1000000, 0.0015 and -0.012.
    ws.Write("tableur.CSV", "3,\"P\",\"A\"\n1,1e+06,-1.2e-2\n2,1.5E-3,3\n3,-2e3,1E+02\n");
    Script script = Load("tableur"); // typed without its extension
    script += SaveAs("copie");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const std::vector<std::vector<double>> expected = {{1, 1e6, -0.012}, {2, 0.002, 3}, {3, -2000, 100}};
    EXPECT_EQ(SavedRows(ws, "copie.CSV"), expected) << ws.Read("copie.CSV").value_or("(no file)");
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(FilesAsWritten, ALongRrrFileReloadsWhole) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.RRR\n");
    std::string rrr = "EVARISTE REGRESSI 2.0\r\nmesures\r\n T P\r\nt\r\nP\r\n\xFB"
                      "2 EXPR VARIABLE\r\n\r\n\r\n\xFB"
                      "2 INCERT VARIABLE\r\n\r\n\r\n\xFB"
                      "2 UNITE VARIABLE\r\nT\r\nP\r\nT\r\n\r\n\x7F\r\n";
    for (int i = 1; i <= 1200; ++i)
        rrr += " " + std::to_string(i) + " " + std::to_string(2 * i) + "\r\n";
    ws.Write("long.RRR", rrr);
    Script script = Load("long.RRR");
    script += ChooseFormat(".CSV");
    script += SaveAs("copie");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto rows = SavedRows(ws, "copie.CSV");
    ASSERT_EQ(rows.size(), 1200u);
    EXPECT_EQ(rows.back(), (std::vector<double>{1200, 2400}));
    if (HasFailure()) ws.Keep();
}

TEST(FilesAsWritten, AFileWithoutMeasurementsIsToldAndOpensNoWindow) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.DIF\n");
    ws.Write("vide.DIF", "");
    Script script = Load("vide.DIF");
    script += {"capture message.png", "key Enter"};
    // With no window open, the save of a window has nothing to write.
    script += SaveAs("copie");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto message = ReadPng(ws.File("message.png"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(ShowsText(*message, "aucune mesure dans"));
    EXPECT_TRUE(ShowsText(*message, "vide.DIF"));
    EXPECT_FALSE(ws.Exists("copie.DIF")) << "an empty window was opened";
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(FilesAsWritten, APipeNamedAsTheTextToShowIsRefusedWithoutWaiting) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ASSERT_EQ(mkfifo(ws.File("tube.txt").c_str(), 0600), 0);
    Script script{"capture message.png", "key Enter"};
    script += Alive("vivant.png");
    // No one writes into the pipe: a viewer that waited would hold the program until
    // it is killed.
    const Outcome outcome = RunProgram(ws, script, {.Arguments = {"FICHTEXTE=tube.txt"}, .Seconds = 30});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto message = ReadPng(ws.File("message.png"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(ShowsText(*message, "ce n'est pas un fichier ordinaire"));
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(FilesAsWritten, ASaveOverAFileLeavesNoStaleTemporaryFile) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    ws.Write("bon.CSV", "2,\"P\"\n1.000,10.000\n2.000,-0.0001\n");
    ws.Write("ancien.CSV", "1,\"P\"\n1.000,1.000\n");
    // What a save killed before its rename left, three minutes ago.
    const std::string stale = ws.File(".ancien.CSV.31337-0.tmp");
    ws.Write(".ancien.CSV.31337-0.tmp", "1,\"P\"\n");
    const timeval past[2] = {{std::time(nullptr) - 180, 0}, {std::time(nullptr) - 180, 0}};
    ASSERT_EQ(utimes(stale.c_str(), past), 0);

    Script script = Load("bon.CSV");
    script += SaveAs("ancien");
    script += {"key Enter"}; // "remplacer le fichier « ancien.CSV » ?": yes
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto saved = ws.Read("ancien.CSV");
    ASSERT_TRUE(saved);
    // The negative value that rounds to zero keeps its sign.
    EXPECT_NE(saved->find("2.000,-0.000\r\n"), std::string::npos) << *saved;
    EXPECT_FALSE(ws.Exists(".ancien.CSV.31337-0.tmp")) << "the stale temporary file is still there";
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(FilesAsWritten, AConfigurationFileNamedButMissingIsTold) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    Script script{"capture depart.png", "key Enter"};
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script, {.Arguments = {"FICHCONFIG=absent.cfg"}});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto start = ReadPng(ws.File("depart.png"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(ShowsText(*start, "absent.cfg : fichier introuvable"));
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
