#include "guarded/module_trace.h"

#include <functional>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/halt.h"

using namespace core;
using namespace guarded;

namespace {

TEST(ModuleTrace, OutermostOperationGivesNameAndCode) {
    InitModuleTrace(0);
    EXPECT_EQ(CurrentModuleName(), "le programme principal");
    DebutModule(15, "PuissReal");
    DebutModule(7, "Exp");
    EXPECT_EQ(TraceDepth(), 2);
    EXPECT_EQ(CurrentModuleName(), "PuissReal");
    EXPECT_EQ(OutermostCode(), 15);
    FinModule();
    EXPECT_EQ(CurrentModuleName(), "PuissReal");
    FinModule();
    EXPECT_EQ(TraceDepth(), 0);
    EXPECT_EQ(CurrentModuleName(), "le programme principal");
    EXPECT_EQ(OutermostCode(), 15); // left as it was
}

TEST(ModuleTrace, NameIsCutToEightyCharacters) {
    InitModuleTrace(0);
    const std::string longName = std::string(79, 'a') + "éz";
    DebutModule(1, longName);
    EXPECT_EQ(CurrentModuleName(), std::string(79, 'a') + "é");
    FinModule();
    // Malformed: 80 lead bytes each followed by continuation bytes, far beyond 80 x 4 bytes.
    std::string malformed;
    for (int i = 0; i < 81; ++i)
        malformed += "a" + std::string(10, '\x80');
    DebutModule(1, malformed);
    EXPECT_LE(CurrentModuleName().size(), 320u);
    EXPECT_EQ(CurrentModuleName().substr(0, 11), malformed.substr(0, 11));
    FinModule();
}

TEST(ModuleTrace, NonFatalModeNotesTheFailingCodeOrTheOutermostOne) {
    InitModuleTrace(0);
    FixeFatal(false);
    EXPECT_FALSE(LitFatal());
    ErreurModule(4, "x"); // nothing active: the code itself
    EXPECT_EQ(LitErreur(), 4);
    DebutModule(9, "ACos");
    ErreurModule(9, "x"); // one active
    EXPECT_EQ(LitErreur(), 9);
    DebutModule(10, "ASin");
    ErreurModule(3, "x"); // nested: the outermost code
    EXPECT_EQ(LitErreur(), 9);
    FinModule();
    FinModule();
    NoteErreur(2);
    NoteErreur(5);
    EXPECT_EQ(LitErreur(), 2);
    EXPECT_EQ(LitErreur(), 0);
    FixeFatal(true);
}

TEST(ModuleTrace, InitResetsTheState) {
    FixeFatal(false);
    NoteErreur(7);
    SetDisplayState(1);
    InitModuleTrace(1234);
    EXPECT_TRUE(LitFatal());
    EXPECT_EQ(LitErreur(), 0);
    EXPECT_EQ(DisplayState(), 2);
    EXPECT_EQ(TheStartupFacts().startTicks, 1234u);
    EXPECT_EQ(TheStartupFacts().toolPath, "C:\\TURBO5");
}

TEST(ModuleTrace, StartupFactsFollowTheDetectedDisplay) {
    struct Case {
        int driver, mode;
        std::uint32_t pageSize, memory;
        bool usable;
    };
    const Case cases[] = {
        {1, 4, 16384, 0xB8000000, true}, {3, 0, 16000, 0xA0000000, true}, {3, 1, 28000, 0xA0000000, true},
        {3, 2, 0, 0xA0000000, false},    {4, 0, 16384, 0xB8000000, true}, {7, 0, 32768, 0xB0000000, true},
        {8, 3, 32768, 0xB8000000, true}, {9, 0, 16000, 0xA0000000, true}, {9, 1, 28000, 0xA0000000, true},
        {9, 2, 38400, 0xA0000000, true}, {9, 3, 0, 0xA0000000, false},    {2, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const StartupFacts f = DeriveStartupFacts(5, c.driver, c.mode, 3);
        EXPECT_EQ(f.pageSize, c.pageSize) << c.driver << "," << c.mode;
        EXPECT_EQ(f.graphicsMemory, c.memory) << c.driver << "," << c.mode;
        EXPECT_EQ(f.screenUsable, c.usable) << c.driver << "," << c.mode;
        EXPECT_EQ(f.graphDriver, 3);
        EXPECT_EQ(f.graphMode, 1);
        EXPECT_EQ(f.detectedDriver, c.driver);
        EXPECT_EQ(f.textScreen, 0xB8000000u);
    }
    EXPECT_EQ(DeriveStartupFacts(0, 7, 0, 7).textScreen, 0xB0000000u);
}

struct HaltCase {
    const char* what;
    std::function<void()> body;
    int exitCode;
    std::string output;
};

TEST(ModuleTraceDeathTest, MisuseAndStopsHaltWithTheirCodeAndText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HaltCase cases[] = {
        {"FinModule without DebutModule", [] { FinModule(); }, ExitFatalReport,
         "\nErreur fatale : Plus de 'FinModule' que de 'DebutModule'.\n"},
        {"too many nested operations",
         [] {
             for (int i = 0; i < 65534; ++i)
                 DebutModule(1, "AddReal");
             std::printf("[65534]");
             DebutModule(1, "AddReal");
         },
         ExitFatalReport, "[65534]\nErreur fatale : Appels de modules de bibliotheques trop nombreux.\n"},
        {"internal error message is cut to 80", [] { ErreurInterne(std::string(100, 'x')); }, ExitFatalReport,
         "Erreur fatale : " + std::string(80, 'x') + ".\n"},
        {"StopWithMessage keeps 80 characters", [] { StopWithMessage(std::string(80, 'y') + "zzz"); }, 0,
         std::string(80, 'y') + "\n"},
        {"AbortWithCode", [] { AbortWithCode(248, "Unmatched Push/Pop Images"); }, 248,
         "Programme arrêté. Unmatched Push/Pop Images\n  Code d'erreur : [00F8-248]\n"},
    };
    for (const HaltCase& c : cases) {
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                InitModuleTrace(0);
                c.body();
            },
            ::testing::ExitedWithCode(c.exitCode), ::testing::HasSubstr(c.output))
            << c.what;
    }
}

} // namespace
