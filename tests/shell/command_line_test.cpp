#include "shell/command_line.h"

#include "core/settings.h"

#include <gtest/gtest.h>

using namespace core;
using namespace shell;

namespace {

TEST(CommandLine, KeyAndValueSplitting) {
    struct Case {
        std::string parameter;
        const char* key;
        const char* value;
    } cases[] = {
        {"FICHAIDE=aide.txt", "FICHAIDE", "aide.txt"},
        {"fichAide=aide.txt", "FICHAIDE", "aide.txt"},
        {"LIGNEEXTERNE=a=b=c", "LIGNEEXTERNE", "a=b=c"},
        {"MENUEXTERNE=   Oscillo", "MENUEXTERNE", "Oscillo"},
        {"sans-egal", "", ""},
        {"=valeur", "", "valeur"},
        {"UNECLEBEAUCOUPTROPLONGUE=1", "UNECLEBEAUCOUPTROPLO", "1"},
        {"K=" + std::string(120, 'v'), "K", nullptr},
        {std::string(99, 'k') + "=v", nullptr, ""}, // the "=" lies beyond character 100
    };
    for (const auto& c : cases) {
        if (c.key) {
            EXPECT_EQ(ParameterKey(c.parameter).str(), c.key) << c.parameter;
        }
        if (c.value) {
            EXPECT_EQ(ParameterValue(c.parameter).str(), c.value) << c.parameter;
        }
    }
    EXPECT_EQ(ParameterValue("K=" + std::string(120, 'v')).str(), std::string(79, 'v'));
    EXPECT_EQ(ParameterKey(std::string(99, 'k') + "=v").str(), "KKKKKKKKKKKKKKKKKKKK");
    EXPECT_EQ(ParameterValue(std::string(99, 'k') + "=v").str(), "");
}

TEST(CommandLine, SecondPassEffects) {
    struct Case {
        std::vector<std::string> parameters;
        std::function<void()> check;
    };
    ResetSettings();
    std::vector<std::string> seen;
    ParameterViewers viewers{[&](const String79& v) { seen.push_back("pcx:" + v.str()); },
                             [&](const String79& v) { seen.push_back("txt:" + v.str()); }};
    const Case cases[] = {
        {{"DECALAGEVOIE=100"}, [] { EXPECT_EQ(Settings.ChannelOffset, 100); }},
        {{"DECALAGEVOIE=abc"}, [] { EXPECT_EQ(Settings.ChannelOffset, 0); }},
        {{"DECALAGEVOIE=65636"}, [] { EXPECT_EQ(Settings.ChannelOffset, 100); }},
        {{"DECALAGEVOIE=40000"}, [] { EXPECT_EQ(Settings.ChannelOffset, -25536); }},
        {{"DECALAGEVOIE=-1"}, [] { EXPECT_EQ(Settings.ChannelOffset, -1); }},
        {{"OUIGROSTRAITS=+"}, [] { EXPECT_TRUE(Settings.ThickLines); }},
        {{"OUIGROSTRAITS=+", "OUIGROSTRAITS=oui"}, [] { EXPECT_FALSE(Settings.ThickLines); }},
        {{"OUIGROSTRAITS=+", "ouigrostraits=-"}, [] { EXPECT_FALSE(Settings.ThickLines); }},
        {{"MENUEXTERNE=" + std::string(25, 'm')},
         [] { EXPECT_EQ(Settings.ExternalMenuLabel.str(), std::string(20, 'm')); }},
        {{"CHEMINEXTERNE=" + std::string(50, 'c')},
         [] { EXPECT_EQ(Settings.ExternalProgramPath.Length(), 40u); }},
        {{"FICHAIDE=a.aid", "FICHAIDE=b.aid"}, [] { EXPECT_EQ(Settings.HelpFileName.str(), "b.aid"); }},
        {{"FICHCONFIG=autre.cfg", "INCONNU=1", "mot"},
         [] { EXPECT_EQ(Settings.ConfigFileName.str(), "ONDV.CFG"); }},
    };
    for (const auto& c : cases) {
        ApplyParameters(c.parameters, viewers);
        c.check();
    }
    seen.clear();
    ApplyParameters({"IMAGEPCX=a.pcx", "FICHTEXTE=t.txt", "imagepcx=a.pcx"}, viewers);
    EXPECT_EQ(seen, (std::vector<std::string>{"pcx:a.pcx", "txt:t.txt", "pcx:a.pcx"}));
    ResetSettings();
}

TEST(CommandLine, FirstPassTakesTheLastConfigFile) {
    ResetSettings();
    ApplyConfigParameter({"FICHCONFIG=un.cfg", "FICHAIDE=x", "fichconfig=deux.cfg"});
    EXPECT_EQ(Settings.ConfigFileName.str(), "deux.cfg");
    EXPECT_EQ(Settings.HelpFileName.str(), "ondv.aid");
    ResetSettings();
}

} // namespace
