// The least-squares fit: the NIST reference problems from both starts, every named
// model from its automatic initial values, refusals, the result texts and the series of
// "engendrer le modèle".

#include "expression/expression.h"
#include "fixture.h"
#include "nist_strd.h"
#include "processing/modelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace core;
using namespace expression;
using namespace processing;

namespace {

bool AllFinite(const FitResult& r) {
    for (double v : r.Values)
        if (!std::isfinite(v)) return false;
    for (double v : r.Uncertainties)
        if (!std::isfinite(v)) return false;
    return std::isfinite(r.ResidualSd) && std::isfinite(r.RSquared) && std::isfinite(r.ResidualSumOfSquares);
}

// Relative difference, for "agrees to 6 significant digits".
double Relative(double got, double want) {
    return std::fabs(got - want) / std::fabs(want);
}

// The NIST models as compiled code (no derivatives given: the engine differentiates).
FitModel CompiledStrdModel(const std::string& name) {
    FitModel m;
    if (name == "Misra1a") {
        m.Names = {"a", "b"};
        m.Values = [](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                      std::vector<std::size_t>*) {
            for (std::size_t i = 0; i < x.size(); ++i)
                y[i] = p[0] * (1 - std::exp(-p[1] * x[i]));
            return true;
        };
    } else if (name == "Thurber") {
        m.Names = {"a", "b", "c", "d", "e", "n", "τ"};
        m.Values = [](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                      std::vector<std::size_t>*) {
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double v = x[i];
                y[i] = (p[0] + p[1] * v + p[2] * v * v + p[3] * v * v * v) /
                       (1 + p[4] * v + p[5] * v * v + p[6] * v * v * v);
            }
            return true;
        };
    } else {
        m.Names = {"a", "b", "c", "d"};
        m.Values = [](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                      std::vector<std::size_t>*) {
            for (std::size_t i = 0; i < x.size(); ++i)
                y[i] = p[0] * (x[i] * x[i] + x[i] * p[1]) / (x[i] * x[i] + x[i] * p[2] + p[3]);
            return true;
        };
    }
    return m;
}

void ExpectCertified(const StrdProblem& problem, const FitResult& r, const std::string& how,
                     double tolerance) {
    ASSERT_TRUE(r.Ok()) << how << ": " << r.Message;
    ASSERT_EQ(r.Values.size(), problem.Certified.size()) << how;
    for (std::size_t k = 0; k < problem.Certified.size(); ++k) {
        EXPECT_LT(Relative(r.Values[k], problem.Certified[k]), tolerance)
            << how << " parameter " << k + 1 << " = " << r.Values[k];
        EXPECT_LT(Relative(r.Uncertainties[k], problem.CertifiedSd[k]), tolerance)
            << how << " standard deviation " << k + 1 << " = " << r.Uncertainties[k];
    }
    if (problem.ResidualSd > 0) {
        EXPECT_LT(Relative(r.ResidualSd, problem.ResidualSd), tolerance) << how;
    }
    EXPECT_TRUE(AllFinite(r)) << how;
}

// Compiled models (double arithmetic, numerical derivatives) and typed models (compiled
// in double with derivatives from the expression tree) must both give the certified
// values to 6 significant digits.
TEST(ModellingNist, CertifiedValuesFromBothStartsCompiledAndTyped) {
    for (const StrdProblem& problem : StrdProblems()) {
        std::string message;
        const FitModel typed = FreeModel(problem.Text, message);
        ASSERT_EQ(typed.Names.size(), problem.Certified.size()) << problem.Name << ": " << message;
        const FitModel compiled = CompiledStrdModel(problem.Name);
        for (int start = 1; start <= 2; ++start) {
            const std::vector<double>& initial = start == 1 ? problem.Start1 : problem.Start2;
            const std::string how = problem.Name + " start " + std::to_string(start);
            ExpectCertified(problem, FitPoints(problem.X, problem.Y, compiled, initial), how + " compiled",
                            1e-6);
            ExpectCertified(problem, FitPoints(problem.X, problem.Y, typed, initial), how + " typed", 1e-6);
        }
    }
}

// --- every named model from its own initial values ---------------------------------------

struct ModelCase {
    ModelKind kind;
    std::vector<double> params;
    double x0, x1;
};

TEST(ModellingModels, AutomaticInitialValuesConvergeOnCleanData) {
    const double pi = std::numbers::pi;
    const std::vector<ModelCase> cases = {
        {ModelKind::Linear, {2.5}, -3, 7},
        {ModelKind::Linear, {-1e-4}, 0, 1e3},
        {ModelKind::Affine, {3, -7}, 0, 10},
        {ModelKind::Affine, {-2e5, 1e6}, 1e-3, 2e-3},
        {ModelKind::Parabola, {0.5, -2, 1}, -5, 5},
        {ModelKind::Parabola, {-9.81 / 2, 20, 1.5}, 0, 4},
        // Far from the origin the columns x², x, 1 are nearly parallel: still a fit.
        {ModelKind::Parabola, {0.5, -1e4, 5e7 + 3}, 9995, 10005},
        // RC charge and discharge, growth towards an asymptote, fast and slow decays.
        {ModelKind::Exponential, {-5, 2, 5}, 0, 10},
        {ModelKind::Exponential, {5, 0.01, 0}, 0, 0.05},
        {ModelKind::Exponential, {3, 500, 1}, 0, 300},
        {ModelKind::Exponential, {-0.2, 1e-3, 12}, 0, 8e-3},
        {ModelKind::Exponential, {1, -2, 0}, 0, 5},
        {ModelKind::Power, {3, 2}, 0.1, 10},
        {ModelKind::Power, {0.5, -1.5}, 1, 100},
        {ModelKind::Power, {-2, 0.5}, 0, 4},
        {ModelKind::Sine, {4, 1, 0.3, 5}, 0, 5},
        {ModelKind::Sine, {0.01, 2e-3, -2, 0}, 0, 0.02},
        {ModelKind::Sine, {200, 50, 3, -10}, 0, 80},
        {ModelKind::Sine, {1, 7, pi / 2, 0}, 0, 10},
        {ModelKind::DampedSine, {3, 10, 2, 0.5, 0}, 0, 30},
        {ModelKind::DampedSine, {1, 0.05, 0.01, -1, 2}, 0, 0.2},
        {ModelKind::DampedSine, {-2, 100, 3, 1, 0.5}, 0, 40},
        {ModelKind::Gaussian, {5, 2, 0.5, 1}, 0, 5},
        {ModelKind::Gaussian, {-3, 500, 40, 10}, 300, 800},
        {ModelKind::Gaussian, {1e-3, -1e-2, 3e-3, 0}, -0.03, 0.01},
    };
    for (const ModelCase& c : cases) {
        const FitModel model = NamedModel(c.kind);
        ASSERT_EQ(model.Names.size(), c.params.size());
        std::vector<double> x, y(400);
        for (int i = 0; i < 400; ++i)
            x.push_back(c.x0 + (c.x1 - c.x0) * i / 399.0);
        ASSERT_TRUE(model.Values(c.params, x, y, nullptr));
        std::ostringstream name;
        name << DescribeModel(c.kind).Name << " {";
        for (double p : c.params)
            name << p << " ";
        name << "}";
        const FitResult r = FitPoints(x, y, model, InitialValues(c.kind, x, y));
        ASSERT_TRUE(r.Ok()) << name.str() << ": " << r.Message;
        std::vector<double> got = r.Values;
        const auto& names = DescribeModel(c.kind).Parameters;
        const auto phase = std::find(names.begin(), names.end(), "φ") - names.begin();
        // a·sin(θ + φ) is also -a·sin(θ + φ + π); a phase is known up to whole turns.
        if (static_cast<std::size_t>(phase) < names.size()) {
            if ((got[0] < 0) != (c.params[0] < 0)) got[0] = -got[0], got[phase] += pi;
            got[phase] = c.params[phase] + std::remainder(got[phase] - c.params[phase], 2 * pi);
        }
        for (std::size_t k = 0; k < c.params.size(); ++k) {
            const double want = c.params[k];
            const double scale = want != 0 ? std::fabs(want) : std::fabs(c.params[0]);
            EXPECT_LT(std::fabs(got[k] - want) / scale, 1e-6)
                << name.str() << " parameter " << k << " = " << got[k];
        }
        EXPECT_GT(r.RSquared, 0.999999) << name.str();
        EXPECT_TRUE(AllFinite(r)) << name.str();
    }
}

TEST(ModellingModels, NoisyRcChargeGivesTauWithinItsUncertainty) {
    // τ = 1,5 s, 5 V, noise 20 mV: the fitted τ lies within three uncertainties.
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0, 0.02);
    std::vector<long double> x, p;
    for (int i = 0; i < 300; ++i) {
        x.push_back(i * 0.03L);
        p.push_back(5 - 5 * std::exp(-i * 0.03 / 1.5) + noise(gen));
    }
    Series s = MakeSeries(x, p);
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_LT(std::fabs(r.Values[1] - 1.5), 3 * r.Uncertainties[1]);
    EXPECT_GT(r.Uncertainties[1], 0);
    EXPECT_NEAR(r.ResidualSd, 0.02, 0.004);
    EXPECT_EQ(r.Points, 300u);
}

// --- the window's points: range, channel, refusals --------------------------------------

TEST(ModellingSeries, RangeAndAuxiliaryChannelChooseThePoints) {
    // Main: a line of slope 2 up to x = 5, then garbage; auxiliary: slope -1 everywhere.
    std::vector<long double> x, p, a;
    for (int i = 0; i <= 10; ++i) {
        x.push_back(i);
        p.push_back(i <= 5 ? 2.0L * i + 1 : 100.0L * (i % 3));
        a.push_back(4 - i);
    }
    Series s = MakeSeries(x, p, a);
    FitRequest request;
    request.Kind = ModelKind::Affine;
    request.WholeRange = false;
    request.From = 5; // either order
    request.To = 0;
    FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Points, 6u);
    EXPECT_NEAR(r.Values[0], 2, 1e-9);
    EXPECT_NEAR(r.Values[1], 1, 1e-9);

    request.WholeRange = true;
    request.Auxiliary = true;
    r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Points, 11u);
    EXPECT_NEAR(r.Values[0], -1, 1e-9);
    EXPECT_NEAR(r.Values[1], 4, 1e-9);
}

struct RefusalCase {
    const char* what;
    std::vector<long double> x, p;
    ModelKind kind;
    std::string text, initial;
    FitStatus status;
    std::string messagePart;
    std::vector<std::size_t> failed;
};

TEST(ModellingSeries, BadInputIsRefusedInFrenchWithoutNumbers) {
    const std::vector<RefusalCase> cases = {
        {"fewer points than parameters",
         {1, 2, 3},
         {1, 4, 9},
         ModelKind::Parabola,
         "",
         "",
         FitStatus::NotEnoughPoints,
         "Pas assez de données",
         {}},
        {"as many points as parameters",
         {1, 2},
         {1, 4},
         ModelKind::Affine,
         "",
         "",
         FitStatus::NotEnoughPoints,
         "2 points pour 2 paramètres",
         {}},
        {"no point", {}, {}, ModelKind::Linear, "", "", FitStatus::NotEnoughPoints, "Pas assez", {}},
        {"all abscissae equal",
         {2, 2, 2, 2, 2},
         {1, 2, 3, 4, 5},
         ModelKind::Affine,
         "",
         "",
         FitStatus::EqualAbscissae,
         "abscisses sont égales",
         {}},
        {"equal abscissae, libre",
         {2, 2, 2, 2},
         {1, 2, 3, 4},
         ModelKind::Free,
         "a*exp(b*X)",
         "",
         FitStatus::EqualAbscissae,
         "abscisses",
         {}},
        {"does not compile",
         {1, 2, 3, 4},
         {1, 2, 3, 4},
         ModelKind::Free,
         "a*X+(b",
         "",
         FitStatus::BadExpression,
         "parenthèse fermante manquante en position 7",
         {}},
        {"unknown name",
         {1, 2, 3, 4},
         {1, 2, 3, 4},
         ModelKind::Free,
         "a*foo(X)",
         "",
         FitStatus::BadExpression,
         "nom inconnu « foo » en position 3",
         {}},
        {"no parameter",
         {1, 2, 3, 4},
         {1, 2, 3, 4},
         ModelKind::Free,
         "2*X",
         "",
         FitStatus::BadExpression,
         "aucun paramètre",
         {}},
        {"initial values unreadable",
         {1, 2, 3, 4},
         {1, 2, 3, 4},
         ModelKind::Free,
         "a*X",
         "a=deux",
         FitStatus::BadInitialValues,
         "« a=deux »",
         {}},
        {"no value at some points",
         {-1, 0, 1, 2, 3, 4},
         {0, 0, 0, 0.7, 1.1, 1.4},
         ModelKind::Free,
         "a*ln(X)+b",
         "",
         FitStatus::EvaluationFailed,
         "2 points (n° 1, 2)",
         {1, 2}},
        {"power model below zero",
         {-2, -1, 1, 2, 3},
         {4, 1, 1, 4, 9},
         ModelKind::Power,
         "",
         "",
         FitStatus::EvaluationFailed,
         "ajustement refusé",
         {1, 2}},
        {"parameters the data cannot tell apart",
         {1, 2, 3, 4, 5},
         {2, 4, 6, 8, 10},
         ModelKind::Free,
         "a*b*X",
         "",
         FitStatus::Singular,
         "ne déterminent pas",
         {}},
    };
    for (const RefusalCase& c : cases) {
        Series s = MakeSeries(c.x.empty() ? std::vector<long double>{0} : c.x,
                              c.p.empty() ? std::vector<long double>{0} : c.p);
        if (c.x.empty()) s.SetCount(0);
        FitRequest request;
        request.Kind = c.kind;
        request.FreeText = c.text;
        request.InitialValues = c.initial;
        const FitResult r = FitSeries(s, request);
        EXPECT_EQ(r.Status, c.status) << c.what << ": " << r.Message;
        EXPECT_NE(r.Message.find(c.messagePart), std::string::npos) << c.what << ": " << r.Message;
        EXPECT_EQ(r.FailedPoints, c.failed) << c.what;
        EXPECT_TRUE(r.Values.empty() && r.Uncertainties.empty()) << c.what;
        EXPECT_TRUE(AllFinite(r)) << c.what;
        EXPECT_EQ(FitResultText(r, "t (s)", "U (V)"), r.Message) << c.what;
    }
}

TEST(ModellingSeries, TrialStepsWithoutValueAreRefusedNotFatal) {
    // sqrt(X - c): steps that move c above the smallest abscissa have no value there; the
    // solver must step back instead of failing or giving NaN.
    std::vector<long double> x, p;
    for (int i = 0; i < 40; ++i) {
        x.push_back(1 + 0.25L * i);
        p.push_back(3 * std::sqrt(1 + 0.25 * i - 0.8));
    }
    Series s = MakeSeries(x, p);
    FitRequest request;
    request.Kind = ModelKind::Free;
    request.FreeText = "a*sqrt(X-c)";
    request.InitialValues = "a=1; c=0,5";
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_NEAR(r.Values[0], 3, 1e-6);
    EXPECT_NEAR(r.Values[1], 0.8, 1e-6);
    EXPECT_EQ(r.Names, (std::vector<std::string>{"a", "c"}));
}

TEST(ModellingNist, AFitOutOfWorkEndsRefused) {
    // Thurber from its first start needs more than 200 evaluations of the model: with that
    // budget the fit ends, refused, instead of going on.
    const StrdProblem thurber = StrdProblems()[1];
    std::size_t calls = 0;
    FitModel counted = CompiledStrdModel("Thurber");
    const auto values = counted.Values;
    counted.Values = [&](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                         std::vector<std::size_t>* failed) {
        ++calls;
        return values(p, x, y, failed);
    };
    const FitResult full = FitPoints(thurber.X, thurber.Y, counted, thurber.Start1);
    ASSERT_TRUE(full.Ok()) << full.Message;
    ASSERT_GT(calls, 250u) << "the case no longer shows the limit";

    calls = 0;
    const FitResult cut = FitPoints(thurber.X, thurber.Y, counted, thurber.Start1, {.PointEvaluations = 1});
    EXPECT_EQ(cut.Status, FitStatus::NotConverged);
    EXPECT_NE(cut.Message.find("ne converge pas"), std::string::npos);
    EXPECT_TRUE(cut.Values.empty());
    // 200 evaluations, and the Jacobian of the last accepted step (two per parameter).
    EXPECT_LE(calls, 200u + 2 * 7 + 1);
}

// --- texts ------------------------------------------------------------------------------

TEST(ModellingText, MeasurementsKeepTwoSignificantDigitsOfUncertainty) {
    struct Case {
        double value, uncertainty;
        const char* unit;
        const char* want;
    } cases[] = {
        {2.03124, 0.01834, "s", "τ = 2,031 ± 0,018 s"},
        {2.03124, 0.0996, "s", "τ = 2,03 ± 0,10 s"},
        {-4.98765, 0.25, "V", "τ = -4,99 ± 0,25 V"},
        {12345.6, 1234, "", "τ = 12300 ± 1200"},
        {1.234567e-5, 5.6e-8, "", "τ = (1,2346 ± 0,0056)E-5"},
        {6.02e7, 3.3e5, "", "τ = (6,020 ± 0,033)E7"},
        {1.5, 0, "s", "τ = 1,5 ± 0 s"},
        {-0.0001, 0.5, "", "τ = 0,00 ± 0,50"},
        // Never past a double's 15 significant digits.
        {2.0000000000000013, 5.1e-15, "V", "τ = 2,00000000000000 V (incertitude < 1E-14 relative)"},
        {123.456789012345678, 2e-13, "", "τ = 123,456789012346 (incertitude < 1E-14 relative)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMeasurement("τ", c.value, c.uncertainty, c.unit), c.want)
            << c.value << " " << c.uncertainty;
}

TEST(ModellingText, ResultBoxNamesEverythingWithUnits) {
    std::vector<long double> x, p;
    for (int i = 0; i < 50; ++i) {
        x.push_back(0.1L * i);
        p.push_back(5 - 4 * std::exp(-0.1 * i / 2) + (i % 2 ? 0.01 : -0.01));
    }
    Series s = MakeSeries(x, p);
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    const std::string text = FitResultText(r, "t (s)", "U (V)");
    for (const char* part : {"Modèle exponentielle : y = a·exp(-x/τ) + b\n", "\na = -4,", " V\n",
                             "\nτ = 1,99", " s\n", "\nb = 5,0", "de 0 à 4,9 s, 50 points\n",
                             "écart-type des résidus : 0,01", "R² = 0,99", "convergé en "})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST(ModellingText, CurveTextIsTheModelWithItsNumbersAndCompiles) {
    std::vector<long double> x;
    for (int i = 0; i < 60; ++i)
        x.push_back(0.05L * i - 1);
    struct Case {
        ModelKind kind;
        std::vector<double> params;
        std::string freeText;
    } cases[] = {
        {ModelKind::Affine, {2.5, -0.75}, ""},
        {ModelKind::Parabola, {-1.25, 0.5, -3}, ""},
        {ModelKind::Exponential, {-4.9876543, 1.2345678, 5.0123}, ""},
        {ModelKind::DampedSine, {-1.23456789, 12.3456789, 0.987654321, -1.23456789, -0.0123456789}, ""},
        {ModelKind::Gaussian, {2, -0.25, 0.3, -1}, ""},
        {ModelKind::Free, {1.5, -2.5}, "a*exp(-X*b)+b"},
    };
    for (const Case& c : cases) {
        std::vector<double> xs(x.begin(), x.end()), ys(xs.size());
        std::string message;
        const FitModel m = c.kind == ModelKind::Free ? FreeModel(c.freeText, message) : NamedModel(c.kind);
        ASSERT_TRUE(m.Values(c.params, xs, ys, nullptr));
        std::vector<long double> p(ys.begin(), ys.end());
        Series s = MakeSeries(x, p);
        FitRequest request;
        request.Kind = c.kind;
        request.FreeText = c.freeText;
        request.InitialValues = "a=1,4; b=-2,4";
        const FitResult r = FitSeries(s, request);
        ASSERT_TRUE(r.Ok()) << r.Message;
        const std::string text = ModelCurveText(request, r);
        ASSERT_FALSE(text.empty());
        EXPECT_LE(text.size(), 79u) << text;
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", text, form), 0) << text << ": " << ExpressionErrorMessage();
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(static_cast<double>(EvaluateExpression(form, xs[i])), ys[i],
                        1e-4 * (1 + std::fabs(ys[i])))
                << text << " at " << xs[i];
    }
}

TEST(ModellingSeries, ModelWindowHoldsModelAndResiduals) {
    std::vector<long double> x, p;
    for (int i = 0; i < 20; ++i) {
        x.push_back(i);
        p.push_back(3 * i + 2 + (i % 2 ? 0.5 : -0.5));
    }
    Series s = MakeSeries(x, p);
    FitRequest request;
    request.Kind = ModelKind::Affine;
    request.WholeRange = false;
    request.From = 4;
    request.To = 13;
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    Series out;
    ASSERT_TRUE(ModelSeries(s, request, r, out));
    ASSERT_EQ(out.Count(), 10u);
    EXPECT_EQ(out.ColumnCount, 3u);
    for (unsigned i = 1; i <= 10; ++i) {
        const long double xi = out.X(i).Value();
        EXPECT_EQ(xi, 3 + i);
        EXPECT_NEAR(static_cast<double>(out.P(i).Value()), r.Values[0] * xi + r.Values[1], 1e-9);
        EXPECT_NEAR(static_cast<double>(out.P(i).Value() + out.A(i).Value()),
                    static_cast<double>(s.P(4 + i).Value()), 1e-9);
    }
    FitResult refused = r;
    refused.Status = FitStatus::NotConverged;
    Series none;
    EXPECT_FALSE(ModelSeries(s, request, refused, none));
    EXPECT_FALSE(none.Allocated());
}

} // namespace
