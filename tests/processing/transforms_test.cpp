#include "processing/transforms.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

using namespace core;
using namespace processing;

namespace {

void ExpectValues(const std::vector<long double>& got, const std::vector<long double>& want,
                  long double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "point " << i + 1;
}

TEST(ProcessingMessages, EachRefusalHasItsFrenchText) {
    const struct {
        ProcessingError error;
        const char* text;
    } cases[] = {
        {ProcessingError::NotEnoughData, "Pas assez de données !"},
        {ProcessingError::EqualAbscissae, "Abscisses égales : calcul impossible"},
        {ProcessingError::RealOverflow, "Débordement arithmétique réel"},
        {ProcessingError::ExpressionError, "Erreur !   "},
        {ProcessingError::OutOfMemory, "Mémoire insuffisante !"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessingMessage(c.error), c.text);
    EXPECT_TRUE(ProcessingMessage(ProcessingError::None).empty());
}

TEST(DerivativeIntegral, WorkedExamples) {
    const struct {
        const char* name;
        ProcessingError (*op)(Series&);
        std::vector<long double> x, p, want;
    } cases[] = {
        {"slopes of squares", Derivative, {0, 1, 2, 3, 4, 5}, {0, 1, 4, 9, 16, 25}, {1, 3, 5, 7, 9, 9}},
        // a step other than 1 shows the division by the step
        {"slope 2 at step 0.5", Derivative, {0, 0.5, 1, 1.5, 2, 2.5}, {0, 1, 2, 3, 4, 5}, {2, 2, 2, 2, 2, 2}},
        {"uneven steps", Derivative, {0, 1, 3, 4, 8, 9}, {0, 2, 4, 10, 2, 2}, {2, 1, 6, -2, 0, 0}},
        // each value multiplied by the step that leads to it
        {"constant 2 at step 0.5",
         Integral,
         {0, 0.5, 1, 1.5, 2, 2.5},
         {2, 2, 2, 2, 2, 2},
         {0, 1, 2, 3, 4, 5}},
        {"running sum at step 1", Integral, {1, 2, 3, 4, 5, 6}, {9, 1, 2, 3, 4, 5}, {0, 1, 3, 6, 10, 15}},
        {"step 2", Integral, {0, 2, 4, 6, 8, 10}, {7, 2, 4, -6, 8, 10}, {0, 4, 12, 0, 16, 36}},
        // a repeated abscissa is a step of zero width
        {"repeated abscissa", Integral, {0, 1, 1, 2, 3, 4}, {5, 2, 9, 2, 2, 2}, {0, 2, 2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Series s = MakeSeries(c.x, c.p, {1, 2, 3, 4, 5, 6});
        ASSERT_EQ(c.op(s), ProcessingError::None);
        ExpectValues(Values(s, MainSeries), c.want, 1e-9);
        ExpectValues(Values(s, AbscissaSeries), c.x, 0);
        ExpectValues(Values(s, AuxSeries), {1, 2, 3, 4, 5, 6}, 0);
    }
}

// A constant 2.2 V sampled every 0.05 s for 5 s: 11 V.s, as a teacher works it out.
TEST(DerivativeIntegral, IntegralOfASampledConstantIsValueTimesDuration) {
    std::vector<long double> x, p;
    for (int i = 0; i <= 100; ++i) {
        x.push_back(i * 0.05L);
        p.push_back(2.2L);
    }
    Series s = MakeSeries(x, p, std::vector<long double>(x.size(), 0));
    ASSERT_EQ(Integral(s), ProcessingError::None);
    EXPECT_NEAR(static_cast<double>(s.P(101).Value()), 11.0, 1e-8);
    EXPECT_NEAR(static_cast<double>(s.P(51).Value()), 5.5, 1e-8);
}

TEST(DerivativeIntegral, RefusalsLeaveTheSeriesUnchanged) {
    const struct {
        const char* name;
        ProcessingError (*op)(Series&);
        std::vector<long double> x, p;
        ProcessingError want;
    } cases[] = {
        {"equal abscissae at the end",
         Derivative,
         {0, 1, 2, 3, 4, 4},
         {1, 2, 3, 4, 5, 6},
         ProcessingError::EqualAbscissae},
        // the first slopes fit; the steep one at the end does not
        {"steep slope",
         Derivative,
         {0, 1, 2, 3, 4, 4.000001},
         {1, 2, 3, 4, 0, 1e35},
         ProcessingError::RealOverflow},
        // the sum leaves the range at the third point, after two stored values
        {"large sum",
         Integral,
         {0, 2, 4, 6, 8, 10},
         {0, 5e37, 5e37, 5e37, 5e37, 5e37},
         ProcessingError::RealOverflow},
        {"one point", Derivative, {1}, {1}, ProcessingError::NotEnoughData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Series s = MakeSeries(c.x, c.p, std::vector<long double>(c.x.size(), 7));
        const Series before = Duplicate(s);
        EXPECT_EQ(c.op(s), c.want);
        EXPECT_TRUE(SameSeries(s, before));
    }
}

TEST(Smooth, InPlaceWeightsWithTheEndsKept) {
    const struct {
        const char* name;
        std::vector<long double> p, want;
    } cases[] = {
        {"constant", {3, 3, 3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3, 3, 3}},
        // main[4] is computed from the smoothed main[2]; main[3] from the new main[2] and main[4]
        {"five points, impulse", {0, 0, 10, 0, 0}, {0, 2, 4.84, 2.2, 0}},
        // point 5 reads main[6] as smoothed by the end rule, and the smoothed points 3 and 4
        {"seven points, impulse", {0, 0, 0, 10, 0, 0, 0}, {0, 1, 2.2, 4.64, 1.348, 1, 0}},
        {"ends kept", {100, 0, 0, 0, 0, 0, -100}, {100, 20, 14, 2.8, -12.04, -20, -100}},
        {"four points", {0, 10, 0, 0}, {0, 5, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<long double> x(c.p.size());
        std::iota(x.begin(), x.end(), 1.0L);
        Series s = MakeSeries(x, c.p);
        ASSERT_EQ(Smooth(s), ProcessingError::None);
        ExpectValues(Values(s, MainSeries), c.want, 1e-9);
    }
    Series three = MakeSeries({1, 2, 3}, {1, 2, 3});
    const Series before = Duplicate(three);
    EXPECT_EQ(Smooth(three), ProcessingError::NotEnoughData);
    EXPECT_TRUE(SameSeries(three, before));
}

TEST(SortByAbscissa, RowsOfAllFourSeriesFollow) {
    Series s = MakeSeries({6, 1, 5, 2, 4, 3}, {60, 10, 50, 20, 40, 30}, {-6, -1, -5, -2, -4, -3});
    for (unsigned i = 1; i <= 6; ++i)
        s.F(i) = Real(s.X(i).Value() * 100);
    SortByAbscissa(s);
    ExpectValues(Values(s, AbscissaSeries), {1, 2, 3, 4, 5, 6}, 0);
    ExpectValues(Values(s, MainSeries), {10, 20, 30, 40, 50, 60}, 0);
    ExpectValues(Values(s, AuxSeries), {-1, -2, -3, -4, -5, -6}, 0);
    ExpectValues(Values(s, FourthSeries), {100, 200, 300, 400, 500, 600}, 0);
    EXPECT_EQ(s.Count(), 6u);
}

TEST(SortByAbscissa, RandomRowsWithRepeatsEndSortedAndWhole) {
    std::mt19937 gen(12);
    std::uniform_int_distribution<int> pick(-20, 20);
    const unsigned n = 300;
    std::vector<long double> x(n), p(n);
    for (unsigned i = 0; i < n; ++i) {
        x[i] = pick(gen) / 4.0L;
        p[i] = x[i] * 3 + 1; // each row carries its own abscissa in the main series
    }
    Series s = MakeSeries(x, p, p);
    SortByAbscissa(s);
    const auto sx = Values(s, AbscissaSeries);
    EXPECT_TRUE(std::is_sorted(sx.begin(), sx.end()));
    std::vector<long double> want = x;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sx, want);
    for (unsigned i = 1; i <= n; ++i) {
        EXPECT_EQ(s.P(i).Value(), s.X(i).Value() * 3 + 1) << i;
        EXPECT_EQ(s.A(i).Value(), s.P(i).Value()) << i;
    }
}

TEST(SortByAbscissa, EqualAbscissaeOnlyAreNotExchanged) {
    Series s = MakeSeries({2, 2, 2, 2, 2, 2}, {1, 2, 3, 4, 5, 6});
    const Series before = Duplicate(s);
    SortByAbscissa(s);
    EXPECT_TRUE(SameSeries(s, before));
}

// The exchange sort as the program first ran it, quadratic; the fast sort must give its
// order exactly, rows with equal abscissae included.
void ReferenceExchangeSort(Series& s) {
    const unsigned n = s.Count();
    for (unsigned i = 1; i <= n; ++i) {
        for (unsigned j = 1; j <= n; ++j) {
            if (s.X(j).Value() > s.X(i).Value()) {
                for (int k = 0; k < 4; ++k)
                    std::swap(s.At(static_cast<SeriesKind>(k), i), s.At(static_cast<SeriesKind>(k), j));
            }
        }
    }
}

// Each row carries its first place in the main series, so a row moved apart from its
// abscissa or two equal abscissae in another order show.
Series NumberedRows(const std::vector<long double>& x) {
    std::vector<long double> place(x.size());
    std::iota(place.begin(), place.end(), 1.0L);
    Series s = MakeSeries(x, place, place);
    for (unsigned i = 1; i <= s.Count(); ++i)
        s.F(i) = Real(-s.P(i).Value());
    return s;
}

::testing::AssertionResult SortsAsTheExchangeSort(const std::vector<long double>& x) {
    Series fast = NumberedRows(x);
    Series slow = NumberedRows(x);
    SortByAbscissa(fast);
    ReferenceExchangeSort(slow);
    if (SameSeries(fast, slow)) return ::testing::AssertionSuccess();
    auto list = [](const std::vector<long double>& v) {
        std::string text;
        for (long double e : v)
            text += std::to_string(static_cast<double>(e)) + " ";
        return text;
    };
    return ::testing::AssertionFailure()
           << "abscissae " << list(x) << "\n rows " << list(Values(fast, MainSeries)) << "\n want "
           << list(Values(slow, MainSeries));
}

TEST(SortByAbscissa, GivesTheExchangeSortOrderOnEveryShortSeries) {
    // Every series of 1 to 7 points over three abscissae: every pattern of ties.
    for (unsigned n = 1; n <= 7; ++n) {
        unsigned total = 1;
        for (unsigned k = 0; k < n; ++k)
            total *= 3;
        for (unsigned code = 0; code < total; ++code) {
            std::vector<long double> x(n);
            for (unsigned k = 0, c = code; k < n; ++k, c /= 3)
                x[k] = static_cast<long double>(c % 3);
            ASSERT_TRUE(SortsAsTheExchangeSort(x));
        }
    }
}

TEST(SortByAbscissa, GivesTheExchangeSortOrderOnRandomSeriesWithManyTies) {
    std::mt19937 gen(37);
    const struct {
        unsigned points;
        int distinct; // abscissae drawn among this many values
    } cases[] = {{50, 2}, {500, 3}, {2000, 10}, {2000, 200}, {3000, 3000}, {1500, 1}};
    for (const auto& c : cases) {
        for (int round = 0; round < 3; ++round) {
            std::uniform_int_distribution<int> pick(0, c.distinct - 1);
            std::vector<long double> x(c.points);
            for (auto& e : x)
                e = pick(gen) * 0.5L - 7;
            if (round == 1) std::sort(x.begin(), x.end()); // already in order: ties still move
            if (round == 2) std::sort(x.rbegin(), x.rend());
            EXPECT_TRUE(SortsAsTheExchangeSort(x)) << c.points << " points, " << c.distinct << " values";
        }
    }
}

TEST(SortByAbscissa, FullWindowInReverseOrder) {
    std::vector<long double> x(Series::MaxCapacity);
    for (unsigned i = 0; i < x.size(); ++i)
        x[i] = -0.001L * i;
    Series s = NumberedRows(x);
    SortByAbscissa(s);
    for (unsigned i = 1; i <= s.Count(); ++i)
        ASSERT_EQ(s.P(i).Value(), static_cast<long double>(Series::MaxCapacity + 1 - i)) << i;
}

TEST(InsertLastInOrder, TheNewRowGoesAfterItsEqualsAndTheRowsFollow) {
    // Rows 1..n-1 in order; the last row, whose main value is its number, is put in place.
    const struct {
        std::vector<long double> x;
        std::vector<long double> rows; // main values (first places) after the insertion
    } cases[] = {
        {{1, 2, 3, 0}, {4, 1, 2, 3}},       // before all
        {{1, 2, 3, 9}, {1, 2, 3, 4}},       // already last
        {{1, 2, 2, 3, 2}, {1, 2, 3, 5, 4}}, // after the rows of its abscissa
        {{5, 5, 5, 5}, {1, 2, 3, 4}},       // all equal
        {{7}, {1}},                         // alone
        {{3, 1, 2, 0}, {4, 2, 3, 1}},       // the others out of order: the whole sort
    };
    for (const auto& c : cases) {
        Series s = NumberedRows(c.x);
        InsertLastInOrder(s);
        ExpectValues(Values(s, MainSeries), c.rows, 0);
        for (unsigned i = 1; i <= s.Count(); ++i) {
            const auto first = static_cast<std::size_t>(s.P(i).Value()) - 1;
            EXPECT_EQ(s.X(i).Value(), c.x[first]) << "row " << i;
            EXPECT_EQ(s.A(i).Value(), s.P(i).Value()) << "row " << i;
            EXPECT_EQ(s.F(i).Value(), -s.P(i).Value()) << "row " << i;
        }
    }
    // The whole sort where the others are out of order: the exchange sort's order.
    const std::vector<long double> unordered = {3, 1, 2, 1, 0};
    Series fast = NumberedRows(unordered), slow = NumberedRows(unordered);
    InsertLastInOrder(fast);
    ReferenceExchangeSort(slow);
    EXPECT_TRUE(SameSeries(fast, slow));
}

TEST(SwapMainAux, ExchangesValuesAndNamesAndTwiceRestores) {
    Series s = MakeSeries({1, 2, 3}, {10, 20, 30}, {-1, -2, -3});
    s.MainName = "U (V)";
    s.AuxName = "I (mA)";
    const Series before = Duplicate(s);
    SwapMainAux(s);
    ExpectValues(Values(s, MainSeries), {-1, -2, -3}, 0);
    ExpectValues(Values(s, AuxSeries), {10, 20, 30}, 0);
    EXPECT_EQ(s.MainName.str(), "I (mA)");
    EXPECT_EQ(s.AuxName.str(), "U (V)");
    EXPECT_EQ(s.ColumnCount, 3u);
    SwapMainAux(s);
    EXPECT_TRUE(SameSeries(s, before));
}

} // namespace
