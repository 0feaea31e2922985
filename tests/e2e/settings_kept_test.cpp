// "~Q~uitter" after the settings changed: the question, and what each answer does.

#include "dialog_text.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr const char* Question = "Les réglages ont changé : les enregistrer dans ONDV.CFG ?";

// Choosing a format makes the settings differ from those at the start, so Quit has something to
// ask. Each answer is judged by two files: vivant.png, captured only if the program is still
// there, and ONDV.CFG, present only if the answer wrote it.
TEST(SettingsKept, QuitAsksWhetherToSaveChangedSettings) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    struct Case {
        const char* what;
        Script answer;
        bool quits, saved;
    } cases[] = {
        {"Esc stays in the program", {"key Esc"}, false, false},
        {"Annuler stays too", {"key Tab", "key Tab", "key Enter"}, false, false},
        {"Non quits without writing", {"key alt+n"}, true, false},
        {"Oui writes the file, then quits", {"key alt+o"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, without ONDV.CFG: the file found at the end can only come
        // from this case's answer, not from an earlier one.
        Workspace ws;
        Script script = ChooseFormat(".WOR");
        script += Menu('f', 'q');
        script += {"capture question.png"};
        script += c.answer;
        // Added even where the program should quit: these keys then find no program, and the
        // missing capture is the proof.
        script += Alive("vivant.png");
        const Outcome outcome = RunProgram(ws, script);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        const auto question = ReadPng(ws.File("question.png"));
        ASSERT_TRUE(question);
        EXPECT_TRUE(ShowsDialogText(*question, Question));
        EXPECT_EQ(ws.Exists("vivant.png"), !c.quits);
        const auto saved = ws.Read("ONDV.CFG");
        EXPECT_EQ(saved.has_value(), c.saved);
        if (saved) {
            // The line breaks on both sides make this match a whole line, not the end of a longer
            // name or the start of a longer value.
            EXPECT_NE(saved->find("\nFORMATFICHIER=.WOR\n"), std::string::npos) << *saved;
        }
    }
}

// The reverse of the case above: the same change of format, but saved before Quit. The capture
// placed after Quit must never be taken.
TEST(SettingsKept, SettingsSavedOrUnchangedAskNothing) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    // Saved through the menu: the file is the settings, so Quit goes at once.
    Script script = ChooseFormat(".WOR");
    script += Menu('o', 's');
    script += {"key Enter", "key Enter"};
    script += Menu('f', 'q');
    script += {"capture apres.png"};
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    // The farewell is needed beside the missing capture, which a program that died early would
    // also leave missing.
    EXPECT_NE(outcome.Out.find("Au revoir"), std::string::npos);
    EXPECT_TRUE(ws.Read("ONDV.CFG"));
    EXPECT_FALSE(ws.Exists("apres.png")) << "Quit asked again after a save";
}

// The folder starts empty, so the names captured in the dialog do not come from it. The lesson is
// loaded by its bare name, then saved under the name the program offers.
TEST(SettingsKept, AFolderWithoutSettingsIsOfferedTheReadyLessons) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    Script script = Menu('o', 'c'); // Charger réglages
    script += {"capture lecons.png", "text son_440hz.CFG", "key Enter", "key Enter"};
    script += Menu('o', 's'); // Sauver réglages, under the name offered
    script += {"key Enter", "key Enter"};
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto shown = ReadPng(ws.File("lecons.png"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ShowsDialogText(*shown, "charge_condensateur.CFG"));
    EXPECT_TRUE(ShowsDialogText(*shown, "loi_ohm.CFG"));
    // The lesson's settings, saved in the working folder rather than over the lesson.
    const auto saved = ws.Read("ONDV.CFG");
    ASSERT_TRUE(saved) << "the lesson was not saved in the working folder";
    // The test sets neither of these values itself; they show that the saved file carries the
    // lesson's settings.
    EXPECT_NE(saved->find("\nFONCTIONPRINCIPALE=6\n"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("\nNOMBREPOINTS=1000\n"), std::string::npos) << *saved;
}

} // namespace
} // namespace e2e
