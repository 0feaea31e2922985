#include "core/halt.h"
#include "core/memory_budget.h"
#include "core/series.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace core;

namespace {

TEST(Series, AllocationIsZeroFilledAndCounted) {
    const std::size_t before = MemoryInUse();
    Series s;
    ASSERT_TRUE(s.Allocate(100));
    EXPECT_EQ(MemoryInUse() - before, Series::BytesFor(100));
    EXPECT_EQ(s.Count(), 0u);
    for (unsigned i = 0; i <= 100; ++i)
        EXPECT_EQ(s.P(i).Value(), 0.0L);
    s.SetCount(7);
    EXPECT_EQ(s.X(0).Value(), 7.0L);
    EXPECT_EQ(s.Count(), 7u);
    s.X(0) = Real(500); // a count beyond capacity never reaches the caller
    EXPECT_EQ(s.Count(), 100u);
    s.Release();
    EXPECT_EQ(MemoryInUse(), before);
}

TEST(Series, RefusesTooLargeOrOverBudget) {
    Series s;
    EXPECT_FALSE(s.Allocate(Series::MaxCapacity + 1));
    EXPECT_TRUE(s.Allocate(Series::MaxCapacity));
    s.Release();
    const std::size_t budget = MemoryBudget();
    SetMemoryBudget(MemoryInUse() + Series::BytesFor(10) - 1);
    EXPECT_FALSE(s.Allocate(10));
    EXPECT_FALSE(s.Allocated());
    SetMemoryBudget(budget);
}

TEST(HaltDeathTest, ExitProceduresRunInReverseOrderThenTheLowByteIsTheCode) {
    EXPECT_EXIT(
        {
            AddExitProcedure([] { std::fprintf(stderr, "B\n"); });
            AddExitProcedure([] { std::fprintf(stderr, "A "); });
            Halt(2500);
        },
        testing::ExitedWithCode(2500 % 256), "A B");
}

} // namespace

namespace {

TEST(HaltDeathTest, StopAndAbortPrintTheirExitMessages) {
    EXPECT_EXIT(StopWithMessage(std::string(100, 'x')), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            AddExitProcedure([] {
                for (const auto& line : ExitMessages())
                    std::fprintf(stderr, "[%s]", line.c_str());
            });
            AbortWithCode(248, "Unmatched Push/Pop Images");
        },
        testing::ExitedWithCode(248),
        "\\[Programme arrêté\\. Unmatched Push/Pop Images\\]\\[  Code d'erreur : \\[00F8-248\\]\\]");
    EXPECT_EXIT(
        {
            AddExitProcedure(
                [] { std::fprintf(stderr, "%zu %zu", ExitMessages().size(), ExitMessages()[0].size()); });
            for (int i = 0; i < 12; ++i)
                AddExitMessage(std::string(100, 'y'));
            Halt(0);
        },
        testing::ExitedWithCode(0), "10 80");
}

} // namespace

// The start-up's defaults come from the one place that writes them; what the start-up
// set before (the configuration file's name, the channel functions) is left alone.
TEST(StartupDefaults, AreTheDefaultsOfTheSettingsAndLeaveTheOthers) {
    GlobalSettings s;
    s.BiblioProgram = "autre";
    s.DataFileExtension = ".CSV";
    s.AuxEnabled = true;
    s.DefaultScale[0] = 5.0;
    s.WindowTemplate[1].Name = "x";
    s.WindowTemplate[1].Flag = true;
    s.SampleInterval = 0.5;
    s.PrinterKind = 'H';
    s.PaperColour = 0;
    s.ConfigFileName = "AUTRE.CFG";
    s.MainChannelFunction = 3;
    ApplyStartupDefaults(s);
    const GlobalSettings d;
    EXPECT_EQ(s.BiblioProgram.str(), d.BiblioProgram.str());
    EXPECT_EQ(s.DataFileExtension.str(), ".DIF");
    EXPECT_FALSE(s.AuxEnabled);
    EXPECT_EQ(s.DefaultScale[0].Value(), d.DefaultScale[0].Value());
    EXPECT_EQ(s.WindowTemplate[1].Name.str(), "t (s)");
    EXPECT_TRUE(s.WindowTemplate[1].Flag) << "only the names are defaults of the start-up";
    EXPECT_EQ(s.SampleInterval.Value(), 1.0L);
    EXPECT_EQ(s.PrinterKind, 'E');
    EXPECT_EQ(s.PaperColour, 15);
    EXPECT_EQ(s.ConfigFileName.str(), "AUTRE.CFG");
    EXPECT_EQ(s.MainChannelFunction, 3);
}
