// What a fit can be asked beyond the model: measurement uncertainties and χ², fixed
// parameters, bounds, the confidence band, differential equations; the refusals of
// parameters the data do not determine; the double formula typed models run on.

#include "expression/expression.h"
#include "fixture.h"
#include "processing/formula.h"
#include "processing/modelling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace core;
using namespace processing;

namespace {

// The RC charge of a bench: E = 5 V, τ = 1,5 s, 200 points over 6 s, Gaussian noise `sd`.
Series RcCharge(double sd, unsigned seed = 3) {
    // The seed fixes the noise, so two calls with the same arguments build the same series on a
    // given standard library; tests that compare two fits of one curve rely on this.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, sd);
    std::vector<long double> x, p;
    for (int i = 0; i < 200; ++i) {
        // Abscissas run from 0 to 5.97 in steps of 0.03. At i = 50, t = 1.5 equals τ and the
        // noiseless value is 5·(1 - 1/e), about 3.16.
        const double t = 0.03 * i;
        x.push_back(t);
        p.push_back(5 * (1 - std::exp(-t / 1.5)) + (sd > 0 ? noise(gen) : 0.0));
    }
    return MakeSeries(x, p);
}

// Scans the names in order and returns the position of the first exact match, which serves equally
// for Values, Uncertainties and Fixed since these run parallel to Names.
std::size_t Index(const FitResult& r, const std::string& name) {
    for (std::size_t k = 0; k < r.Names.size(); ++k)
        if (r.Names[k] == name) return k;
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the caller goes on with index 0. The test is still reported as failed.
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

} // namespace

// A null kind marks a text that must be refused. The table pins that case and surrounding spaces
// do not matter, accented capitals included, that a number can stand for a model, and that the
// bare word for a free model, without a formula, is not enough.
TEST(ModellingText, ModelTextNamesANamedOrTypedModel) {
    struct Case {
        const char* text;
        std::optional<ModelKind> kind;
    } cases[] = {
        {"exponentielle", ModelKind::Exponential},
        {" Sinusoide amortie ", ModelKind::DampedSine},
        {"LINÉAIRE", ModelKind::Linear},
        {"4", ModelKind::Exponential},
        {"a*exp(-X/tau)", ModelKind::Free},
        {"y'=(E-y)/tau", ModelKind::Free},
        {"libre", std::nullopt},
        {"9", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<FitRequest> r = ReadModelText(c.text);
        // Both sides must agree on whether there is a model before either is dereferenced; after
        // this line and the next, c.kind is known to hold a value.
        ASSERT_EQ(r.has_value(), c.kind.has_value()) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->Kind, *c.kind) << c.text;
        if (r->Kind == ModelKind::Free) {
            // The typed formula is kept as written, with its capitals and spelling.
            EXPECT_EQ(r->FreeText, c.text);
        }
    }
}

// --- weights and χ² ----------------------------------------------------------------------

TEST(ModellingWeights, KnownNoiseGivesChiSquarePerDegreeNearOne) {
    // Over many noise draws χ²/ddl stays within its spread sqrt(2/ddl) of 1, and the
    // weighted uncertainties (not rescaled) cover the truth.
    int covered = 0;
    const int draws = 20;
    for (int seed = 1; seed <= draws; ++seed) {
        const Series s = RcCharge(0.02, static_cast<unsigned>(seed));
        FitRequest request;
        request.Kind = ModelKind::Exponential;
        // The stated uncertainty equals the standard deviation of the generated noise, which is
        // what makes χ² per degree of freedom come out near 1. Numbers in these texts take a
        // decimal comma.
        request.Uncertainty = "0,02";
        const FitResult r = FitSeries(s, request);
        ASSERT_TRUE(r.Ok()) << r.Message;
        ASSERT_TRUE(r.Weighted);
        // 200 points less the three fitted parameters of the exponential.
        EXPECT_EQ(r.DegreesOfFreedom, 197u);
        const double perDof = r.ChiSquare / 197.0;
        // sqrt(2/197) is about 0.10, so four spreads accept values from roughly 0.60 to 1.40. The
        // margin is wide because twenty draws are each tested against it.
        EXPECT_NEAR(perDof, 1.0, 4 * std::sqrt(2.0 / 197)) << "seed " << seed;
        EXPECT_GT(r.ChiSquareProbability, 0.0);
        EXPECT_LT(r.ChiSquareProbability, 1.0);
        const std::size_t tau = Index(r, "τ");
        // The true τ is 1.5. A single draw may miss it by more than two uncertainties without
        // anything being wrong, so hits are counted here and judged together after the loop.
        if (std::fabs(r.Values[tau] - 1.5) < 2 * r.Uncertainties[tau]) ++covered;
    }
    // About 19 hits are expected out of 20; asking for 16 leaves room for a few unlucky seeds.
    EXPECT_GE(covered, 16); // about 95 % of the draws lie within two uncertainties
}

TEST(ModellingWeights, UncertaintiesComeFromTheWeightsNotTheResiduals) {
    // The same data with an uncertainty ten times larger: the parameters stay, their
    // uncertainties grow ten times, χ² falls a hundred times.
    const Series s = RcCharge(0.02);
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    request.Uncertainty = "0,02";
    const FitResult small = FitSeries(s, request);
    // Only the uncertainty changes between the two fits. A common factor on all weights scales the
    // sum being minimised without moving its minimum.
    request.Uncertainty = "0,2";
    const FitResult large = FitSeries(s, request);
    ASSERT_TRUE(small.Ok() && large.Ok()) << small.Message << large.Message;
    for (std::size_t k = 0; k < small.Values.size(); ++k) {
        // The relative tolerance carries a small absolute floor so that a parameter close to zero
        // is not held to an impossibly tight limit.
        EXPECT_NEAR(large.Values[k], small.Values[k], 1e-6 * std::fabs(small.Values[k]) + 1e-9);
        EXPECT_NEAR(large.Uncertainties[k] / small.Uncertainties[k], 10.0, 1e-6);
    }
    // χ² divides each squared residual by the squared uncertainty, so a factor of 10 on the
    // uncertainty becomes 10² = 100 here.
    EXPECT_NEAR(small.ChiSquare / large.ChiSquare, 100.0, 1e-4);
    const std::string text = FitResultText(small, "t (s)", "U (V)");
    for (const char* part :
         {"χ² = ", " ; ddl = 197 ; χ²/ddl = ", "P(χ² ≥ ", "incertitudes tirées des incertitudes de mesure"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // An empty text means no weighting at all: the report then drops χ² and says the uncertainties
    // come from the scatter of the residuals.
    request.Uncertainty = "";
    const std::string unweighted = FitResultText(FitSeries(s, request), "t (s)", "U (V)");
    EXPECT_EQ(unweighted.find("χ²"), std::string::npos);
    EXPECT_NE(unweighted.find("dispersion des résidus"), std::string::npos);
}

TEST(ModellingWeights, UncertaintyTextsAndTheirRefusals) {
    // The three columns are told apart by their values, and the negative ordinate serves twice:
    // 10% of -2 must give +0.2, and sqrt(P) must fail at the second point.
    const std::vector<double> x{0, 1, 2}, p{1, -2, 4}, a{10, 20, 30};
    struct Case {
        const char* text;
        // Selects the column a percentage refers to: with false, 10% is taken of P and gives 0.1,
        // 0.2, 0.4; with true it is taken of A and gives 1, 2, 3. A formula can name A even when
        // this is false.
        bool auxiliary;
        std::vector<double> want; // empty: refused
        const char* messagePart;
    } cases[] = {
        {"0,5", false, {0.5, 0.5, 0.5}, ""},
        {"10%", false, {0.1, 0.2, 0.4}, ""},
        {"10%", true, {1, 2, 3}, ""},
        {"0,01*abs(P)+X", false, {0.01, 1.02, 2.04}, ""},
        {"A/10", false, {1, 2, 3}, ""},
        {"0", false, {}, "nulle ou sans valeur au point 1"},
        {"sqrt(P)", false, {}, "au point 2"},
        {"0%", false, {}, "pourcentage positif"},
        {"2*(P", false, {}, "parenthèse fermante manquante"},
    };
    for (const Case& c : cases) {
        // In the mixed formula the second point gives 0,01·|-2| + 1 = 1.02, which shows that X and
        // P are read at the same point.
        const auto u = PointUncertainties(c.text, x, p, a, c.auxiliary);
        if (c.want.empty()) {
            ASSERT_FALSE(u) << c.text;
            // Messages number the points from 1, so the failure of sqrt(P) at index 1 is reported
            // as point 2.
            EXPECT_NE(u.error().Message.find(c.messagePart), std::string::npos)
                << c.text << ": " << u.error().Message;
            continue;
        }
        ASSERT_TRUE(u) << c.text << ": " << u.error().Message;
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR((*u)[i], c.want[i], 1e-12) << c.text << " point " << i + 1;
    }
    // A fit asked with an uncertainty that has no value is refused, not unweighted.
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    request.Uncertainty = "0";
    const FitResult r = FitSeries(RcCharge(0.02), request);
    // The refusal must reach the caller as a failed fit with no values, so that nobody can take an
    // unweighted result for a weighted one.
    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(r.Values.empty());
}

// --- fixed parameters and bounds ---------------------------------------------------------

TEST(ModellingParameters, FixedParameterStaysPutAndLosesItsDegreeOfFreedom) {
    // In the initial values a trailing exclamation mark fixes the parameter, while a plain value
    // is just a starting point. The typed formula case mixes both: E is held at 4 and tau starts
    // from 1.
    const Series s = RcCharge(0.02);
    struct Case {
        ModelKind kind;
        const char* text;
        const char* initial;
        // The name as the result spells it, which may differ from the text entered: tau comes back
        // as τ, and a typed E as e.
        const char* fixedName;
        double fixedValue;
    } cases[] = {
        {ModelKind::Exponential, "", "b=5!", "b", 5.0},
        {ModelKind::Exponential, "", "tau=1,6!", "τ", 1.6},
        {ModelKind::Free, "E*(1-exp(-X/tau))", "E=4!; tau=1", "e", 4.0},
    };
    for (const Case& c : cases) {
        FitRequest request;
        request.Kind = c.kind;
        request.FreeText = c.text;
        request.InitialValues = c.initial;
        const FitResult r = FitSeries(s, request);
        ASSERT_TRUE(r.Ok()) << c.initial << ": " << r.Message;
        const std::size_t k = Index(r, c.fixedName);
        // Compared exactly, not within a tolerance: a fixed value must not pass through a solver
        // step that could alter its last bits.
        EXPECT_EQ(r.Values[k], c.fixedValue) << c.initial;
        EXPECT_TRUE(r.Fixed[k]);
        EXPECT_EQ(r.Uncertainties[k], 0.0);
        // Values still contains the fixed parameter, hence the subtraction of one. The exponential
        // has three values and two free ones, giving 198; the typed formula has two values and one
        // free, giving 199.
        EXPECT_EQ(r.DegreesOfFreedom, 200 - (r.Values.size() - 1)) << c.initial;
        const std::string text = FitResultText(r, "t (s)", "U (V)");
        EXPECT_NE(text.find(std::string(c.fixedName) + " = "), std::string::npos);
        EXPECT_NE(text.find(" (fixé)\n"), std::string::npos) << text;
        for (std::size_t j = 0; j < r.Values.size(); ++j)
            if (j != k) {
                // Parameters left free must keep a real uncertainty, so the zero of the fixed one
                // has not spread to its neighbours.
                EXPECT_GT(r.Uncertainties[j], 0) << c.initial << " parameter " << r.Names[j];
            }
    }
    // With b held at its true value the others still find theirs.
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    request.InitialValues = "b=5!";
    const FitResult r = FitSeries(s, request);
    // Position 1 is τ in the exponential model. The first case of the table has already asserted
    // that this same request succeeds, so Values is filled.
    EXPECT_LT(std::fabs(r.Values[1] - 1.5), 3 * r.Uncertainties[1]);
}

TEST(ModellingParameters, BoundsHoldAParameterInsideAndLeaveAFreeOptimumAlone) {
    const Series s = RcCharge(0.02);
    FitRequest request;
    request.Kind = ModelKind::Exponential;
    // The unbounded fit is the reference: its τ lies near 1.5, inside the wide bounds tried next
    // and outside the tight ones that follow.
    const FitResult free = FitSeries(s, request);
    ASSERT_TRUE(free.Ok());
    // Bounds around the optimum change nothing.
    request.InitialValues = "0<tau<10";
    const FitResult wide = FitSeries(s, request);
    ASSERT_TRUE(wide.Ok()) << wide.Message;
    EXPECT_NEAR(wide.Values[1], free.Values[1], 1e-6);
    // The uncertainty is checked as well as the value, because handling bounds must not distort
    // the error estimate when the optimum is well inside them.
    EXPECT_NEAR(wide.Uncertainties[1], free.Uncertainties[1], 1e-4 * free.Uncertainties[1]);
    // Bounds below it hold τ under its upper bound, every form of writing them.
    for (const char* bounds : {"0,5<tau<1", "tau<1", "1>tau", "tau<=1; tau>0,5"}) {
        // The four texts cover a double inequality, a single one, its mirrored form, and two
        // separate conditions joined by a semicolon.
        request.InitialValues = bounds;
        const FitResult held = FitSeries(s, request);
        ASSERT_TRUE(held.Ok()) << bounds << ": " << held.Message;
        EXPECT_LE(held.Values[1], 1.0) << bounds;
        // The data pull τ towards 1.5, so the best allowed value is at the upper bound. Asking for
        // more than 0.99 checks that the fit gets there instead of stopping somewhere inside.
        EXPECT_GT(held.Values[1], 0.99) << bounds;
    }
    struct Bad {
        const char* text;
        const char* part;
    } bad[] = {
        {"10<tau<0", "ne laisse aucune valeur"},
        {"0<tau>1", "ne se lit pas"},
        {"0<2<tau", "ne se lit pas"},
        {"tau=20; 0<tau<10", "hors de ses bornes"},
    };
    // The table covers an empty interval, inequalities pointing in opposite directions, a number
    // where the name belongs, and a start of 20 outside bounds of 0 to 10.
    for (const Bad& b : bad) {
        request.InitialValues = b.text;
        const FitResult r = FitSeries(s, request);
        // The status is checked besides the message, so that these refusals stay distinct from a
        // fit that ran and failed.
        EXPECT_EQ(r.Status, FitStatus::BadInitialValues) << b.text;
        EXPECT_NE(r.Message.find(b.part), std::string::npos) << b.text << ": " << r.Message;
    }
}

// --- the confidence band -----------------------------------------------------------------

TEST(ModellingBand, AffineBandIsTheTextbookOne) {
    // For a straight line the 95 % band is t·s·sqrt(1/n + (x - x̄)²/Sxx).
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 0.3);
    std::vector<long double> x, p;
    // The twelve abscissas 0 to 11 have mean 5.5 and Sxx = (12³ - 12)/12 = 143, the constants used
    // below.
    for (int i = 0; i < 12; ++i) {
        x.push_back(i);
        p.push_back(2.0 * i - 1 + noise(gen));
    }
    const Series s = MakeSeries(x, p);
    FitRequest request;
    request.Kind = ModelKind::Affine;
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok());
    // The positions include the mean, where the term in (x - x̄)² vanishes and the band is
    // narrowest, the two ends of the data, and a point beyond each end where the band widens.
    const std::vector<double> at{-3, 0, 5.5, 11, 20};
    std::vector<double> band;
    ASSERT_TRUE(ConfidenceBand(request, r, at, band));
    // Ten degrees of freedom: twelve points less the slope and the intercept. The quantile at
    // 0.975 leaves 2.5 % on each side.
    const double mean = 5.5, sxx = 143.0, t = 2.228138851986; // t(0,975 ; 10)
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double want = t * r.ResidualSd * std::sqrt(1.0 / 12 + (at[i] - mean) * (at[i] - mean) / sxx);
        EXPECT_NEAR(band[i], want, 1e-6 * want) << "x = " << at[i];
    }
    // A fixed parameter has no share in it: with both fixed the band is zero.
    request.InitialValues = "a=2!; b=-1!";
    // The fixed values are the true line, so the residuals are not zero; the band must vanish
    // because no parameter is uncertain, not because the fit is perfect.
    const FitResult fixed = FitSeries(s, request);
    ASSERT_TRUE(fixed.Ok()) << fixed.Message;
    ASSERT_TRUE(ConfidenceBand(request, fixed, at, band));
    for (double w : band)
        EXPECT_EQ(w, 0.0);
}

// --- differential equations --------------------------------------------------------------

TEST(ModellingEquations, FirstOrderEquationRecoversTheRcCharge) {
    const Series s = RcCharge(0.02);
    FitRequest request;
    request.Kind = ModelKind::Free;
    request.FreeText = "y'=(E-y)/tau";
    // No start is given for y0, the value of y at the first abscissa, which the equation brings in
    // as a parameter of its own.
    request.InitialValues = "E=4; tau=1";
    const FitResult r = FitSeries(s, request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    // The order matters to the lines below, which index by position: the parameters written in the
    // equation come first, and the initial value last.
    ASSERT_EQ(r.Names, (std::vector<std::string>{"e", "τ", "y0"}));
    EXPECT_LT(std::fabs(r.Values[0] - 5.0), 3 * r.Uncertainties[0]);
    EXPECT_LT(std::fabs(r.Values[1] - 1.5), 3 * r.Uncertainties[1]);
    // The generated charge starts from zero, so the fitted y0 must be compatible with 0.
    EXPECT_LT(std::fabs(r.Values[2]), 3 * r.Uncertainties[2]);
    EXPECT_LT(r.Uncertainties[1], 0.05);
    // The same as the closed form fitted by the named model.
    FitRequest named;
    named.Kind = ModelKind::Exponential;
    const FitResult e = FitSeries(s, named);
    // The solution E + (y0 - E)·exp(-t/τ) has three free constants, like the exponential model, so
    // both fits share one optimum. The tolerance leaves room for the numerical integration.
    EXPECT_NEAR(r.Values[1], e.Values[1], 1e-5);
    EXPECT_NEAR(r.Uncertainties[1], e.Uncertainties[1], 1e-3 * e.Uncertainties[1]);
    // y0 held at 0, and the curve from the first abscissa.
    request.InitialValues = "E=4; tau=1; y0=0!";
    const FitResult held = FitSeries(s, request);
    ASSERT_TRUE(held.Ok()) << held.Message;
    // Position 2 is y0; being fixed, it must come back exactly as entered.
    EXPECT_EQ(held.Values[2], 0.0);
    std::vector<double> y;
    ASSERT_TRUE(ModelValues(request, held, {0.0, 1.5, 3.0}, y));
    EXPECT_NEAR(y[0], 0.0, 1e-12);
    // With y0 = 0 the solution is E·(1 - exp(-t/τ)). The expected value uses the fitted E and τ,
    // so this checks the integration and not the quality of the fit.
    EXPECT_NEAR(y[1], held.Values[0] * (1 - std::exp(-1.5 / held.Values[1])), 1e-7);
    EXPECT_NE(FitResultText(held, "t (s)", "U (V)").find("Modèle libre : y'=(E-y)/tau\n"), std::string::npos);
    // For a model given by an equation the curve text is empty, while the report still quotes the
    // equation as typed.
    EXPECT_EQ(ModelCurveText(request, held), "");
}

TEST(ModellingEquations, SecondOrderEquationGivesPeriodAndDamping) {
    // x'' = -w0²x - 2λx', w0 = 2π/0,8 rad/s, λ = 0,3 /s, x(0) = 2, x'(0) = 0.
    const double w0 = 2 * std::numbers::pi / 0.8, l = 0.3, w = std::sqrt(w0 * w0 - l * l);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<long double> x, p;
    // The 400 points cover about 4 s, or five periods of 0.8 s, enough to separate the decay from
    // the oscillation.
    for (int i = 0; i < 400; ++i) {
        const double t = 0.01 * i;
        x.push_back(t);
        // The sine term is what makes the initial speed zero: its slope at t = 0 is l, which
        // cancels the -l of the decaying exponential.
        p.push_back(2 * std::exp(-l * t) * (std::cos(w * t) + l / w * std::sin(w * t)) + noise(gen));
    }
    FitRequest request;
    request.Kind = ModelKind::Free;
    request.FreeText = "y''=-w0^2*y-2*l*y'";
    request.InitialValues = "w0=7; l=0,1";
    const FitResult r = FitSeries(MakeSeries(x, p), request);
    ASSERT_TRUE(r.Ok()) << r.Message;
    // A second-order equation needs two initial conditions, so v0, the starting slope, follows y0.
    ASSERT_EQ(r.Names, (std::vector<std::string>{"w0", "l", "y0", "v0"}));
    // The equation contains w0 only squared, so -7.854 fits as well as +7.854 and the sign is
    // dropped before comparing.
    EXPECT_LT(std::fabs(std::fabs(r.Values[0]) - w0), 3 * r.Uncertainties[0]);
    EXPECT_LT(std::fabs(r.Values[1] - l), 3 * r.Uncertainties[1]);
    EXPECT_LT(std::fabs(r.Values[2] - 2), 3 * r.Uncertainties[2]);
    EXPECT_LT(std::fabs(r.Values[3]), 3 * r.Uncertainties[3]);
}

TEST(ModellingEquations, BadEquationsAreRefusedInFrench) {
    const Series s = RcCharge(0.02);
    // In turn: y' on the right of a first-order equation, an unclosed parenthesis, y0 used inside
    // the equation although it names the initial value, and a third-order equation.
    for (const char* text : {"y'=(E-y)/tau+y'", "y'=(E-y/tau", "y'=y0*y", "y'''=a*y"}) {
        FitRequest request;
        request.Kind = ModelKind::Free;
        request.FreeText = text;
        const FitResult r = FitSeries(s, request);
        EXPECT_FALSE(r.Ok()) << text;
        EXPECT_NE(r.Message.find("Modèle incorrect"), std::string::npos) << text << ": " << r.Message;
    }
}

// --- parameters the data do not determine ------------------------------------------------

TEST(ModellingRefusals, ConstantDataDetermineNoShapeParameter) {
    struct Case {
        ModelKind kind;
        double noise;
        const char* name; // the parameter the message names; any one of them when empty
    } cases[] = {
        {ModelKind::Sine, 0.0, ""},
        {ModelKind::Exponential, 0.0, ""},
        {ModelKind::DampedSine, 0.0, ""},
        {ModelKind::Gaussian, 0.0, ""},
    };
    for (const Case& c : cases) {
        std::vector<long double> x, p;
        for (int i = 0; i < 100; ++i) {
            x.push_back(0.05L * i);
            p.push_back(3.2L);
        }
        FitRequest request;
        request.Kind = c.kind;
        const FitResult r = FitSeries(MakeSeries(x, p), request);
        const std::string what = std::string(DescribeModel(c.kind).Name);
        // On constant data an amplitude of zero fits perfectly, and then a time constant,
        // frequency or width has no effect on the curve. The fit must report that instead of
        // returning arbitrary numbers.
        EXPECT_EQ(r.Status, FitStatus::Singular) << what << ": " << FitResultText(r, "t", "U");
        EXPECT_NE(r.Message.find("les mesures ne déterminent pas "), std::string::npos)
            << what << ": " << r.Message;
        EXPECT_NE(r.Message.find("(données constantes ?)"), std::string::npos) << what << ": " << r.Message;
        EXPECT_TRUE(r.Values.empty());
    }
    // A line through constant data is a result, with R² undefined.
    std::vector<long double> x, p;
    for (int i = 0; i < 20; ++i) {
        x.push_back(i);
        // 3.25 is exact in binary, so the mean equals the data and no rounding residue makes the
        // total variation look nonzero.
        p.push_back(3.25L);
    }
    FitRequest request;
    request.Kind = ModelKind::Affine;
    const FitResult line = FitSeries(MakeSeries(x, p), request);
    ASSERT_TRUE(line.Ok()) << line.Message;
    // R² compares the residuals with the total variation around the mean, which is zero here, so
    // the ratio has no value although slope and intercept are well determined.
    EXPECT_FALSE(line.RSquaredDefined);
    const std::string text = FitResultText(line, "t (s)", "U (V)");
    EXPECT_NE(text.find("R² indéfini"), std::string::npos) << text;
    EXPECT_EQ(text.find("R² ="), std::string::npos) << text;
}

// --- the double formula of typed models --------------------------------------------------

TEST(ModellingFormula, AgreesWithTheLanguageAndItsDerivativesWithDifferences) {
    const char* texts[] = {
        "3*X^2-2*X+1",
        "(-2)^3+X",
        "(X-2)^(1/3)",
        "mod(X;0,7)-mod(-X;0,7)",
        "ent(X)+sgn(X-1)",
        "sin(X)*cos(2*X)",
        "tg(X/3)",
        "arcsin(X/4)+acos(X/5)",
        "atan(X)+arctg(2*X)",
        "sh(X)-ch(X)+th(X)",
        "argsh(X)+argch(X+2)+argth(X/5)",
        "exp(-X)*ln(X+1)+log(X+1)",
        "sqrt(X+1)+rac(X+2)+sqr(X)+abs(X-1)",
        "min(X;1)+max(X;2)",
        "2e-3*X+pi+e",
        "-2^2*X",
        "1,5E1/X",
    };
    // The points lie on both sides of zero and of the thresholds in the texts: X - 1 changes sign,
    // as does X - 2, whose fractional power is then taken of a negative base.
    const double xs[] = {-0.8, 0.3, 1.7, 3.1};
    for (const char* text : texts) {
        expression::CompiledExpression reference;
        ASSERT_EQ(expression::CompileExpression("X", text, reference), 0) << text;
        // The lookup gives X slot 0, matching the single variable declared, and returns -1 for
        // other words.
        const auto f = Formula::Compile(text, 1, [](std::string_view w) { return w == "X" ? 0 : -1; });
        ASSERT_TRUE(f) << text;
        for (double x : xs) {
            const expression::ExpressionValue want = expression::TryEvaluateExpression(reference, x);
            const double got = f->Value(&x);
            // The same value computed over many points at once.
            std::vector<double> work, batch(3);
            const double points[3] = {x, x, x};
            f->Values(&x, 0, points, 3, batch.data(), work);
            // NaN never equals itself, so two missing values need their own test. Otherwise the
            // batch result must equal the single one exactly.
            EXPECT_TRUE(batch[2] == got || (std::isnan(batch[2]) && std::isnan(got))) << text << " at " << x;
            if (!want.HasValue()) {
                // Where the language reports no value, the double formula signals it with NaN. The
                // derivative is then not examined.
                EXPECT_TRUE(std::isnan(got)) << text << " at " << x << " gives " << got;
                continue;
            }
            const double v = static_cast<double>(want.value);
            // The tolerance is relative for values above 1 in size and absolute below, so results
            // near zero are not judged on rounding noise.
            EXPECT_NEAR(got, v, 1e-10 * std::max(1.0, std::fabs(v))) << text << " at " << x;
            double gradient = 0;
            // With one variable the gradient is a single number. Asking for it must not change the
            // value, hence the exact comparison.
            EXPECT_EQ(f->ValueAndGradient(&x, &gradient), got) << text;

            const double h = 1e-6;
            double up = x + h, down = x - h;
            // A central difference: its error falls as h², and a step of 1e-6 keeps the rounding
            // of the subtraction well below the 1e-5 allowed.
            const double fd = (f->Value(&up) - f->Value(&down)) / (2 * h);
            // The difference is not finite when a step leaves the domain of the formula. The
            // integer part and the modulo are left out because they jump, and a difference taken
            // across a jump is no derivative.
            if (std::isfinite(fd) && std::string(text).find("ent") == std::string::npos &&
                std::string(text).find("mod") == std::string::npos) {
                EXPECT_NEAR(gradient, fd, 1e-5 * std::max(1.0, std::fabs(fd))) << text << " at " << x;
            }
        }
    }
}

// --- results a real cannot hold ------------------------------------------------------------

TEST(ModellingRange, AParameterBeyondTheRangeOfARealIsRefused) {
    // The fit itself runs in double; a value past 1.7E38 could be neither drawn nor kept
    // in the curve text, so it is refused with its name.
    Series s;
    ASSERT_TRUE(s.Allocate(10));
    s.ColumnCount = 2;
    for (unsigned i = 1; i <= 10; ++i) {
        // Points of a series are numbered from 1, and the count is set once they are filled.
        s.X(i) = Real(static_cast<long double>(i));
        s.P(i) = Real(1e10L * i);
    }
    s.SetCount(10);
    const std::optional<FitRequest> beyond = ReadModelText("a*1E-30*X");
    ASSERT_TRUE(beyond);
    const FitResult refused = FitSeries(s, *beyond);
    EXPECT_FALSE(refused.Ok());
    // The data are 1e10·X, so a·1E-30 = 1e10 requires a = 1e40, beyond the limit. With 1E-20 in
    // the formula, a is 1e30 and the fit is accepted.
    EXPECT_EQ(refused.Message, "Ajustement refusé : a sort des limites des réels");
    const std::optional<FitRequest> within = ReadModelText("a*1E-20*X");
    ASSERT_TRUE(within);
    const FitResult fitted = FitSeries(s, *within);
    ASSERT_TRUE(fitted.Ok()) << fitted.Message;
    // Dividing by the expected 1e30 turns the absolute tolerance into a relative one.
    EXPECT_NEAR(fitted.Values[0] / 1e30, 1.0, 1e-9);
}

// --- fits one after another ---------------------------------------------------------------

TEST(ModellingEngine, AFitGivesTheSameResultWhateverTheFitsBeforeIt) {
    // The engine keeps its buffers and the solver's workspace from one fit to the next
    // on a thread. Fits of other sizes, other models, a weighted one, a held parameter,
    // bounds, a refused one and one that fails on its way, run one after the other,
    // each give to the last bit what they give alone on a thread of their own.
    struct Case {
        const char* what;
        // Points to a series owned by the test body, which must outlive the list of cases.
        const Series* series;
        FitRequest request;
    };
    auto request = [](ModelKind kind, const char* initial = "", const char* u = "", const char* text = "") {
        FitRequest r;
        r.Kind = kind;
        r.InitialValues = initial;
        r.Uncertainty = u;
        r.FreeText = text;
        return r;
    };
    const Series rc = RcCharge(0.02);
    std::vector<long double> x, y;
    // A damped sine of period 0.1 sampled every 0.01, about ten points per period, with an offset
    // of 0.1.
    for (int i = 0; i < 57; ++i) {
        x.push_back(0.01 * i);
        y.push_back(2 * std::exp(-0.01 * i / 0.3) * std::sin(2 * 3.14159265 * 0.01 * i / 0.1 + 0.4) + 0.1);
    }
    const Series damped = MakeSeries(x, y), flat = MakeSeries({0, 1, 2, 3}, {1, 1, 1, 1});
    FitRequest part = request(ModelKind::Exponential); // the same model on fewer points
    part.WholeRange = false;
    part.From = 0;
    // Both ends are included: with a step of 0.03, the points from 0 to 3 are numbers 0 to 100,
    // that is 101.
    part.To = 3;
    const std::vector<Case> cases{
        {"exponential", &rc, request(ModelKind::Exponential)},
        {"damped sine, 57 points", &damped, request(ModelKind::DampedSine)},
        {"exponential on 101 points", &rc, part},
        {"weighted", &rc, request(ModelKind::Exponential, "", "0,02")},
        {"held b", &rc, request(ModelKind::Exponential, "b=5!")},
        {"typed with bounds", &rc, request(ModelKind::Free, "a=4; 0<tau<10", "", "a*(1-exp(-X/tau))")},
        {"no value at X = 0", &rc, request(ModelKind::Free, "a=1", "", "a*ln(X)")},
        {"constant data", &flat, request(ModelKind::Exponential)},
        {"exponential again", &rc, request(ModelKind::Exponential)},
    };
    for (const Case& c : cases) {
        // Runs on the test's own thread, where state left by the preceding cases is present. The
        // order of the list therefore matters: the plain exponential comes back last, after the
        // refused and failed fits.
        const FitResult after = FitSeries(*c.series, c.request);
        FitResult alone;
        // A new thread starts with fresh thread-local state. Joining at once makes the result
        // complete before it is read, and keeps the two fits from running at the same time.
        std::thread([&] { alone = FitSeries(*c.series, c.request); }).join();
        EXPECT_EQ(after.Status, alone.Status) << c.what;
        EXPECT_EQ(after.Message, alone.Message) << c.what;
        // Vectors are compared for exact equality, since a leftover from an earlier fit might show
        // only in the last digits.
        EXPECT_EQ(after.Values, alone.Values) << c.what;
        EXPECT_EQ(after.Uncertainties, alone.Uncertainties) << c.what;
        EXPECT_EQ(after.ResidualSumOfSquares, alone.ResidualSumOfSquares) << c.what;
        // An equal iteration count shows that the solver followed the same path, not merely that
        // it reached the same end.
        EXPECT_EQ(after.Iterations, alone.Iterations) << c.what;
    }
    EXPECT_TRUE(FitSeries(rc, part).Ok());
    EXPECT_EQ(FitSeries(rc, part).Points, 101u);
}

TEST(ModellingEngine, AModelLinearInItsParametersEndsOnItsExactLeastSquares) {
    // From a start far from it, a line or a parabola fitted by the engine ends where the
    // closed-form least squares put it, to the rounding of doubles: a batch table that
    // prints ten digits shows 1,982, not 1,981999999.
    const std::vector<long double> x{0, 1, 2, 3, 4}, y{1.1L, 2.9L, 5.05L, 7.02L, 8.95L};
    const Series s = MakeSeries(x, y);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The sums use the values read back from the series, so the reference includes the
        // rounding of storage that the fit also sees.
        const double xi = static_cast<double>(s.X(static_cast<unsigned>(i + 1)).Value());
        const double yi = static_cast<double>(s.P(static_cast<unsigned>(i + 1)).Value());
        sx += xi, sy += yi, sxx += xi * xi, sxy += xi * yi;
    }
    const double n = static_cast<double>(x.size());
    // Here the sums are 10, 25.02, 30 and 69.86, so a = (5·69.86 - 10·25.02)/(5·30 - 10²) =
    // 99.1/50 = 1.982 and b = (25.02 - 19.82)/5 = 1.04.
    const double a = (n * sxy - sx * sy) / (n * sxx - sx * sx), b = (sy - a * sx) / n;
    // A start close by, one far away, and none, which leaves the choice to the engine; all must
    // end on the same line.
    for (const char* start : {"a=1,5; b=0,5", "a=-40; b=300", ""}) {
        FitRequest request;
        request.Kind = ModelKind::Affine;
        request.InitialValues = start;
        const FitResult r = FitSeries(s, request);
        ASSERT_TRUE(r.Ok()) << r.Message;
        // A relative 1e-13 is a few hundred times the spacing of doubles, too tight for a fit that
        // stops when its steps merely become small.
        EXPECT_NEAR(r.Values[0], a, 1e-13 * std::fabs(a)) << start;
        EXPECT_NEAR(r.Values[1], b, 1e-13 * std::fabs(b)) << start;
    }
}
