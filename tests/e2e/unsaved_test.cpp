// Measurements are never lost by a question: quitting asks while a window holds points
// changed since they were last loaded or saved, and "Clore" left with Esc keeps the
// window.

#include "e2e_support.h"

#include "dialog_text.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

const char* const Question = "Des mesures ne sont pas sauvegardées : quitter quand même ?";
// Eight points, enough for a derivative.
const char* const Squares =
    "8,\"P\"\n1.000,10.000\n2.000,40.000\n3.000,90.000\n4.000,160.000\n5.000,250.000\n"
    "6.000,360.000\n7.000,490.000\n8.000,640.000\n";

TEST(UnsavedMeasurements, QuittingAsksOnlyForPointsChangedSinceLoadedOrSaved) {
    struct Case {
        const char* what;
        Script before; // after which "Quitter" is chosen
        bool asks;
    };
    Script edited = Load("carres.CSV");
    edited += Menu('e', 'e');
    edited += {"key ctrl+s"};
    Script transformed = Load("carres.CSV");
    transformed += Menu('t', 'd'); // Dérivée
    Script acquired = Menu('m', 'a');
    acquired += {"wait 1"};
    Script acquiredSaved = acquired;
    acquiredSaved += SaveAs("gardees");
    Script fast = Menu('m', 'r'); // Acquisition rapide
    fast += {"wait 1"};
    Script loaded = Load("carres.CSV");
    const Case cases[] = {
        {"a file just loaded", loaded, false},
        {"a row deleted in the table", edited, true},
        {"a derivative", transformed, true},
        {"an acquisition", acquired, true},
        {"an acquisition saved", acquiredSaved, false},
        {"a fast acquisition", fast, true},
    };
    for (const Case& c : cases) {
        auto bench = Bench::Scripted("entrée 0 rampe 0 1\n");
        ASSERT_TRUE(bench);
        Workspace ws;
        ws.Write("ONDV.CFG", "INTERVALLE=0,05\nNOMBREPOINTS=5\nFORMATFICHIER=.CSV\n");
        ws.Write("carres.CSV", Squares);
        Script script = c.before;
        script += Menu('f', 'q');
        script += {"capture question.png", "key Esc"};
        script += Alive("vivant.png");
        // Enter, the reflex key, answers "Non" too.
        script += Menu('f', 'q');
        script += {"key Enter"};
        script += Alive("entree.png");
        script += Menu('f', 'q');
        script += {"key alt+o", "capture apres.png"};
        const Outcome outcome = RunProgram(ws, script);
        EXPECT_EQ(outcome.ExitCode, 0) << c.what << outcome.Err;
        EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos) << c.what;
        if (c.asks) {
            const auto question = ReadPng(ws.File("question.png"));
            ASSERT_TRUE(question) << c.what;
            EXPECT_TRUE(ShowsDialogText(*question, Question)) << c.what;
            const auto alive = ReadPng(ws.File("vivant.png"));
            ASSERT_TRUE(alive) << c.what << ": Esc did not keep the program";
            EXPECT_TRUE(ShowsCredits(*alive)) << c.what;
            const auto afterEnter = ReadPng(ws.File("entree.png"));
            ASSERT_TRUE(afterEnter) << c.what << ": Enter quit";
            EXPECT_TRUE(ShowsCredits(*afterEnter)) << c.what;
            EXPECT_FALSE(ws.Exists("apres.png")) << c.what << ": \"Oui\" quits";
        } else {
            EXPECT_FALSE(ws.Exists("question.png")) << c.what << ": quit without a question";
        }
        if (HasFailure()) ws.Keep();
    }
}

TEST(UnsavedMeasurements, CloseLeftWithEscKeepsTheWindowAndItsPoints) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    ws.Write("carres.CSV", Squares);
    Script script = Load("carres.CSV");
    script += Menu('l', 'c'); // Clore: "sauvegarder les mesures ?"
    script += {"key Esc"};
    script += SaveAs("apres");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto saved = ws.Read("apres.CSV");
    ASSERT_TRUE(saved) << "the window was closed";
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][1], (i + 1.0) * (i + 1.0) * 10);
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
