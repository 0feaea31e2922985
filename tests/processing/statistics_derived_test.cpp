#include "processing/derived.h"
#include "processing/statistics.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace core;
using namespace processing;

namespace {

// FormatReal(v, 10, 4) as the window will pass it: fixed, 4 decimals, 10 wide.
std::string Fixed10_4(long double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%10.4Lf", v);
    return text;
}

TEST(Statistics, ExtremesOfEachSeries) {
    const struct {
        const char* name;
        std::vector<long double> x, p, a;
        unsigned columns;
        SeriesStatistics want;
    } cases[] = {
        // the auxiliary of a two-column window holds values that are never shown
        {"two columns", {1, 2, 3}, {5, -3, 4}, {9, -9, 7}, 2, {1, 3, -3, 5, 0, 0}},
        {"three columns", {1, 2, 3}, {5, -3, 4}, {9, -9, 7}, 3, {1, 3, -3, 5, -9, 9}},
        {"unsorted, first point extreme", {3, -1, 2}, {-8, 0, -2}, {4, 5, 6}, 3, {-1, 3, -8, 0, 4, 6}},
        {"one point", {2}, {7}, {-1}, 3, {2, 2, 7, 7, -1, -1}},
        {"no point", {}, {}, {}, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Series s = MakeSeries(c.x, c.p, c.a, 5);
        s.ColumnCount = c.columns;
        const SeriesStatistics got = ComputeStatistics(s);
        EXPECT_EQ(got.XMin, c.want.XMin);
        EXPECT_EQ(got.XMax, c.want.XMax);
        EXPECT_EQ(got.PMin, c.want.PMin);
        EXPECT_EQ(got.PMax, c.want.PMax);
        EXPECT_EQ(got.AMin, c.want.AMin);
        EXPECT_EQ(got.AMax, c.want.AMax);
    }
}

TEST(Statistics, TextHasSixLabelledLines) {
    Series s = MakeSeries({1, 2, 3}, {5, -3, 4});
    EXPECT_EQ(
        StatisticsText(ComputeStatistics(s), Fixed10_4),
        "xmin:    1.0000~xmax:    3.0000~pmin:   -3.0000~pmax:    5.0000~amin:    0.0000~amax:    0.0000");
}

class DerivedSeries : public ::testing::Test {
  protected:
    void SetUp() override {
        m_source = MakeSeries({1, 2, 3}, {2, 4, 6}, {1, 2, 3}, 8);
        for (unsigned i = 1; i <= 3; ++i)
            m_source.F(i) = Real(100 + i);
        m_source.P(0) = Real(-5); // written by the readers; carried over by a copy
        m_source.Title = "Essai";
        m_source.AbscissaName = "x (cm)";
        m_source.MainName = "U (V)";
        m_source.AuxName = "I (mA)";
    }
    Series m_source;
    // The template of new windows, other than the source's names and the defaults.
    const SeriesNames m_names{"Nouvelle", "t (min)", "U", "I"};
};

TEST_F(DerivedSeries, CopyTakesThreeSeriesAndTheTemplateNames) {
    for (const bool dropAux : {false, true}) {
        SCOPED_TRACE(dropAux ? "without Aux" : "with Aux");
        Series copy;
        ASSERT_EQ(CopySeries(m_source, copy, dropAux, m_names), ProcessingError::None);
        EXPECT_EQ(copy.Capacity(), 8u);
        EXPECT_EQ(copy.ColumnCount, dropAux ? 2u : 3u);
        EXPECT_EQ(copy.Count(), 3u);
        EXPECT_EQ(copy.P(0).Value(), -5);
        for (unsigned i = 1; i <= 3; ++i) {
            EXPECT_EQ(copy.X(i).Value(), m_source.X(i).Value());
            EXPECT_EQ(copy.P(i).Value(), m_source.P(i).Value());
            EXPECT_EQ(copy.A(i).Value(), m_source.A(i).Value()); // kept even when not shown
            EXPECT_EQ(copy.F(i).Value(), 0) << "the fourth series is not copied";
        }
        EXPECT_EQ(copy.Title.str(), "Nouvelle");
        EXPECT_EQ(copy.AbscissaName.str(), "t (min)");
        EXPECT_EQ(copy.MainName.str(), "U");
        EXPECT_EQ(copy.AuxName.str(), "I");
    }
}

TEST_F(DerivedSeries, MainVersusAuxPlotsMainAgainstTheAuxiliary) {
    Series result;
    ASSERT_EQ(MainVersusAux(m_source, result, m_names), ProcessingError::None);
    EXPECT_EQ(result.ColumnCount, 2u);
    EXPECT_EQ(result.Capacity(), 8u);
    EXPECT_EQ(result.Count(), 3u);
    EXPECT_EQ(result.P(0).Value(), 3) << "element 0 of the main series holds the count too";
    EXPECT_EQ(Values(result, AbscissaSeries), (std::vector<long double>{1, 2, 3}));
    EXPECT_EQ(Values(result, MainSeries), (std::vector<long double>{2, 4, 6}));
    EXPECT_EQ(result.AbscissaName.str(), "I (mA)");
    EXPECT_EQ(result.MainName.str(), "U (V)");
    EXPECT_EQ(result.Title.str(), "Nouvelle");
    EXPECT_EQ(result.AuxName.str(), "I");
}

TEST_F(DerivedSeries, NotEnoughMemoryBuildsNothing) {
    const std::size_t needed = Series::BytesFor(8);
    const struct {
        std::size_t free;
        bool ok;
    } cases[] = {
        {5000 + needed, true}, // more than 5000 bytes free and room for the series
        {5000, false},         // 5000 bytes or fewer: refused before anything is made
        {needed - 1, false},   // the series themselves do not fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        Series copy = MakeSeries({9}, {9});
        Series versus = MakeSeries({9}, {9});
        const Series before = Duplicate(copy);
        const std::size_t inUse = MemoryInUse();
        ProcessingError copied, versused;
        {
            FreeMemory limit(c.free);
            copied = CopySeries(m_source, copy, false, m_names);
            // the copy, when made, takes its bytes; the next one must still find its own
            if (copied == ProcessingError::None) copy.Release();
            versused = MainVersusAux(m_source, versus, m_names);
        }
        const ProcessingError want = c.ok ? ProcessingError::None : ProcessingError::OutOfMemory;
        EXPECT_EQ(copied, want);
        EXPECT_EQ(versused, want);
        if (!c.ok) {
            EXPECT_TRUE(SameSeries(copy, before));
            EXPECT_TRUE(SameSeries(versus, before));
            EXPECT_EQ(MemoryInUse(), inUse) << "nothing is left reserved";
        }
    }
}

} // namespace
