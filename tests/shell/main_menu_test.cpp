#include "shell/main_menu.h"

#include "core/settings.h"
#include "shell/command_areas.h"
#include "shell/startup.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"
#include "windows/plain_dialogs.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

using namespace core;
using namespace expression;
using namespace toolkit;
using namespace windows;
using namespace commands;
using namespace shell;

namespace {

struct ItemSpec {
    const char* label;
    bool enabled;
};

class MainMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        UseHeadlessBackend();
        Settings.ConfigFileName = "ce-fichier-n-existe-pas.cfg";
    }
    void TearDown() override { ResetSettings(); }

    static void ExpectItems(Menu* menu, const std::vector<ItemSpec>& expected, const char* title) {
        const auto items = MenuItems(menu);
        ASSERT_EQ(items.size(), expected.size()) << title;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Label, expected[i].label) << title << " item " << i + 1;
            EXPECT_EQ(items[i].Enabled, expected[i].enabled) << title << " item " << i + 1;
        }
    }
};

TEST_F(MainMenuTest, BarTitlesItemsAndFlagsInTheirOrder) {
    const MainMenus m = BuildMainMenu();
    const std::vector<std::string> titles = {"~F~ichier  ", "~P~réparation ", "~M~esure  ", "~O~ptions  ",
                                             "~A~ide"};
    ASSERT_EQ(BarEntryCount(m.Bar), 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(BarEntryTitle(m.Bar, i), titles[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(BarEntryMenu(m.Bar, 1), m.File);
    EXPECT_EQ(BarEntryMenu(m.Bar, 5), m.Help);

    const char* stars21 = "*********************";
    ExpectItems(m.File,
                {{"~C~harger un fichier", true},
                 {"lire un fichier-~T~exte", true},
                 {"~B~ibliographie", true},
                 {stars21, false},
                 {"changer de ~R~épertoire", true},
                 {"sortie ~P~rovisoire (shell DOS)", true},
                 {stars21, false},
                 {"~Q~uitter", true}},
                "Fichier");
    ExpectItems(m.Preparation,
                {{"~C~adrage", true},
                 {"Voie ~P~rincipale", true},
                 {"Voie ~A~uxiliaire", true},
                 {"~T~emps de mesure", true},
                 {"T~i~tres", true},
                 {"~F~ormes du tracé", true},
                 {"lignes-~R~epères", true},
                 {"**********", false},
                 {"sortie pro~G~ressive", true},
                 {"sortie fi~X~e", true},
                 {"sorties ~L~ogiques", true}},
                "Préparation");
    ExpectItems(m.Measure,
                {{"~A~cquisition f(t)", true},
                 {"~P~oint par point", true},
                 {"Acquisition ~r~apide", true},
                 {"~D~éclenchement", true}},
                "Mesure");
    ExpectItems(m.Options,
                {{"~F~ormat de fichier", true},
                 {"c~L~avier-souris", true},
                 {"~T~aille de la fenêtre", true},
                 {"~N~ombre de décimales", true},
                 {"~S~auver réglages", true},
                 {"~C~harger réglages", true},
                 {"~I~mprimante", true},
                 {"~D~écalage des voies", true},
                 {"fichier-~M~émo", true},
                 {"~G~ros traits", true}},
                "Options");
    ExpectItems(m.Help, {{"~G~énérique", true}, {"{F1}~M~ode d'emploi", true}}, "Aide");

    const auto options = MenuItems(m.Options);
    EXPECT_EQ(options[8].Check, &Settings.MemoEnabled);
    EXPECT_EQ(options[9].Check, &Settings.ThickLines);
}

TEST_F(MainMenuTest, ExternalItemOnlyForALabelOfTwoCharactersOrMore) {
    struct Case {
        const char* label;
        std::size_t items;
    } cases[] = {{"", 4}, {"X", 4}, {"Xy", 5}, {"Oscilloscope", 5}};
    for (const auto& c : cases) {
        UseHeadlessBackend();
        Settings.ExternalMenuLabel = c.label;
        const MainMenus m = BuildMainMenu();
        const auto items = MenuItems(m.Measure);
        ASSERT_EQ(items.size(), c.items) << c.label;
        if (c.items == 5) {
            EXPECT_EQ(items[4].Label, c.label);
        }
    }
}

TEST_F(MainMenuTest, ThickLinesFromTheCommandLineShowChecked) {
    RegisterAllCommands();
    StartDesktop({"OUIGROSTRAITS=+", "MENUEXTERNE=Externe"});
    EXPECT_TRUE(Settings.ThickLines);
    const auto options = MenuItems(TheMainMenus().Options);
    ASSERT_EQ(options.size(), 10u);
    ASSERT_NE(options[9].Check, nullptr);
    EXPECT_TRUE(*options[9].Check);
    EXPECT_EQ(MenuItems(TheMainMenus().Measure).size(), 5u);
}

// The configuration file is read at start-up; what it refused shows in one box once the
// desktop is up, every line whole, a "~" included, and at most a screenful of them.
TEST_F(MainMenuTest, DamagedConfigurationIsReportedWholeInOneBoxAtStartUp) {
    const testsupport::ScratchDir scratch("ondv-shell");
    ASSERT_TRUE(scratch.Ok());
    const std::string dir = scratch.Path().string();
    const std::string path = dir + "/banc.cfg";
    {
        std::ofstream f(path);
        f << "VOIEAUXILIAIRE=oui\nDECIMALES=x~y\nETALONNAGEPRINCIPALE=(P\n";
        for (int i = 0; i < 30; ++i)
            f << "CLE" << i << "=1\n";
        f << "DECIMALES=5\nCLAVIER=oui\n";
    }
    RegisterAllCommands();
    StartDesktop({"FICHCONFIG=" + path});
    EXPECT_EQ(Settings.Decimals, 5);
    EXPECT_TRUE(Settings.AuxEnabled);
    EXPECT_TRUE(Settings.WindowTemplate[3].Flag);
    EXPECT_TRUE(toolkit::CurrentOptions().KeyboardPointer) << "the toolkit follows the settings read";

    const PlainBox* box = PlainBoxOfFrame(TopFrame());
    ASSERT_NE(box, nullptr);
    std::vector<std::string> shown;
    for (const auto& line : box->Lines)
        shown.push_back(line.Text);
    ASSERT_EQ(shown.size(), ReportedSettingsLines + 2);
    EXPECT_EQ(shown[0], "réglages de « " + path + " » : lignes refusées");
    EXPECT_EQ(shown[1], "ligne 2 : valeur illisible pour DECIMALES");
    EXPECT_EQ(shown[2], "ligne 3 : valeur illisible pour ETALONNAGEPRINCIPALE");
    EXPECT_EQ(shown[3], "ligne 4 : clé inconnue « CLE0 »");
    EXPECT_EQ(shown.back(), "… et 8 autres lignes");
    for (const auto& line : box->Lines)
        EXPECT_LE(line.Y + 15, box->Y2 - box->Y1) << line.Text;
}

TEST(SettingsReport, NothingWhenAllReadAndOneLineWhenUnreadable) {
    SettingsLoadResult result;
    EXPECT_TRUE(SettingsReportLines("ONDV.CFG", result, {}).empty());
    ChannelCompileCodes codes;
    codes.aux = 2;
    EXPECT_EQ(SettingsReportLines("ONDV.CFG", result, codes),
              (std::vector<std::string>{"réglages de « ONDV.CFG » : lignes refusées",
                                        "étalonnage de la voie auxiliaire refusé"}));
    result.error = "ONDV.CFG : permission refusée";
    result.badLines = {"ligne 1 : « = » manquant"};
    EXPECT_EQ(SettingsReportLines("ONDV.CFG", result, codes), (std::vector<std::string>{result.error}));
}

TEST(QuitDeathTest, QuitSaysGoodbyeAndEndsWithZero) {
    EXPECT_EXIT(
        {
            UseHeadlessBackend();
            RegisterScreenDrivers();
            // Standard output goes to standard error so the check can see it.
            dup2(2, 1);
            QuitCommand();
        },
        testing::ExitedWithCode(0), "Au revoir");
}

} // namespace
