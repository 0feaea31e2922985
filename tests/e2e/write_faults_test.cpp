// Writes that fail: the memo, a saved file, the settings and the printer sink on a full
// disk (/dev/full) or in a read-only directory. Each is reported in a message naming the
// file and the reason; the data stay in their window and the program goes on.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

enum class Target { Memo, Save, Settings, Printer };
enum class Fault { DiskFull, ReadOnly };

struct WriteFault {
    const char* name;
    Target target;
    Fault fault;
};

std::string PrintToString(const WriteFault& c) {
    return c.name;
}

class WriteFaults : public ::testing::TestWithParam<WriteFault> {};

// The file that fails and what the message says of it.
struct Expectation {
    std::string file;
    std::vector<std::string> reasons;
};

TEST_P(WriteFaults, ReportedWithTheFileAndTheReasonAndNothingLost) {
    const WriteFault& c = GetParam();
    auto bench = Bench::Scripted("entrée 0 rampe 100 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    // The program runs in "travail"; the failing place is "travail" itself (memo) or
    // "travail/cible" (the others).
    const std::string work = ws.Directory("travail");
    const std::string target = ws.Directory("travail/cible");
    const std::string settings = "INTERVALLE=0,05\nNOMBREPOINTS=20\nFORMATFICHIER=.CSV\nMEMO=" +
                                 std::string(c.target == Target::Memo ? "oui" : "non") +
                                 "\nSORTIELPT1=cible/" +
                                 (c.fault == Fault::DiskFull ? "imprimante" : "imprimante.prn") + "\n";
    ws.Write("travail/ONDV.CFG", settings);

    std::string failing; // name as the program is given it
    switch (c.target) {
    case Target::Memo:
        failing = "MEMO.CSV";
        break;
    case Target::Save:
        failing = "cible/mesures.CSV";
        break;
    case Target::Settings:
        failing = "cible/reglages.CFG";
        break;
    case Target::Printer:
        failing = c.fault == Fault::DiskFull ? "cible/imprimante" : "cible/imprimante.prn";
        break;
    }
    const std::string failingPath = work + "/" + failing;
    if (c.fault == Fault::DiskFull) {
        ASSERT_EQ(symlink("/dev/full", failingPath.c_str()), 0);
    } else if (!ws.MakeReadOnly(c.target == Target::Memo ? work : target)) {
        GTEST_SKIP() << "this file system does not make a directory read-only for this user";
    }

    // Captures go outside the directory that may be read-only.
    const std::string shot = "capture " + ws.File("message.png");
    Script script = Menu('m', 'a');
    script += {"wait 3"};
    switch (c.target) {
    case Target::Memo:
        script += {shot, "key Enter"};
        break;
    case Target::Save:
        script += SaveAs("cible/mesures");
        // The link to the device exists: "remplacer le fichier ?", yes.
        if (c.fault == Fault::DiskFull) script += {"key Enter"};
        script += {shot, "key Enter"};
        break;
    case Target::Settings:
        script += Menu('o', 's');
        script += {"key End"};
        for (int i = 0; i < 12; ++i)
            script.push_back("key Backspace");
        script += {"text cible/reglages.CFG", "key Enter", shot, "key Enter"};
        break;
    case Target::Printer:
        script += Menu('e', 'v'); // imprimer Valeurs
        script += {shot, "key Enter"};
        break;
    }
    // Nothing lost: the window's points are saved where writing works.
    script += SaveAs("../gardees");
    script += Alive(ws.File("vivant.png"));
    const Outcome outcome = RunProgram(ws, script, {.Directory = work});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);

    const auto message = ReadPng(ws.File("message.png"));
    ASSERT_TRUE(message);
    ASSERT_FALSE(ShowsNotYetAvailable(*message)) << "the command shows \"Pas encore disponible\"";
    const std::string shownName = failing.substr(failing.rfind('/') + 1);
    EXPECT_TRUE(ShowsText(*message, shownName)) << "the message names " << shownName;
    bool reason = false;
    for (const char* r : {"disque plein", "permission refusée", "disque protégé en écriture",
                          "système de fichiers en lecture seule", "ce n'est pas un fichier ordinaire"})
        reason = reason || ShowsText(*message, r);
    EXPECT_TRUE(reason) << "the message gives the reason";

    const auto kept = ws.Read("gardees.CSV");
    ASSERT_TRUE(kept) << "the window could not be saved afterwards";
    EXPECT_EQ(ReadRows(*kept, ',').size(), 20u);
    EXPECT_TRUE(AnsweredAfterwards(ws)) << "the program answers the next keys";
    if (c.fault == Fault::DiskFull) {
        struct stat st {};
        EXPECT_EQ(lstat(failingPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link to the device stays as it was";
    }
    if (HasFailure()) ws.Keep();
}

INSTANTIATE_TEST_SUITE_P(
    , WriteFaults,
    ::testing::Values(WriteFault{"MemoOnFullDisk", Target::Memo, Fault::DiskFull},
                      WriteFault{"MemoInReadOnlyDirectory", Target::Memo, Fault::ReadOnly},
                      WriteFault{"SaveOnFullDisk", Target::Save, Fault::DiskFull},
                      WriteFault{"SaveInReadOnlyDirectory", Target::Save, Fault::ReadOnly},
                      WriteFault{"SettingsOnFullDisk", Target::Settings, Fault::DiskFull},
                      WriteFault{"SettingsInReadOnlyDirectory", Target::Settings, Fault::ReadOnly},
                      WriteFault{"PrinterOnFullDisk", Target::Printer, Fault::DiskFull},
                      WriteFault{"PrinterInReadOnlyDirectory", Target::Printer, Fault::ReadOnly}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace e2e
