/*
 * Exercises the settings file from its text form up to the disk. FormatSettings writes the global
 * Settings as KEY=value lines, and ApplySettingsText reads such lines back into it and returns a
 * French message for a line it refuses. SaveSettings and LoadSettingsFrom do the same through a
 * path, and LoadSettings uses the path held in Settings itself. The tests share that one global
 * object, so the fixture resets it on both sides of a test. Messages are compared word for word,
 * so rewording one in the program means changing it here too.
 */
#include "commands/settings_file.h"

#include "core/settings.h"

#include "other_user.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace commands;

namespace {

// googletest builds a new fixture object for each test, so each one works in its own scratch
// folder. A fatal failure in SetUp keeps the test body from running without a folder.
class SettingsFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        ASSERT_TRUE(scratch.Ok());
    }
    void TearDown() override { ResetSettings(); }
    testsupport::ScratchDir scratch{"ondv-cfg"};
    // Initialised from scratch, so it must stay declared after it: members are built in
    // declaration order.
    const std::string dir = scratch.Path().string();
};

// The values are chosen away from the reset ones, for example 5 decimals against 3 and 500 points
// against 60, so that a setting lost on the way shows up as its default.
TEST_F(SettingsFileTest, EverySettingComesBack) {
    GlobalSettings& s = Settings;
    s.HelpFileName = "aide.txt";
    s.ExternalCommandLine = "-x mesure.dif";
    s.ExternalMenuLabel = "Oscillo";
    s.ExternalProgramPath = "/usr/bin/oscillo";
    s.ChannelOffset = 100;
    s.ThickLines = true;
    s.DataFileExtension = ".RRR";
    s.PrinterKind = 'H';
    s.PaperColour = 7;
    s.PrinterDevice = "LPT2";
    s.PrinterSinks[1] = "/dev/usb/lp0";
    s.MainChannelFunction = 3;
    s.AuxChannelFunction = 4;
    s.MainChannelInterrupt = 251;
    s.AuxEnabled = true;
    s.SampleInterval = 0.05;
    s.TimedPointCount = 500;
    s.ProgressiveOutput = true;
    s.ProgressiveStart = -2.5;
    s.ProgressiveEnd = 1000;
    s.Decimals = 5;
    s.MemoEnabled = true;
    s.SoundEnabled = false;
    s.WindowTemplate[0].Name = "Pendule amorti";
    s.WindowTemplate[2].Name = "θ (°)";
    s.DefaultScale = {10.0, -1.0, 5.0, -5.0, 2.0, 0.1};
    s.ReferenceShown = {true, false, true};
    s.ReferencePosition = {1.5, 0.0, -0.25};
    s.PlotForms = {true, false};
    s.MainCalibrationText = "P*10/65535";
    // Taken before the reset below, as the reference for the second formatting.
    const std::string saved = FormatSettings();
    const std::string path = dir + "/ONDV.CFG";
    ASSERT_EQ(SaveSettings(path), "");

    ResetSettings();
    const SettingsLoadResult r = LoadSettingsFrom(path);
    EXPECT_TRUE(r.fileFound);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.badLines.empty()) << r.badLines.front();
    // Comparing texts covers whatever FormatSettings writes. A setting it left out would be absent
    // from both texts and go unnoticed, so a new setting needs its own direct check.
    EXPECT_EQ(FormatSettings(), saved);
    // 0.05 has no exact binary form, so the expected value has to go through the same rounding to
    // Real.
    EXPECT_EQ(Settings.SampleInterval.Value(), Real(0.05).Value());
    EXPECT_EQ(Settings.WindowTemplate[2].Name.str(), "θ (°)");
}

TEST_F(SettingsFileTest, RealsComeBackToTheLastBit) {
    // Reals with all their mantissa bits in use, across the whole range.
    std::uint64_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 40 bits of the seed divided by 2^40 give a fraction, so the mantissa lies from 1
        // up to just under 2.
        const long double mantissa = 1.0L + static_cast<long double>(seed >> 24) / 1099511627776.0L;
        // Exponents run from -100 to 99, inside the range of Real. The bits used overlap those of
        // the mantissa, which does no harm here.
        const int exponent = static_cast<int>((seed >> 8) % 200) - 100;
        const long double v = std::ldexp(mantissa, exponent) * ((seed & 1) ? -1 : 1);
        Settings.ProgressiveStart = Real(v);
        // v can carry 41 significant bits and Real keeps 40, so the reference is the stored value
        // and not v.
        const Real written = Settings.ProgressiveStart;
        const std::string text = FormatSettings();
        // Cleared so that a line that was skipped could not pass by leaving the old value in
        // place.
        Settings.ProgressiveStart = 0.0;
        ASSERT_TRUE(ApplySettingsText(text).empty());
        ASSERT_EQ(Settings.ProgressiveStart.Value(), written.Value()) << static_cast<double>(v);
    }
    Settings.SampleInterval = 0.05;
    // The line breaks on both sides pin the whole line: digits added after 0.05 would make the
    // search fail.
    EXPECT_NE(FormatSettings().find("\nINTERVALLE=0.05\n"), std::string::npos) << "short values stay short";
}

TEST_F(SettingsFileTest, DamagedFileAppliesGoodLinesAndListsBadOnes) {
    const std::string text = "# commentaire\n"
                             "DECIMALES=6\n"
                             "INCONNU=3\n"
                             "ligne sans egal\n"
                             "INTERVALLE=0,25\n"
                             "NOMBREPOINTS=abc\n"
                             "INTERVALLE=-1\n"
                             "\n"
                             "FORMATFICHIER=.XLS\n"
                             "OUIGROSTRAITS=oui\n";
    const auto bad = ApplySettingsText(text);
    EXPECT_EQ(Settings.Decimals, 6);
    EXPECT_EQ(Settings.SampleInterval.Value(), Real(0.25).Value());
    // A refused value leaves the setting as it was, here the 60 points that the reset gives.
    EXPECT_EQ(Settings.TimedPointCount, 60);
    EXPECT_EQ(Settings.DataFileExtension.str(), ".DIF");
    EXPECT_TRUE(Settings.ThickLines);
    const std::vector<std::string> expected = {
        "ligne 3 : clé inconnue « INCONNU »", "ligne 4 : « = » manquant",
        "ligne 6 : valeur illisible pour NOMBREPOINTS", "ligne 7 : valeur illisible pour INTERVALLE",
        "ligne 9 : valeur illisible pour FORMATFICHIER"};
    EXPECT_EQ(bad, expected);
}

// If the mark were kept, it would become part of the first key, which would then be unknown. The
// literal is cut after the mark because the D of DECIMALES is a hexadecimal digit and would be
// taken into the escape.
TEST_F(SettingsFileTest, FileSavedByAnotherEditorReads) {
    // A byte-order mark and Windows line ends.
    EXPECT_TRUE(ApplySettingsText("\xEF\xBB\xBF"
                                  "DECIMALES=6\r\nTITRE=Chute libre\r\n")
                    .empty());
    EXPECT_EQ(Settings.Decimals, 6);
    // A carriage return left on the line would end up in the title.
    EXPECT_EQ(Settings.WindowTemplate[0].Name.str(), "Chute libre");
}

// An expression is checked while its line is read, so a bad one is reported like an unreadable
// number.
TEST_F(SettingsFileTest, ExpressionThatDoesNotCompileIsRefusedAndTheOldTextStays) {
    struct Case {
        const char* key;
        const char* good;
        // Points into the global Settings, so the text is read after each call without a lookup by
        // key.
        String79* text;
        // The text the setting has after the reset, which two refusals in a row must leave
        // untouched.
        const char* before;
    } cases[] = {
        {"FONCTIONX", "2*X+1", &Settings.XExpressionText, "X"},
        {"ETALONNAGEPRINCIPALE", "P*10/65535", &Settings.MainCalibrationText, "P"},
        {"ETALONNAGEAUXILIAIRE", "sqrt(A)", &Settings.AuxCalibrationText, "A"},
        {"FONCTIONPAT", "P+A*T", &Settings.NumericFunctionText, "P"},
        {"INCERTITUDEPRINCIPALE", "0,01*P+0,005", &Settings.MainUncertaintyText, ""},
        {"INCERTITUDEAUXILIAIRE", "2%", &Settings.AuxUncertaintyText, ""},
    };
    for (const auto& c : cases) {
        const std::string key = c.key;
        // Unclosed parenthesis, and a letter that is not the expression's variable.
        const auto bad = ApplySettingsText(key + "=(P+1\n" + key + "=Z*2\n");
        EXPECT_EQ(bad, (std::vector<std::string>{"ligne 1 : valeur illisible pour " + key,
                                                 "ligne 2 : valeur illisible pour " + key}));
        EXPECT_EQ(c.text->str(), c.before) << key;
        EXPECT_TRUE(ApplySettingsText(key + "=" + c.good + "\n").empty()) << key;
        // The text is kept as typed, with its decimal commas and percent sign, not in a rewritten
        // form.
        EXPECT_EQ(c.text->str(), c.good) << key;
    }
}

// The key has 46 characters and 40 are shown. The leading "a" shifts the two-byte letters, so a
// cut after 40 bytes would fall in the middle of an "é", and only a count in characters gives the
// expected text.
TEST_F(SettingsFileTest, LongUnknownKeyIsQuotedToFortyWholeCharacters) {
    std::string key = "a", shown = "a";
    for (int i = 0; i < 45; ++i)
        key += "é";
    for (int i = 0; i < 39; ++i)
        shown += "é";
    EXPECT_EQ(ApplySettingsText(key + "=1\n"),
              (std::vector<std::string>{"ligne 1 : clé inconnue « " + shown + " »"}));
}

using testsupport::ReadFile;

TEST_F(SettingsFileTest, SaveNeverWritesThroughALinkAndKeepsTheFilesPermissions) {
    Settings.Decimals = 7;
    const std::string victim = dir + "/autre.txt";
    { std::ofstream(victim) << "à garder\n"; }

    // Something left at the temporary file's name is not followed.
    const std::string path = dir + "/ONDV.CFG";
    { std::ofstream(path) << "DECIMALES=2\n"; }
    // The mode is set explicitly so that the check below does not depend on the umask, which
    // decides the mode of a newly created file.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // Rebuilds the temporary name that SaveSettings uses, the path followed by ".tmp" and the
    // process number. If that naming changes, this must follow, or the test no longer puts
    // anything in the way.
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp" + std::to_string(getpid())).c_str()), 0);
    ASSERT_EQ(SaveSettings(path), "");
    EXPECT_EQ(ReadFile(victim), "à garder\n");
    EXPECT_EQ(ReadFile(path), FormatSettings());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A configuration reached through a link: the file it names gets the settings and
    // the link stays a link.
    const std::string link = dir + "/lien.cfg";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // A new value makes the file differ from the first save, so the last check cannot pass on old
    // content.
    Settings.Decimals = 8;
    ASSERT_EQ(SaveSettings(link), "");
    // lstat describes the link itself, where stat would describe the file behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(path), FormatSettings());
}

// The counterpart of the link followed in the test above: there the link belongs to the user who
// saves, here to someone else.
TEST_F(SettingsFileTest, AnotherUsersLinkAtTheConfigurationIsRefused) {
    // Planting the link takes a second user, so the test is skipped with the reason where there is
    // none.
    if (const auto why = testsupport::OtherUserUnavailable()) GTEST_SKIP() << *why;
    ASSERT_TRUE(testsupport::ShareFolder(dir));
    const std::string victim = dir + "/autre.txt";
    { std::ofstream(victim) << "à garder\n"; }
    const std::string path = dir + "/ONDV.CFG";
    ASSERT_TRUE(testsupport::PlantLinkAsOtherUser(victim, path));
    EXPECT_EQ(SaveSettings(path), "« " + path + " » est un lien d'un autre utilisateur : rien n'est écrit");
    EXPECT_EQ(ReadFile(victim), "à garder\n");
}

// The load runs in a child process. If it blocks, the alarm ends the child by a signal, which is
// not exit code 0, so the test fails instead of hanging. A pipe without a writer counts as a file
// that was found and is empty: no error and no bad line.
TEST_F(SettingsFileTest, PipeNamedAsConfigurationDoesNotHoldTheStartUp) {
    const std::string fifo = dir + "/tube.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No one ever writes to the pipe: a reader that waits for one would never return.
    EXPECT_EXIT(
        {
            alarm(10);
            const SettingsLoadResult r = LoadSettingsFrom(fifo);
            std::_Exit(r.fileFound && r.error.empty() && r.badLines.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SettingsFileTest, MissingBinaryAndUnwritableFiles) {
    const SettingsLoadResult missing = LoadSettingsFrom(dir + "/absent.cfg");
    EXPECT_FALSE(missing.fileFound);
    // LoadSettingsFrom reports absence through fileFound alone. Whether that is an error is
    // settled in LoadSettings.
    EXPECT_TRUE(missing.error.empty());

    const std::string junk = dir + "/junk.cfg";
    {
        std::ofstream f(junk, std::ios::binary);
        // 7919 is odd, so the low byte passes through all 256 values in every run of 256 bytes,
        // line breaks and zero bytes included.
        for (int i = 0; i < 4096; ++i)
            f.put(static_cast<char>((i * 7919) & 0xFF));
    }
    const SettingsLoadResult r = LoadSettingsFrom(junk);
    EXPECT_TRUE(r.fileFound);
    EXPECT_FALSE(r.badLines.empty());
    EXPECT_EQ(Settings.Decimals, 3);

    EXPECT_EQ(LoadSettingsFrom(dir).error, dir + " : c'est un répertoire");
    EXPECT_EQ(SaveSettings(dir + "/absent/ONDV.CFG"), dir + "/absent/ONDV.CFG : répertoire introuvable");
    struct stat st {};
    // The device does not exist on every system, so the check depends on finding it.
    if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        // A device is refused, never replaced by a rename.
        EXPECT_EQ(SaveSettings("/dev/full"), "/dev/full : ce n'est pas un fichier ordinaire");
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    // Root may write into the folder whatever its mode, so the refusal can only be expected from
    // an ordinary user.
    if (geteuid() != 0) {
        EXPECT_EQ(SaveSettings(dir + "/ONDV.CFG"), dir + "/ONDV.CFG : permission refusée");
    }
    // Gives back the write permission that removing the folder's contents needs.
    chmod(dir.c_str(), 0700);
}

// As with loading, a child process and an alarm turn a blocked call into a failure. The child also
// checks that the path is still a pipe, so a save that put an ordinary file in its place would
// fail.
TEST_F(SettingsFileTest, SavingIntoAPipeIsRefusedWithoutWaiting) {
    const std::string fifo = dir + "/tube.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No one ever reads the pipe: a save that writes into it would never return.
    EXPECT_EXIT(
        {
            alarm(10);
            const bool refused = SaveSettings(fifo) == fifo + " : ce n'est pas un fichier ordinaire";
            struct stat st {};
            std::_Exit(refused && stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SettingsFileTest, LongFileIsReadToItsLastLine) {
    // Two mebibytes of comments, then the settings.
    const std::string path = dir + "/long.cfg";
    {
        std::ofstream f(path, std::ios::binary);
        // 101 bytes with the line break, so 21000 of them make 2121000 bytes, just over the
        // 2097152 of two mebibytes.
        const std::string comment = "# " + std::string(98, 'x') + "\n";
        for (int i = 0; i < 21000; ++i)
            f << comment;
        f << "DECIMALES=7\nTITRE=fin\n";
    }
    const SettingsLoadResult r = LoadSettingsFrom(path);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.badLines.empty());
    // The settings stand at the very end, so a read that stopped early would leave the 3 decimals
    // of the reset.
    EXPECT_EQ(Settings.Decimals, 7);
    EXPECT_EQ(Settings.WindowTemplate[0].Name.str(), "fin");
}

// The encoding is decided line by line: one text mixes code page 437 and UTF-8, and both come out
// right. The literal is cut after \x82 because the "e" would otherwise extend the escape.
TEST_F(SettingsFileTest, KeysWithoutCaseAndOldProgramLinesInCodePage437) {
    // "Dur\x82e" is "Durée" in code page 437; a valid UTF-8 line stays as it is.
    EXPECT_TRUE(ApplySettingsText("decimales=5\nTitre=Dur\x82"
                                  "e\nNomTemps=t (\xC2\xB5s)\n"
                                  " nomPrincipale = U\x81\nOuiGrosTraits=Oui\n")
                    .empty());
    EXPECT_TRUE(Settings.ThickLines);
    EXPECT_EQ(Settings.Decimals, 5);
    EXPECT_EQ(Settings.WindowTemplate[0].Name.str(), "Durée");
    EXPECT_EQ(Settings.WindowTemplate[1].Name.str(), "t (µs)");
    // Blanks around the key and around the value are dropped.
    EXPECT_EQ(Settings.WindowTemplate[2].Name.str(), "Uü");
    // The message gives the key in its own capital spelling, not as the file has it.
    EXPECT_EQ(ApplySettingsText("Decimales=x\n"),
              (std::vector<std::string>{"ligne 1 : valeur illisible pour DECIMALES"}));
}

TEST_F(SettingsFileTest, FixedWordValuesReadWithoutCase) {
    EXPECT_TRUE(ApplySettingsText("formatfichier = .csv\nImprimante=h\nperipherique=lpt2\n").empty());
    EXPECT_EQ(Settings.DataFileExtension.str(), ".CSV");
    EXPECT_EQ(Settings.PrinterKind, 'H');
    EXPECT_EQ(Settings.PrinterDevice.str(), "LPT2");
    EXPECT_EQ(ApplySettingsText("FORMATFICHIER=.xls\nPERIPHERIQUE=lpt4\n"),
              (std::vector<std::string>{"ligne 1 : valeur illisible pour FORMATFICHIER",
                                        "ligne 2 : valeur illisible pour PERIPHERIQUE"}));
    // The refused line keeps the .CSV read before, and does not fall back to the .DIF of the
    // reset.
    EXPECT_EQ(Settings.DataFileExtension.str(), ".CSV");
}

// The system's printer: its kind, and a destination that is a queue (its case kept),
// the default one (empty) or a PDF file; a port that does not exist is no queue.
TEST_F(SettingsFileTest, TheSystemPrinterAndItsDestination) {
    const struct {
        const char* line;
        const char* device; // nullptr: refused, the device as it was
    } cases[] = {
        {"PERIPHERIQUE=Salle_TP-2", "Salle_TP-2"},
        {"PERIPHERIQUE=", ""},
        {"PERIPHERIQUE= FICHIER pdf ", "fichier PDF"},
        {"PERIPHERIQUE=lpt3", "LPT3"},
        {"PERIPHERIQUE=lpt4", nullptr},
        {"PERIPHERIQUE=salle tp", nullptr},
        {"PERIPHERIQUE=ipp://hote/file", nullptr},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that a refused destination shows as LPT1 and cannot be
        // confused with what the previous case left.
        Settings.PrinterDevice = "LPT1";
        const std::vector<std::string> refused =
            ApplySettingsText("IMPRIMANTE=s\n" + std::string(c.line) + "\n");
        // The two lines are judged separately: the kind changes even when the destination after it
        // is refused.
        EXPECT_EQ(Settings.PrinterKind, 'S') << c.line;
        EXPECT_EQ(refused.empty(), c.device != nullptr) << c.line;
        EXPECT_EQ(Settings.PrinterDevice.str(), c.device ? c.device : "LPT1") << c.line;
    }
    // Written back as read.
    Settings.PrinterDevice = "Salle_TP-2";
    // The kind is still the S set by the last round of the loop, and 15 is the paper colour after
    // the reset.
    EXPECT_NE(FormatSettings().find("IMPRIMANTE=S\nCOULEURPAPIER=15\nPERIPHERIQUE=Salle_TP-2\n"),
              std::string::npos)
        << FormatSettings();
}

TEST_F(SettingsFileTest, ConfigurationNamedOnPurposeIsToldMissing) {
    Settings.ConfigFileName = dir + "/absent.cfg";
    const SettingsLoadResult named = LoadSettings();
    EXPECT_EQ(named.error, dir + "/absent.cfg : fichier introuvable");
    // The default file, absent from the working folder, is no fault.
    char* const before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    // The name below is relative, so the working folder must be one that holds no such file.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Settings.ConfigFileName = "ONDV.CFG";
    EXPECT_TRUE(LoadSettings().error.empty());
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow. The checks since the change are non-fatal, so this line and the release of the
    // buffer are reached even after a failure.
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
}

} // namespace
