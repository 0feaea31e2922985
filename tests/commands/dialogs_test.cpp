// Each settings command of the main menu driven from the keyboard: good values are
// written on confirmation, a bad value is refused and nothing changes, Esc changes
// nothing.

#include "commands_fixture.h"

#include "commands/settings_file.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "shell/main_menu.h"
#include "toolkit/font.h"
#include "toolkit/menu.h"
#include "toolkit/options.h"
#include "toolkit/window.h"
#include "windows/dialog_base.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace commands;

namespace {

// One refused input for a dialog. The function only types the bad text and leaves the dialog open;
// the test that runs it presses Enter. A null refusal means only the unchanged settings are
// checked, with no message expected.
struct BadEntry {
    std::function<void()> type;
    const char* refusal; // part of the refusal noted; nullptr when the entry field refuses by itself
};

// One settings command with the keys that drive it. The tests below loop over the same table, so a
// new command is covered by adding one row. The menu and item strings go straight to Choose; the
// name serves only to label failures.
struct DialogRow {
    const char* name;
    const char* menu;
    const char* item;
    // Starts on the first field of the freshly opened dialog and must not confirm or cancel,
    // because the tests add Enter or Esc themselves.
    std::function<void()> typeGood;
    // Reads the global settings, so it is meaningful only once RunQueued has played the keys and
    // the dialog has been confirmed.
    std::function<void()> checkGood;
    // Each entry gets reset settings and a newly opened dialog, so the entries do not depend on
    // one another. An empty list leaves the command out of the refusal test.
    std::vector<BadEntry> bad;
    // Typed before Esc; the good values when empty.
    std::function<void()> typeBeforeEsc = {};
};

// Unwraps a Real for the comparisons. The fractions expected in the table (0.5, 2.5, 0.25) are
// exact in binary, which is why plain equality is enough.
long double V(const Real& r) {
    return r.Value();
}

// Everything the configuration file holds, the settings of the graph windows included.
std::string Snapshot() {
    // Comparing the whole text catches a change to any setting it holds, including one the dialog
    // under test has no business touching.
    return FormatSettings();
}

// The table is built once, on the first call, and shared by the tests. The functions in it capture
// nothing and look at the globals when they run, so building it early fixes no setting values.
const std::vector<DialogRow>& Rows() {
    static const std::vector<DialogRow> rows = {
        {"Cadrage",
         "p",
         "c",
         [] {
             // The tab order follows the index order of DefaultScale, in pairs with the larger
             // value first: 120 and -10, 5 and -5, 50 and 1.
             Type("120");
             Tab();
             Type("-10");
             Tab();
             Type("5");
             Tab();
             Type("-5");
             Tab();
             Type("50");
             Tab();
             Type("1");
         },
         [] {
             const auto& s = Settings.DefaultScale;
             EXPECT_EQ(V(s[0]), 120);
             EXPECT_EQ(V(s[1]), -10);
             EXPECT_EQ(V(s[2]), 5);
             EXPECT_EQ(V(s[3]), -5);
             EXPECT_EQ(V(s[4]), 50);
             EXPECT_EQ(V(s[5]), 1);
         },
         {{[] {
               // Only the second value of the first pair is typed, the first keeping its default.
               // No message is expected, only settings that stay as they were.
               Tab();
               Type("200");
           },
           nullptr}}},
        {"Temps de mesure",
         "p",
         "t",
         [] {
             // The comma is the decimal separator at the keyboard: "0,5" is expected back as 0.5.
             Type("0,5");
             Tab();
             Type("20");
         },
         [] {
             EXPECT_EQ(V(Settings.SampleInterval), 0.5L);
             EXPECT_EQ(Settings.TimedPointCount, 20);
             // Confirming this dialog also moves the first pair of the default scale: 20 points
             // every 0.5 give an upper bound of 10, with the lower bound at 0.
             EXPECT_EQ(V(Settings.DefaultScale[0]), 10);
             EXPECT_EQ(V(Settings.DefaultScale[1]), 0);
         },
         {{[] { Type("0"); }, "l'intervalle doit être supérieur à 0"},
          {[] {
               // One more than the largest count the message allows; the 0 in the next entry is
               // one less than the smallest. The interval on the first field stays at its default,
               // so the count alone causes the refusal.
               Tab();
               Type("10922");
           },
           "nombre de points : de 1 à 10921"},
          {[] {
               Tab();
               Type("0");
           },
           "nombre de points : de 1 à 10921"}}},
        {"Titres",
         "p",
         "i",
         [] {
             // The four fields fill WindowTemplate 0 to 3 in tab order. The row has no bad
             // entries, so the refusal test passes over it.
             Type("Essai");
             Tab();
             Type("temps");
             Tab();
             Type("U");
             Tab();
             Type("I");
         },
         [] {
             EXPECT_EQ(Settings.WindowTemplate[0].Name, "Essai");
             EXPECT_EQ(Settings.WindowTemplate[1].Name, "temps");
             EXPECT_EQ(Settings.WindowTemplate[2].Name, "U");
             EXPECT_EQ(Settings.WindowTemplate[3].Name, "I");
         },
         {}},
        {"Formes du tracé",
         "p",
         "f",
         [] {
             // The same key on each of the four boxes gives different results below: PlotForms[1]
             // ends off while the others end on. Space therefore inverts a box, and the expected
             // values depend on the defaults restored by ResetSettings.
             Key("space");
             Tab();
             Key("space");
             Tab();
             Key("space");
             Tab();
             Key("space");
             Tab();
             Type("sin(X)");
         },
         [] {
             EXPECT_TRUE(Settings.PlotForms[0]);
             EXPECT_FALSE(Settings.PlotForms[1]);
             EXPECT_TRUE(Graph().TheoryShownDefault);
             EXPECT_TRUE(Graph().WitnessShownDefault);
             EXPECT_EQ(Settings.XExpressionText, "sin(X)");
             // Evaluating the form at 1 shows that the expression was compiled as well as stored
             // as text. Both sides are compared as double, with a tolerance of 1e-9.
             EXPECT_NEAR(static_cast<double>(EvaluateExpression(Graph().Forms.XForm, 1.0L)), std::sin(1.0),
                         1e-9);
         },
         {{[] {
               // Four tabs pass over the boxes to reach the expression, which is left with an open
               // parenthesis. Only the start of the refusal is matched, so whatever follows the
               // colon is free to vary.
               Tab(4);
               Type("sin(");
           },
           "fonction de X refusée : "}}},
        {"lignes-Repères",
         "p",
         "r",
         [] {
             // Boxes and positions alternate. After the first position, Tab(2) passes over the
             // second box, so 7 is stored for the second line while that line stays hidden.
             Key("space");
             Tab();
             Type("2,5");
             Tab(2);
             Type("7");
         },
         [] {
             EXPECT_EQ(Settings.ReferenceShown, (std::array<bool, 3>{true, false, false}));
             EXPECT_EQ(V(Settings.ReferencePosition[0]), 2.5L);
             EXPECT_EQ(V(Settings.ReferencePosition[1]), 7);
             EXPECT_EQ(V(Settings.ReferencePosition[2]), 0);
         },
         {{[] {
               Tab();
               Type("abc");
           },
           nullptr}}},
        {"sortie proGressive",
         "p",
         "g",
         [] {
             Key("space");
             Tab();
             Type("-1000");
             Tab();
             Type("2000");
             Tab();
             Type("251");
             Tab();
             Type("3");
         },
         [] {
             EXPECT_TRUE(Settings.ProgressiveOutput);
             EXPECT_EQ(V(Settings.ProgressiveStart), -1000);
             EXPECT_EQ(V(Settings.ProgressiveEnd), 2000);
             EXPECT_EQ(Settings.ProgressiveInterrupt, 251);
             EXPECT_EQ(Settings.ProgressiveChannel, 3);
         },
         {{[] {
               // The first stop after the box is the start value; 40000 lies beyond the upper
               // limit of 32767 quoted in the refusal.
               Tab();
               Type("40000");
           },
           "les valeurs vont de -32768 à 32767"},
          {[] {
               // Three tabs lead to the interrupt, four to the output number. 252 and 100 are each
               // one past the largest value their messages accept.
               Tab(3);
               Type("252");
           },
           "l'interruption doit être 250 ou 251"},
          {[] {
               Tab(4);
               Type("100");
           },
           "numéro de sortie : de 0 à 99"}}},
        {"Déclenchement",
         "m",
         "d",
         [] {
             // The stops are the enabling box, the channel letter, the level, the falling-edge box
             // and the number of points kept before the trigger. 30 is the largest count accepted;
             // the bad entry below tries 31.
             Key("space");
             Tab();
             Type("A");
             Tab();
             Type("2,5");
             Tab();
             Key("space");
             Tab();
             Type("30");
         },
         [] {
             EXPECT_TRUE(Settings.TriggerEnabled);
             EXPECT_EQ(Settings.TriggerChannel, 'A');
             EXPECT_EQ(V(Settings.TriggerLevel), 2.5L);
             EXPECT_TRUE(Settings.TriggerFalling);
             EXPECT_EQ(Settings.TriggerPretrigger, 30);
         },
         {{[] {
               Tab();
               Type("X");
           },
           "voie : P ou A"},
          {[] {
               Tab(4);
               Type("31");
           },
           "points avant le déclenchement : de 0 à 30"}}},
        {"Format de fichier",
         "o",
         "f",
         [] { PushText("c"); },
         [] { EXPECT_EQ(Settings.DataFileExtension, ".CSV"); },
         {},
         [] { Tab(2); }},
        {"clavier-souris",
         "o",
         "l",
         [] {
             Key("space");
             Tab();
             Key("space");
         },
         [] {
             EXPECT_TRUE(Settings.KeyboardPointer);
             EXPECT_FALSE(Settings.SoundEnabled);
             // Settings and the toolkit's own options are separate copies. Both are checked, since
             // writing only the first would leave the running interface on the old choice.
             EXPECT_TRUE(toolkit::CurrentOptions().KeyboardPointer) << "the toolkit follows at once";
             EXPECT_FALSE(toolkit::CurrentOptions().Sound);
         },
         {}},
        {"Taille de la fenêtre",
         "o",
         "t",
         [] { Type("0,25"); },
         [] { EXPECT_EQ(V(Graph().WindowSizeFactor), 0.25L); },
         {{[] { Type("1,5"); }, "taille de la fenêtre : de 0,2 à 1"},
          {[] { Type("0,1"); }, "taille de la fenêtre : de 0,2 à 1"}}},
        {"Nombre de décimales",
         "o",
         "n",
         [] { Type("10"); },
         [] { EXPECT_EQ(Settings.Decimals, 10); },
         {{[] { Type("11"); }, "nombre de décimales : de 0 à 10"}, {[] { Type("2,5"); }, nullptr}}},
        {"Imprimante",
         "o",
         "i",
         [] {
             // The letter and the device are typed in lower case and expected back as 'H' and
             // "LPT2", so the dialog has to convert them before storing.
             Type("h");
             Tab();
             Type("0");
             Tab();
             Type("lpt2");
             Tab();
             Type("/dev/null");
             Tab();
             // A leading bar marks a command instead of a file. The text is stored with its bar; a
             // bar with nothing after it is the "commande vide" case among the bad entries.
             Type("|lp -d bureau");
             Tab();
             Type("");
         },
         [] {
             EXPECT_EQ(Settings.PrinterKind, 'H');
             EXPECT_EQ(Settings.PaperColour, 0);
             EXPECT_EQ(Settings.PrinterDevice, "LPT2");
             EXPECT_EQ(Settings.PrinterSinks[0], "/dev/null");
             EXPECT_EQ(Settings.PrinterSinks[1], "|lp -d bureau");
             EXPECT_EQ(Settings.PrinterSinks[2], "");
         },
         {{[] { Type("X"); }, "type d'imprimante : E, H, I ou S"},
          {[] {
               Tab();
               Type("16");
           },
           "couleur du papier : de 0 à 15"},
          {[] {
               Tab(2);
               Type("LPT9");
           },
           "périphérique : LPT1, LPT2 ou LPT3"},
          {[] {
               Tab(3);
               Type("|");
           },
           "LPT1 : commande vide"}}},
        {"Décalage des voies",
         "o",
         "d",
         [] { Type("100"); },
         [] { EXPECT_EQ(Settings.ChannelOffset, 100); },
         {{[] { Type("abc"); }, nullptr}, {[] { Type("40000"); }, nullptr}}},
    };
    return rows;
}

} // namespace

// Resetting for each row makes the table order irrelevant. The loop does not clear the notes,
// however, so a refusal in one row also fails the rows after it: the first trace reported is the
// one to look at.
TEST_F(CommandsTest, ConfirmedValuesAreWritten) {
    for (const DialogRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        ResetSettings();
        Choose(row.menu, row.item);
        row.typeGood();
        Key("enter");
        // Plays the queued keys; the checks have to come after it.
        RunQueued();
        row.checkGood();
        EXPECT_EQ(NotesOf(CommandNoteKind::Refusal), "");
    }
}

// Settings are compared as a whole around each bad entry, so a dialog that stored its valid fields
// before refusing another would fail here.
TEST_F(CommandsTest, BadValuesAreRefusedAndChangeNothing) {
    for (const DialogRow& row : Rows()) {
        for (std::size_t i = 0; i < row.bad.size(); ++i) {
            SCOPED_TRACE(std::string(row.name) + ", mauvaise valeur " + std::to_string(i + 1));
            ResetSettings();
            // Needed because entries can share a message: both bad counts in "Temps de mesure"
            // expect the same text, and a note left by the first would satisfy the check for the
            // second.
            notes.clear();
            // Taken after the reset and before the dialog opens, so it describes the exact state a
            // refusal has to preserve.
            const std::string before = Snapshot();
            Choose(row.menu, row.item);
            row.bad[i].type();
            Key("enter");
            RunQueued();
            EXPECT_EQ(Snapshot(), before);
            if (row.bad[i].refusal) {
                EXPECT_TRUE(Noted(CommandNoteKind::Refusal, row.bad[i].refusal))
                    << NotesOf(CommandNoteKind::Refusal);
            }
        }
    }
}

// The keys are normally the good values, which Enter would have stored. An unchanged snapshot is
// then due to Esc and not to a refusal. A row with typeBeforeEsc supplies other keys.
TEST_F(CommandsTest, EscapeChangesNothing) {
    for (const DialogRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        ResetSettings();
        const std::string before = Snapshot();
        Choose(row.menu, row.item);
        (row.typeBeforeEsc ? row.typeBeforeEsc : row.typeGood)();
        Key("esc");
        RunQueued();
        EXPECT_EQ(Snapshot(), before);
    }
}

// Both attempts are queued before any key is played, so the second reaches the field only if the
// refusal left the dialog open. The new text must also replace the old: "124" would be outside 0
// to 10 as well.
TEST_F(CommandsTest, ARefusedValueCanBeCorrectedInTheSameDialog) {
    Choose("o", "n");
    Type("12");
    Key("enter");
    Type("4");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Refusal, "nombre de décimales"));
    EXPECT_EQ(Settings.Decimals, 4);
}

// Two items of one menu or dialog with one hot letter: the letter only highlights them
// in turn, so neither is chosen by it alone. Every menu of the main bar and of a graph
// window, every settings dialog and every dialog of a graph window's commands gives
// each letter to one item, but for the pair the menus have always had.
TEST_F(CommandsTest, EveryMenuAndDialogGivesEachHotLetterToOneItem) {
    // A set of labels shown together and so competing for letters: the titles of a bar, the items
    // of one menu, or one dialog.
    struct Group {
        std::string name;
        std::vector<std::string> labels;
    };
    std::vector<Group> groups;
    // Adds one group for each menu of the bar, then one for the titles. Entries are numbered from
    // 1. The ASSERT leaves only this lambda, so a missing bar fails the test but does not stop it.
    auto bar = [&](const std::string& name, const MenuBar* menuBar) {
        ASSERT_NE(menuBar, nullptr) << name;
        Group titles{name, {}};
        for (int entry = 1; entry <= BarEntryCount(menuBar); ++entry) {
            titles.labels.push_back(BarEntryTitle(menuBar, entry));
            Group items{name + " / " + BarEntryTitle(menuBar, entry), {}};
            for (const MenuItemInfo& item : MenuItems(BarEntryMenu(menuBar, entry)))
                if (!item.Separator) items.labels.push_back(item.Label);
            groups.push_back(items);
        }
        groups.push_back(titles);
    };
    bar("menu principal", shell::TheMainMenus().Bar);

    std::string opening;
    // Collects the labels at the moment a dialog is shown. It reads the variable opening by
    // reference, so that name must be set before each command is chosen.
    SetDialogShownObserver([&](const DialogBase& d) {
        groups.push_back({"dialogue de " + opening, d.HotLabels()});
    });
    for (const DialogRow& row : Rows()) {
        opening = row.name;
        Choose(row.menu, row.item);
        RunQueued();
    }
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    ASSERT_NE(w, nullptr);
    w->Capacity = 10;
    // Takes no size, so Capacity is set beforehand. The window then gets five of its ten points,
    // because the commands tried below work on measurements.
    ASSERT_TRUE(w->AllocateSeries());
    w->ColumnCount = 3;
    for (unsigned i = 1; i <= 5; ++i)
        w->Data.X(i) = i, w->Data.P(i) = 2.0L * i, w->Data.A(i) = 1;
    w->Data.SetCount(5);
    w->BuildMenus();
    w->Acquired = true;
    w->Draw();
    bar("fenêtre graphe", WindowMenuBar(w->Record));
    // These are positions counted from 1, not letters, so they must be updated whenever the order
    // of a graph window's menus changes.
    const struct {
        const char* name;
        int menu, item;
    } windowDialogs[] = {
        {"Maxima/minima", 2, 1}, {"Repères/Forme du tracé", 2, 2},
        {"Titres", 2, 3},        {"Courbe théorique", 3, 8},
        {"modéliser", 3, 12},    {"Fonction numérique", 4, 4},
    };
    for (const auto& d : windowDialogs) {
        opening = d.name;
        // Without this comparison, a command that opened nothing would simply add no labels and
        // the letter check would pass unnoticed.
        const std::size_t before = groups.size();
        w->ChooseMenuItem(d.menu, d.item);
        RunQueued();
        EXPECT_GT(groups.size(), before) << d.name << ": no dialog";
    }
    // The observer refers to local variables of this test and must not outlive them.
    SetDialogShownObserver(nullptr);

    // Specified labels, kept: the letter moves between the two on each press.
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"afficher ~G~raphe", "en~G~endrer"},
    };
    std::size_t dialogs = 0;
    for (const Group& g : groups) {
        dialogs += g.name.starts_with("dialogue");
        // A fresh map for each group: the same letter in two different menus is no conflict.
        std::map<char32_t, std::string> owner;
        for (const std::string& label : g.labels) {
            const char32_t letter = HotLetter(label);
            if (letter == 0) continue;
            // emplace keeps the first label when the letter is already taken, so it->second is the
            // earlier of the two. The exception list is matched in that order: "afficher ~G~raphe"
            // first, "en~G~endrer" second.
            const auto [it, fresh] = owner.emplace(letter, label);
            if (fresh) continue;
            const bool allowed =
                std::find(kept.begin(), kept.end(), std::pair{it->second, label}) != kept.end();
            EXPECT_TRUE(allowed) << g.name << " : « " << it->second << " » et « " << label << " »";
        }
    }
    // Guards against a check that saw too little: 13 rows and 6 window dialogs require at least 19
    // dialog groups.
    EXPECT_GE(dialogs, Rows().size() + std::size(windowDialogs));
}
