// The file-name prompt in a temporary directory: listing and pattern, typed names,
// picking, sub-directories, unreadable directories, cancelling, the mouse.

#include "windows/file_dialogs.h"

#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace toolkit;
using namespace windows;

namespace fs = std::filesystem;

namespace {

TEST(MatchesPattern, IgnoresCaseAndHonoursWildcards) {
    const struct {
        const char* Name;
        const char* Pattern;
        bool Matches;
    } cases[] = {
        {"mesure.dif", "*.DIF", true},
        {"MESURE.DIF", "*.dif", true},
        {"mesure.div", "*.DIF", false},
        {"a.dif.bak", "*.DIF", false},
        {"été.DIF", "ÉTÉ.dif", true},
        {"x", "?", true},
        {"", "*", true},
        {"ab", "a?c", false},
        {"abcabd", "*abd", true},
        {"a.b", "*.*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.Name, c.Pattern), c.Matches) << c.Name << " " << c.Pattern;
}

// Chosen paths are relative to the current directory when inside it: compared absolute.
class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        ASSERT_TRUE(m_scratch.Ok());
        for (const char* name : {"b.dif", "A.DIF", "c.csv", ".cache.dif", "sous/x.DIF"}) {
            fs::create_directories((m_dir / name).parent_path());
            std::ofstream(m_dir / name) << "1\n";
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_dir / "ferme", fs::perms::owner_all, ec);
    }
    // Runs the prompt on the temporary directory; returns the confirmed path, or
    // "<annulé>" when the cancel procedure ran.
    std::string Prompt(const std::vector<std::string>& steps) {
        for (const std::string& step : steps) {
            if (step.size() > 1 && step.front() == '"')
                PushText(step.substr(1, step.size() - 2));
            else
                EXPECT_TRUE(PushKeyName(step)) << step;
        }
        std::string result;
        FileNamePrompt(
            "*.DIF", "sauve le fichier",
            [&result](const std::string& path) {
                result = path;
                return 1;
            },
            [&result] {
                result = "<annulé>";
                return 0;
            },
            m_dir.string());
        return result;
    }
    const testsupport::ScratchDir m_scratch{"fichiers"};
    const fs::path m_dir = m_scratch.Path();
};

// Names too long for the list keep their start and their end, which tell apart the
// files of one series ("..._numero_12.DIF"); names that fit are shown whole.
TEST(FitNameToWidth, ShortensTheMiddleOfALongName) {
    UseHeadlessBackend();
    SelectFont(SystemFont);
    const int width = 40 * CharWidth();
    const std::string a = "mesure_de_la_tension_aux_bornes_du_condensateur_numero_12.DIF";
    const std::string b = "mesure_de_la_tension_aux_bornes_du_condensateur_numero_13.DIF";
    const std::string fa = FitNameToWidth(a, width), fb = FitNameToWidth(b, width);
    EXPECT_LE(TextWidth(fa), width);
    EXPECT_GE(TextWidth(fa), width - 2 * CharWidth()) << "uses the room there is";
    EXPECT_NE(fa, fb);
    EXPECT_EQ(fa.substr(0, 10), a.substr(0, 10));
    EXPECT_EQ(fa.substr(fa.size() - 6), "12.DIF");
    EXPECT_NE(fa.find("..."), std::string::npos);
    EXPECT_EQ(FitNameToWidth("été.DIF", width), "été.DIF");
    const std::string accents = "résultats_été_première_série_deuxième_réglage_à_vérifier.CSV";
    const std::string fc = FitNameToWidth(accents, width);
    EXPECT_LE(TextWidth(fc), width);
    EXPECT_EQ(fc.substr(0, 2), "r\xC3") << "no character cut in two";
}

TEST_F(FileDialogTest, ListsSubDirectoriesThenMatchingFiles) {
    FileDialog dialog("*.DIF", "sauve le fichier", m_dir.string());
    dialog.SetUpDialog();
    std::vector<std::string> names;
    for (const auto& e : dialog.Entries())
        names.push_back(e.Name + (e.Directory ? "/" : ""));
    const std::vector<std::string> expected{"../", "sous/", "A.DIF", "b.dif"};
    EXPECT_EQ(names, expected);
}

TEST_F(FileDialogTest, SeveralPatternsListTheFirstOnesFilesFirst) {
    // The load prompt lists every measurement file, the chosen format's first.
    FileDialog dialog("*.CSV;*.DIF;*.WOR", "charge le fichier", m_dir.string());
    dialog.SetUpDialog();
    std::vector<std::string> names;
    for (const auto& e : dialog.Entries())
        names.push_back(e.Name + (e.Directory ? "/" : ""));
    const std::vector<std::string> expected{"../", "sous/", "c.csv", "A.DIF", "b.dif"};
    EXPECT_EQ(names, expected);
}

TEST_F(FileDialogTest, TypedPickedAndNestedNamesAreConfirmed) {
    const struct {
        std::vector<std::string> Steps;
        fs::path Expected;
    } cases[] = {
        {{"\"nouveau.dif\"", "enter"}, "nouveau.dif"},                  // the name field has the focus
        {{"down", "down", "down", "enter"}, "A.DIF"},                   // "..", "sous/", "A.DIF"
        {{"\"sous\"", "enter", "down", "down", "enter"}, "sous/x.DIF"}, // into the sub-directory
        {{"\"sous/\"", "enter", "\"..\"", "enter", "\"b.dif\"", "enter"}, "b.dif"},
        {{"\"*.csv\"", "enter", "down", "down", "down", "enter"}, "c.csv"}, // a new pattern
    };
    for (const auto& c : cases) {
        UseHeadlessBackend();
        EXPECT_EQ(fs::absolute(Prompt(c.Steps)), m_dir / c.Expected) << c.Steps.front();
    }
}

TEST_F(FileDialogTest, APathInsideTheCurrentDirectoryStaysShort) {
    // The save prompt's name is a string of 79: inside the current directory the
    // chosen path is given relative to it.
    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    const std::string inside = Prompt({"\"sous\"", "enter", "\"m.dif\"", "enter"});
    fs::current_path(before);
    EXPECT_EQ(inside, "sous/m.dif");
}

TEST_F(FileDialogTest, EscRunsTheCancelProcedure) {
    EXPECT_EQ(Prompt({"\"x.dif\"", "esc"}), "<annulé>");
}

TEST_F(FileDialogTest, AnUnreadableDirectoryIsReportedAndTheDialogStays) {
    // A name typed as a directory that does not exist, then a real name.
    FileDialog dialog("*.DIF", "sauve le fichier", m_dir.string());
    dialog.SetUpDialog();
    EXPECT_FALSE(dialog.ChangeDirectory("absent"));
    EXPECT_NE(dialog.Message().find("répertoire illisible"), std::string::npos);
    EXPECT_EQ(fs::path(dialog.Directory()), m_dir);
    EXPECT_EQ(dialog.Entries().size(), 4u) << "the listing stays";

    EXPECT_EQ(fs::absolute(Prompt({"\"absent/\"", "enter", "\"ok.dif\"", "enter"})), m_dir / "ok.dif");
}

TEST_F(FileDialogTest, ADirectoryWithoutReadPermissionIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    fs::create_directory(m_dir / "ferme");
    fs::permissions(m_dir / "ferme", fs::perms::none);
    FileDialog closed("*.DIF", "sauve le fichier", m_dir.string());
    closed.SetUpDialog();
    EXPECT_FALSE(closed.ChangeDirectory("ferme"));
    EXPECT_NE(closed.Message().find("répertoire illisible"), std::string::npos);
}

TEST_F(FileDialogTest, AClickSelectsARowAndASecondClickOpensIt) {
    // Rows of the list start 2 pixels into it, 10 pixels apart; the list starts at 40.
    const int x = 120 + BorderWidth + 40;
    const auto rowY = [](int row) { return 60 + TitleBarHeight + 1 + 40 + 2 + row * 10 + 3; };
    PushClick(x, rowY(3)); // "b.dif": selected, its name in the field
    PushClick(x, rowY(3)); // chosen
    std::string result;
    FileNamePrompt(
        "*.DIF", "t",
        [&result](const std::string& path) {
            result = path;
            return 1;
        },
        nullptr, m_dir.string());
    EXPECT_EQ(fs::absolute(result), m_dir / "b.dif");
}

} // namespace
