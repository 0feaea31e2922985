// Files met in a classroom: saved yesterday under another format, or named with the
// wrong extension.

#include "e2e_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Three points of a capacitor's charge as our CSV writer puts them.
constexpr const char* ChargeCsv = "3,\"Uc (V)\",\"E (V)\"\r\n"
                                  "0.000,0.000,5.000\r\n"
                                  "1.000,1.967,5.000\r\n"
                                  "2.000,3.161,5.000\r\n";

// The settings ask for .DIF while the file loaded is a .CSV, so the two directions are told apart:
// reading has to follow the file's extension, and saving has to give copie.DIF, the name read back
// below.
TEST(ClassroomFiles, AFileOpensByItsExtensionWhateverTheChosenFormat) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.DIF\n");
    ws.Write("charge_rc.CSV", ChargeCsv);
    Script script = Load("charge_rc.CSV");
    script += {"capture fenetre.png"};
    // The save keeps the chosen format.
    script += SaveAs("copie");
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto shown = ReadPng(ws.File("fenetre.png"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(ShowsText(*shown, "aucune mesure dans"));
    const auto copy = ws.Read("copie.DIF");
    ASSERT_TRUE(copy) << "no window opened from the .CSV";
    // 3.161 stands in the last row of ChargeCsv, so finding it shows the reading went to the end;
    // the label shows the header line came through as well.
    EXPECT_NE(copy->find("3.161"), std::string::npos) << *copy;
    EXPECT_NE(copy->find("\"Uc (V)\""), std::string::npos) << *copy;
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

TEST(ClassroomFiles, AContentThatIsNotOfItsExtensionIsSaidSo) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    struct Case {
        const char* name;
        const char* content;
        const char* message;
    } cases[] = {
        {"faux.DIF", ChargeCsv, "« faux.DIF » n'est pas un fichier DIF valide (ligne 1)"},
        {"faux.WOR", ChargeCsv, "« faux.WOR » n'est pas un fichier WOR valide (ligne 1)"},
        {"faux.CSV", "TABLE\r\n0,1\r\n\"\"\r\n", "« faux.CSV » n'est pas un fichier CSV valide (ligne 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new workspace for each case, so a capture left by the previous one cannot pass for
        // this one's.
        Workspace ws;
        ws.Write(c.name, c.content);
        Script script = Load(c.name);
        // Captured before Enter, while the message is still up.
        script += {"capture message.png", "key Enter"};
        script += Alive("vivant.png");
        const Outcome outcome = RunProgram(ws, script);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        const auto message = ReadPng(ws.File("message.png"));
        ASSERT_TRUE(message);
        EXPECT_TRUE(ShowsText(*message, c.message));
        EXPECT_FALSE(ShowsText(*message, "aucune mesure dans"));
        EXPECT_TRUE(AnsweredAfterwards(ws));
        // HasFailure covers the whole test, so once a case has failed, the later workspaces are
        // kept too.
        if (HasFailure()) ws.Keep();
    }
}

} // namespace
} // namespace e2e
