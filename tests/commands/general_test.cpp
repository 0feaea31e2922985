// The general commands: saving and loading the settings through the prompt (and a
// saved configuration reloaded in a fresh process), the change of directory, the text
// viewer, the help found beside the executable and opened with F1, the credits.

#include "commands_fixture.h"

#include "commands/general_commands.h"
#include "commands/settings_file.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "shell/startup.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"
#include "util/text_viewer.h"

#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace util;
using namespace graph;
using namespace commands;
using namespace shell;

namespace fs = std::filesystem;

namespace {

// Every setting the commands change, as text, read from the variables themselves (not
// through the configuration file, whose keys are what is being checked).
std::string Everything() {
    // A setting missing from this list escapes the reload test, so a new one has to be added both
    // here and in ChangeEverything.
    const GlobalSettings& s = Settings;
    std::ostringstream o;
    // Numbers are compared to 13 significant digits; smaller differences from the trip through
    // text are not seen.
    o.precision(13);
    auto r = [&o](const char* name, const Real& v) { o << name << '=' << v.Value() << '\n'; };
    auto t = [&o](const char* name, std::string_view v) { o << name << '=' << v << '\n'; };
    // Takes a long, so the flags are written as 0 or 1 along with the other integers.
    auto n = [&o](const char* name, long v) { o << name << '=' << v << '\n'; };
    for (int i = 0; i < 6; ++i)
        r("scale", s.DefaultScale[i]);
    n("mainFunction", s.MainChannelFunction);
    n("auxFunction", s.AuxChannelFunction);
    n("mainInterrupt", s.MainChannelInterrupt);
    n("auxInterrupt", s.AuxChannelInterrupt);
    for (int i = 0; i < 4; ++i)
        t("template", s.WindowTemplate[i].Name);
    t("mainCalibration", s.MainCalibrationText);
    t("auxCalibration", s.AuxCalibrationText);
    n("auxEnabled", s.AuxEnabled);
    r("interval", s.SampleInterval);
    n("points", s.TimedPointCount);
    n("join", s.PlotForms[0]);
    n("mark", s.PlotForms[1]);
    n("theory", Graph().TheoryShownDefault);
    n("witness", Graph().WitnessShownDefault);
    t("x", s.XExpressionText);
    for (int i = 0; i < 3; ++i) {
        n("refShown", s.ReferenceShown[i]);
        r("refPosition", s.ReferencePosition[i]);
    }
    n("progressive", s.ProgressiveOutput);
    r("progressiveStart", s.ProgressiveStart);
    r("progressiveEnd", s.ProgressiveEnd);
    n("progressiveInterrupt", s.ProgressiveInterrupt);
    n("progressiveChannel", s.ProgressiveChannel);
    t("extension", s.DataFileExtension);
    n("keyboard", s.KeyboardPointer);
    n("sound", s.SoundEnabled);
    r("windowSize", Graph().WindowSizeFactor);
    n("decimals", s.Decimals);
    // Written directly so that the kind appears as its letter; passed through n it would come out
    // as a character code.
    o << "printer=" << s.PrinterKind << '\n';
    n("paper", s.PaperColour);
    t("device", s.PrinterDevice);
    for (int i = 0; i < 3; ++i)
        t("sink", s.PrinterSinks[i]);
    n("offset", s.ChannelOffset);
    n("memo", s.MemoEnabled);
    n("thick", s.ThickLines);
    t("help", s.HelpFileName);
    return o.str();
}

// Every one of those away from its default.
void ChangeEverything() {
    // A setting given its default value here would prove nothing, because a configuration file
    // that omitted it would reload just as well. Several values sit on limits the dialogs enforce:
    // 10921 points, -32768 and 32767, a window size of 0.2.
    GlobalSettings& s = Settings;
    s.DefaultScale = {11.5, -2.25, 900, -100, 4.5, -4.5};
    s.MainChannelFunction = 2;
    s.AuxChannelFunction = 102;
    s.MainChannelInterrupt = 251;
    s.AuxChannelInterrupt = 251;
    // Spaces, accents and parentheses check that free text survives the line format of the
    // configuration file.
    s.WindowTemplate[0].Name = "Charge du condensateur";
    s.WindowTemplate[1].Name = "durée (s)";
    s.WindowTemplate[2].Name = "U (V)";
    s.WindowTemplate[3].Name = "I (mA)";
    s.MainCalibrationText = "P*10/65536";
    // The calibration carries a decimal comma inside an expression, which must come back exactly
    // as typed.
    s.AuxCalibrationText = "(A-32768)/3276,8";
    s.AuxEnabled = true;
    s.SampleInterval = 0.125;
    s.TimedPointCount = 10921;
    s.PlotForms = {true, false};
    Graph().TheoryShownDefault = true;
    Graph().WitnessShownDefault = true;
    s.XExpressionText = "5*(1-exp(-X/2))";
    s.ReferenceShown = {true, false, true};
    s.ReferencePosition = {1.5, -3, 1e-7};
    s.ProgressiveOutput = true;
    s.ProgressiveStart = -32768;
    s.ProgressiveEnd = 32767;
    s.ProgressiveInterrupt = 251;
    s.ProgressiveChannel = 7;
    s.DataFileExtension = ".RRR";
    s.KeyboardPointer = true;
    s.SoundEnabled = false;
    Graph().WindowSizeFactor = Real(0.2L);
    s.Decimals = 0;
    s.PrinterKind = 'I';
    s.PaperColour = 7;
    s.PrinterDevice = "LPT3";
    // One sink of each sort: a device path, a command after a bar, and a file name containing a
    // space.
    s.PrinterSinks = {"/dev/null", "|lp -d labo", "sortie imprimante.prn"};
    s.ChannelOffset = 100;
    s.MemoEnabled = true;
    s.ThickLines = true;
    s.HelpFileName = "aide locale.txt";
}

// These three values live in Graph() and not in Settings, so the reload test restores them
// explicitly beside ResetSettings.
void DefaultGraphSettings() {
    Graph().WindowSizeFactor = Real(0.5L);
    Graph().TheoryShownDefault = Graph().WitnessShownDefault = false;
}

} // namespace

TEST_F(CommandsTest, SavedSettingsReloadIdenticalInAFreshProcess) {
    ChangeEverything();
    // Taken before saving, so the save itself cannot alter what the reload is compared with.
    const std::string expected = Everything();
    const std::string path = dir + "/essai.cfg";
    Choose("o", "s");
    Type(path);
    Key("enter");
    RunQueued();
    ASSERT_TRUE(Noted(CommandNoteKind::Message, "réglages sauvés")) << NotesOf(CommandNoteKind::Message);
    // The name typed in the prompt becomes the current configuration file.
    EXPECT_EQ(Settings.ConfigFileName.str(), path);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child inherits the changed settings along with the rest of memory. That is why it resets
    // everything before loading; otherwise a key missing from the file would go unnoticed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh start: defaults, then the file, as the start-up reads it.
        close(pipeEnds[0]);
        ResetSettings();
        DefaultGraphSettings();
        Settings.ConfigFileName = path;
        const SettingsLoadResult loaded = LoadSettings();
        std::string text = Everything();
        // A rejected line or a read error replaces the text, so the comparison in the parent fails
        // even if the values happened to agree.
        if (!loaded.badLines.empty() || !loaded.error.empty()) text = "refusé";
        const bool same = write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit ends the child at once, without exit handlers or buffered output copied from the
        // test program. Its status is 0 only if the whole text went into the pipe.
        _exit(same ? 0 : 1);
    }
    // The parent must give up its own writing end: while any copy stays open, read would wait for
    // more and never report the end.
    close(pipeEnds[1]);
    std::string reloaded;
    char buffer[4096];
    // A read may return only part of the text, so the pieces are joined until the child's end
    // closes. Waiting for the child comes afterwards, so it cannot be stuck on a full pipe.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        reloaded.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(reloaded, expected);
    ResetSettings();
    DefaultGraphSettings();
    EXPECT_NE(Everything(), expected); // the check would see a setting left out
}

TEST_F(CommandsTest, LoadSettingsAppliesGoodLinesAndListsTheBadOnesInOneBox) {
    const std::string path = dir + "/abime.cfg";
    WriteFile(path, "DECIMALES=6\nDECIMALES=99\nCLEINCONNUE=1\nETALONNAGEPRINCIPALE=P*2\nSON=non\n");
    Choose("o", "c");
    Type(path);
    Key("enter");
    RunQueued();
    EXPECT_EQ(Settings.Decimals, 6);
    EXPECT_EQ(Settings.MainCalibrationText, "P*2");
    // Checks the compiled form as well as the stored text: P*2 at 4 gives 8.
    EXPECT_EQ(EvaluateExpression(Graph().Forms.MainForm, 4.0L), 8.0L); // compiled after loading
    EXPECT_FALSE(toolkit::CurrentOptions().Sound) << "the toolkit follows the loaded settings";
    const std::string messages = NotesOf(CommandNoteKind::Message);
    // Both complaints are sought as one string joined by a tilde, which proves that they share a
    // single message and keep the order of the file.
    EXPECT_NE(
        messages.find("ligne 2 : valeur illisible pour DECIMALES~ligne 3 : clé inconnue « CLEINCONNUE »"),
        std::string::npos)
        << messages;
}

// The complete settings text is compared, so a load that reset values before finding the file
// missing would fail.
TEST_F(CommandsTest, LoadingAMissingSettingsFileSaysSoAndChangesNothing) {
    const std::string before = FormatSettings();
    Choose("o", "c");
    Type(dir + "/absent.cfg");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "absent.cfg : fichier introuvable"));
    EXPECT_EQ(FormatSettings(), before);
}

TEST_F(CommandsTest, SavingIntoAMissingDirectoryIsReported) {
    Choose("o", "s");
    Type(dir + "/manque/essai.cfg");
    Key("enter");
    RunQueued();
    EXPECT_FALSE(Noted(CommandNoteKind::Message, "réglages sauvés"));
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "essai.cfg")) << NotesOf(CommandNoteKind::Message);
    // A failed save must not adopt the typed name; the default one remains.
    EXPECT_EQ(Settings.ConfigFileName, "ONDV.CFG");
}

// Enter is pressed without typing anything, so the file can be found only if the prompt already
// holds the current name.
TEST_F(CommandsTest, SettingsPromptsStartOnTheConfigurationFileName) {
    WriteFile(dir + "/labo.cfg", "DECIMALES=8\n");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    Settings.ConfigFileName = "labo.cfg";
    Choose("o", "c");
    Key("enter");
    RunQueued();
    EXPECT_EQ(Settings.Decimals, 8);
}

// The steps form a chain: each starts in the directory where the previous one ended, so they
// cannot be reordered. The refused and cancelled attempts are followed by a check that the
// directory is still mesures/2024.
TEST_F(CommandsTest, ChangeDirectoryByTheListOrTypedAndFailuresWithTheReason) {
    fs::create_directories(dir + "/mesures/2024");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // Entered in the list, then taken with the button.
    Choose("f", "r");
    Type("mesures");
    // Enter only moves the list into the directory; alt+c then takes it. In the next step alt+c
    // follows the typed name directly.
    Key("enter");
    Key("alt+c");
    RunQueued();
    EXPECT_EQ(fs::current_path(), fs::path(dir) / "mesures");
    // Typed and taken at once.
    Choose("f", "r");
    Type("2024");
    Key("alt+c");
    RunQueued();
    EXPECT_EQ(fs::current_path(), fs::path(dir) / "mesures" / "2024");
    // A directory that is not there: reported with the reason, the directory stays.
    Choose("f", "r");
    Type("nulle-part");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "nulle-part » : répertoire introuvable"))
        << NotesOf(CommandNoteKind::Message);
    EXPECT_EQ(fs::current_path(), fs::path(dir) / "mesures" / "2024");
    // Esc stays too.
    Choose("f", "r");
    Key("esc");
    RunQueued();
    EXPECT_EQ(fs::current_path(), fs::path(dir) / "mesures" / "2024");
    // Up one level in the list, then OK with an empty name: the directory shown.
    Choose("f", "r");
    Type("..");
    Key("enter");
    Key("alt+o");
    RunQueued();
    EXPECT_EQ(fs::current_path(), fs::path(dir) / "mesures");
    EXPECT_TRUE(
        Noted(CommandNoteKind::Message, "répertoire courant : " + (fs::path(dir) / "mesures").string()));
}

TEST(ChangeCurrentDirectory, ReportsTheReason) {
    // The link leads to the running program, something that exists but is no directory. The
    // function returns its reason as text.
    EXPECT_NE(ChangeCurrentDirectory("/proc/self/exe").find("ce n'est pas un répertoire"), std::string::npos);
    EXPECT_NE(ChangeCurrentDirectory("/nulle/part").find("répertoire introuvable"), std::string::npos);
}

namespace {
// Null when the frame on top belongs to any other type of window, because the cast then fails.
TextViewer* TopViewer() {
    return dynamic_cast<TextViewer*>(BaseWindowType::FromFrame(TopFrame()));
}
int ViewerCount() {
    int count = 0;
    // The comparison yields 0 or 1, which is added for each frame visited.
    ForEachFrame(
        [&count](Frame* f) { count += dynamic_cast<TextViewer*>(BaseWindowType::FromFrame(f)) != nullptr; });
    return count;
}
} // namespace

TEST_F(CommandsTest, ReadTextFileShowsTheFileAndReportsAMissingOne) {
    WriteFile(dir + "/notes.txt", "première ligne\nseconde ligne\n");
    Choose("f", "t");
    Type(dir + "/notes.txt");
    Key("enter");
    RunQueued();
    TextViewer* viewer = TopViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Row(0), "première ligne");

    // Called directly, without the prompt, to reach the two failures: a missing file and a
    // directory given in place of a file.
    ShowTextFile(dir + "/absent.txt");
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "absent.txt : fichier introuvable"));
    ShowTextFile(dir);
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "c'est un répertoire"));
    RunEventsUntilIdle();
    // Still the single viewer from the first part: neither failure opened an empty one.
    EXPECT_EQ(ViewerCount(), 1);
}

TEST_F(CommandsTest, HelpIsFoundInTheCurrentDirectoryFirstThenBesideTheProgram) {
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const std::string beside = ExecutableDirectory() + "/ondv.aid";
    // A precondition of the test: the help file has to lie beside the test executable, or the
    // lookups below mean nothing.
    ASSERT_TRUE(fs::is_regular_file(beside)) << beside;
    // The current directory holds no help yet, so the search falls back to the program's
    // directory. Once a local copy is written, the same call must return the bare name instead.
    EXPECT_EQ(FindHelpFile("ondv.aid"), beside);
    WriteFile(dir + "/ondv.aid", "aide locale\n");
    EXPECT_EQ(FindHelpFile("ondv.aid"), "ondv.aid");
    // An empty result stands for "not found", which the help command turns into a message further
    // down.
    EXPECT_EQ(FindHelpFile("absent.aid"), "");
    EXPECT_EQ(FindHelpFile(dir + "/ondv.aid"), dir + "/ondv.aid");

    Settings.HelpFileName = "absent.aid";
    Choose("a", "m");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "fichier d'aide « absent.aid » introuvable"));
}

TEST_F(CommandsTest, F1OpensTheHelpFromAnyWindow) {
    ASSERT_EQ(::chdir(dir.c_str()), 0); // no ONDV.CFG, no help here: the one beside the program
    StartDesktop({});
    RunEventsUntilIdle();
    WriteFile(dir + "/texte.txt", "un texte\n");
    ShowTextFile(dir + "/texte.txt");
    ASSERT_NE(TopViewer(), nullptr);
    Key("f1");
    RunQueued();
    TextViewer* help = TopViewer();
    ASSERT_NE(help, nullptr);
    EXPECT_NE(std::string(help->Row(0)).find("ONDIVAR - MODE D'EMPLOI"), std::string::npos);
    // The text and the help, each in its own viewer.
    EXPECT_EQ(ViewerCount(), 2);
    // From another window on top, the help already open comes back to the top.
    ShowTextFile(dir + "/texte.txt");
    ASSERT_NE(TopViewer(), help);
    Key("f1");
    RunQueued();
    EXPECT_EQ(TopViewer(), help);
    // Two text viewers and one help. A second F1 that opened the help again would make it four.
    EXPECT_EQ(ViewerCount(), 3);
}

TEST_F(CommandsTest, F1OpensTheHelpFromInsideADialog) {
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    StartDesktop({});
    RunEventsUntilIdle();
    // A help file that is missing says so: the note shows that the help command ran.
    Settings.HelpFileName = "absent.aid";
    // Kept so that the end of the test can show that F1 did not confirm or alter the open dialog.
    const Real interval = Settings.SampleInterval;
    Choose("p", "t"); // the dialog of the time between two points
    Key("f1");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "fichier d'aide « absent.aid » introuvable"));
    EXPECT_EQ(Settings.SampleInterval.Value(), interval.Value()) << "the dialog changed nothing";
}

// The list is kept by hand, so an item added to a menu must be added here too before its presence
// in the help is checked.
TEST(HelpFile, CoversEveryMenuItem) {
    // Reads the help from the source tree through a path macro joined to the literal at compile
    // time, not the copy beside the executable.
    const std::string text = ReadFile(ONDIVAR_SOURCE_DIR "/data/ondv.aid");
    ASSERT_FALSE(text.empty());
    // Every item of the main menu bar and of the graph window's menus, as it shows.
    const char* labels[] = {
        "~F~ichier",
        "~C~harger un fichier",
        "pointage ~v~idéo",
        "lire un fichier-~T~exte",
        "~B~ibliographie",
        "changer de ~R~épertoire",
        "sortie ~P~rovisoire (shell DOS)",
        "~Q~uitter",
        "~P~réparation",
        "~C~adrage",
        "Voie ~P~rincipale",
        "Voie ~A~uxiliaire",
        "~T~emps de mesure",
        "T~i~tres",
        "~F~ormes du tracé",
        "lignes-~R~epères",
        "sortie pro~G~ressive",
        "sortie fi~X~e",
        "sorties ~L~ogiques",
        "~M~esure",
        "~A~cquisition f(t)",
        "~P~oint par point",
        "~O~ptions",
        "~F~ormat de fichier",
        "c~L~avier-souris",
        "~T~aille de la fenêtre",
        "~N~ombre de décimales",
        "~S~auver réglages",
        "~C~harger réglages",
        "~I~mprimante",
        "~D~écalage des voies",
        "fichier-~M~émo",
        "~G~ros traits",
        "~A~ide",
        "~G~énérique",
        "~M~ode d'emploi",
        "~L~iaisons",
        "~S~auvegarde",
        "~T~ableur",
        "~C~lore",
        "~C~adrer",
        "~M~axima/minima",
        "~R~epères/Forme du tracé",
        "~A~utocadrage",
        "~E~xploiter",
        "afficher ~G~raphe",
        "~E~diter valeurs",
        "imprimer ~V~aleurs",
        "princ=f(~A~ux)",
        "~S~tatistiques",
        "en~G~endrer",
        "transf. ~F~ourier",
        "~C~ourbe théorique",
        "~M~émorise en témoin",
        "engendre-ôte Aux",
        "~I~mprimer le graphe",
        "~T~ransformer",
        "~D~érivée",
        "~I~ntégrale",
        "~T~ri",
        "~F~onction numérique",
        "~L~issage",
        "~P~ermute P/Aux",
        "m~O~déliser",
    };
    for (const char* label : labels) {
        // The help is searched for the label as it appears on screen: "~C~harger un fichier" is
        // looked up as "Charger un fichier".
        const std::string shown = StripTildes(label);
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
    // Subjects that are no menu items but must be covered as well: programs, file extensions, the
    // expression language and the keyboard.
    for (const char* topic : {"ondivar-pilote", "banc simulé", "LE LANGAGE DES EXPRESSIONS", ".DIF", ".DIV",
                              ".CSV", ".WOR", ".RRR", "LE CLAVIER", "F1"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

TEST_F(CommandsTest, CreditsNameTheProgramItsVersionLicenceAndTeam) {
    Choose("a", "g");
    RunQueued();
    const std::string credits = NotesOf(CommandNoteKind::Message);
    // "version 1." stops at the dot, so a change of minor number does not break the test.
    for (const char* part : {"Ondivar", "version 1.", "licence : domaine public", "l'équipe Ondivar"})
        EXPECT_NE(credits.find(part), std::string::npos) << part;
    // The limit is in characters, not bytes: the accented letter in "l'équipe" takes two bytes in
    // UTF-8 but counts once.
    EXPECT_LE(Utf8Length(CreditsText()), 100u); // a box of MessageLines takes 100 characters
}
