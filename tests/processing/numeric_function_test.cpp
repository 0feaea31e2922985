#include "processing/transforms.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;
using namespace expression;
using namespace processing;

namespace {

class NumericFunction : public ::testing::Test {
  protected:
    void SetUp() override {
        m_text = "P";
        Processing().PATForm = CompiledExpression{};
        m_series = MakeSeries({1, 2, 3}, {10, 20, 30}, {-1, -2, -3});
    }
    ProcessingError Apply(const char* text) {
        BeginNumericFunctionEdit(m_text);
        m_text = text;
        return ApplyNumericFunction(m_series, m_text);
    }
    Series m_series;
    String79 m_text; // the text the dialog edits
};

TEST_F(NumericFunction, PIsMainATheAuxiliaryTTheAbscissa) {
    const struct {
        const char* text;
        std::vector<long double> want;
    } cases[] = {
        {"P", {10, 20, 30}},
        {"A", {-1, -2, -3}},
        {"T", {1, 2, 3}},
        {"2*P+A-T", {18, 36, 54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        const Series before = Duplicate(m_series);
        ASSERT_EQ(Apply(c.text), ProcessingError::None);
        EXPECT_EQ(Values(m_series, MainSeries), c.want);
        EXPECT_EQ(Values(m_series, AuxSeries), Values(before, AuxSeries));
        EXPECT_EQ(Values(m_series, AbscissaSeries), Values(before, AbscissaSeries));
        if (c.text == std::string("P")) {
            EXPECT_TRUE(SameSeries(m_series, before));
        }
    }
}

TEST_F(NumericFunction, ATextThatDoesNotCompileBringsThePreviousOneBack) {
    ASSERT_EQ(Apply("P*2"), ProcessingError::None);
    const Series before = Duplicate(m_series);
    EXPECT_EQ(Apply("P*(2"), ProcessingError::ExpressionError);
    EXPECT_TRUE(SameSeries(m_series, before));
    EXPECT_EQ(m_text.str(), "P*2") << "the dialog opens next time on the previous text";
    // and the previous form is the one kept
    ASSERT_EQ(ApplyFunction(m_series, Processing().PATForm), ProcessingError::None);
    EXPECT_EQ(Values(m_series, MainSeries), (std::vector<long double>{40, 80, 120}));
}

TEST_F(NumericFunction, APointWithoutAValueChangesNothingAndIsNamed) {
    m_series = MakeSeries({0, 1, 2}, {1e10L, 2, 4}, {0, 0, 0});
    const struct {
        const char* text;
        unsigned point;
        long double abscissa;
        const char* message;
    } cases[] = {
        {"P/T", 1, 0,
         "Erreur de calcul : division par zéro ou dépassement dans une division~au point 1 (t = 0)"},
        {"1/(T-2)", 3, 2,
         "Erreur de calcul : division par zéro ou dépassement dans une division~au point 3 (t = 2)"},
        {"sqrt(T-1)", 1, 0, "Erreur de calcul : racine carrée d'un nombre négatif~au point 1 (t = 0)"},
        {"P*P*P*P", 1, 0, "Erreur de calcul : dépassement dans une multiplication~au point 1 (t = 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Series before = Duplicate(m_series);
        EXPECT_NE(Apply(c.text), ProcessingError::None);
        EXPECT_TRUE(SameSeries(m_series, before)) << "the other points are not transformed either";
        EXPECT_EQ(LastFunctionFailure().Point, c.point);
        EXPECT_EQ(LastFunctionFailure().Abscissa, c.abscissa);
        EXPECT_EQ(FunctionFailureMessage(LastFunctionFailure()),
                  std::string(c.message) + ", rien n'est changé");
    }
    EXPECT_EQ(Apply("P+T"), ProcessingError::None);
    EXPECT_EQ(LastFunctionFailure().Point, 0u) << "a success clears the failure";
    EXPECT_EQ(FunctionFailureMessage(LastFunctionFailure()), "");
}

} // namespace
