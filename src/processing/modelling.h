#pragma once
// Modelling: the least-squares fit of a model y = f(x) to the points of a window, on
// GSL's nonlinear least squares (trust region, Levenberg-Marquardt with geodesic
// acceleration). Named models carry their own derivatives and compute their initial
// values from the data; a "libre" model is a text of the expression language in X with
// parameters a, b, c, d, e (and tau/τ, n, T, phi/φ, mu/μ, sigma/σ), evaluated by the
// expression compiler. Results never hold NaN: a fit that cannot be made is refused
// with a French message and no values.
//
// Standard uncertainties are those of the asymptotic covariance: without measurement
// uncertainties u(p_i) = sqrt(C_ii · S / (n - p)), C = (JᵀJ)⁻¹, S the residual sum of
// squares; with them the residuals are weighted by 1/u and u(p_i) = sqrt(C_ii), not
// rescaled by the residuals, beside χ² and its probability. A parameter may be fixed
// (held at its value) or kept within bounds (a change of variable the solver does not
// see). A fit whose parameters the data do not determine (rank or condition of the
// Jacobian) is refused with the parameter's name.

#include "core/expected.h"
#include "core/series.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

enum class ModelKind { Linear, Affine, Parabola, Exponential, Power, Sine, DampedSine, Gaussian, Free };

struct ModelDescription {
    ModelKind Kind;
    std::string_view Name;               // "exponentielle"
    std::string_view Formula;            // "y = a·exp(−x/τ) + b" (code page 437 characters)
    std::vector<std::string> Parameters; // display names, in the order of the values
};
// Every model, in the order the dialog lists them ("libre" last).
const std::vector<ModelDescription>& ModelDescriptions();
const ModelDescription& DescribeModel(ModelKind kind);

// A model for the fitting engine: p parameters, values at many abscissae at once.
// Values returns false when the model has no value at some abscissa (those indices go
// to `failed` when it is given). Jacobian, when set, fills row-major n x p derivatives;
// otherwise the engine differentiates numerically.
struct FitModel {
    std::vector<std::string> Names;
    std::function<bool(const std::vector<double>& params, const std::vector<double>& x,
                       std::vector<double>& y, std::vector<std::size_t>* failed)>
        Values;
    std::function<void(const std::vector<double>& params, const std::vector<double>& x,
                       std::vector<double>& jac)>
        Jacobian;
    // Relative noise of the values (rounding of the arithmetic); sets the steps of the
    // numerical derivatives.
    double Noise = 1e-15;
    // A differential equation: integrated from the first abscissa it is given, so its
    // values elsewhere need that abscissa first.
    bool Differential = false;
    // The work of one call of Jacobian, in evaluations of Values, for the fit's limit
    // of work (an equation integrates its variational equations, one per parameter).
    double JacobianCost = 1;
};

// A parameter held at its initial value, or kept between bounds (either may be infinite).
struct ParameterConstraint {
    bool Fixed = false;
    double Low = -std::numeric_limits<double>::infinity();
    double High = std::numeric_limits<double>::infinity();
};

enum class FitStatus {
    Done,
    NotEnoughPoints,  // fewer points in the range than parameters (+1)
    EqualAbscissae,   // every abscissa of the range is the same
    BadExpression,    // the libre text does not compile or names no parameter
    BadInitialValues, // the typed initial values do not read
    EvaluationFailed, // the model has no value at some points (listed)
    NotConverged,     // the iterations did not settle
    Singular,         // the parameters cannot be told apart by the data
    BadData,          // a measurement outside the range of a number
};

struct FitResult {
    FitStatus Status = FitStatus::NotEnoughPoints;
    std::string Message; // the French refusal; empty when Done
    ModelKind Kind = ModelKind::Free;
    std::string FreeText; // the typed model, shown by the result box
    std::vector<std::string> Names;
    std::vector<double> Values, Uncertainties;
    std::size_t Points = 0;
    double ResidualSd = 0; // sqrt(S / (n - p))
    double ResidualSumOfSquares = 0;
    double RSquared = 0;
    unsigned Iterations = 0;
    std::vector<std::size_t> FailedPoints; // 1-based point numbers of the window
    std::vector<bool> Fixed;               // per parameter: held at its value
    // Covariance of the parameters (row-major, parameters x parameters), zero for the
    // fixed ones: what the confidence band is drawn from.
    std::vector<double> Covariance;
    bool Weighted = false; // fitted with measurement uncertainties
    double ChiSquare = 0;  // with uncertainties: sum of squared weighted residuals
    std::size_t DegreesOfFreedom = 0;
    double ChiSquareProbability = 0; // P(χ² at least this large), gsl_cdf_chisq_Q
    bool RSquaredDefined = true;     // false when the data have no spread
    double From = 0, To = 0;         // the abscissae fitted, smallest and largest
    bool Ok() const { return Status == FitStatus::Done; }
};

// How much work a fit may do: evaluations of the model times points (at least 200
// evaluations). The default ends a typed model on a full window in about three seconds,
// so that a fit that does not settle never freezes the program.
struct FitLimits {
    std::size_t PointEvaluations = 5'000'000;
};

struct FitOptions {
    std::vector<double> Uncertainties;           // per point, > 0; empty: no weights
    std::vector<ParameterConstraint> Parameters; // per parameter; empty: all free
    FitLimits Limits;
};

// The engine on plain vectors: from `initial`, the best of a few trust-region variants.
FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitLimits& limits = {});
FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitOptions& options);

// What the dialog asks for.
struct FitRequest {
    ModelKind Kind = ModelKind::Affine;
    std::string FreeText; // the libre model, in X
    // "a=2; tau=0,5" (unnamed ones start at 1 in a typed model, at the automatic start of
    // a named one), "b=5!" holds b at 5, "0<tau<10" keeps τ between bounds.
    std::string InitialValues;
    // The measurements' uncertainty: "" (none), a constant "0,02", a percentage of the
    // value "2%", or an expression in P (or A) and X "0,01*P+0,005".
    std::string Uncertainty;
    bool Auxiliary = false; // fit the auxiliary channel instead of the main one
    bool WholeRange = true;
    double From = 0, To = 0; // the abscissa range (either order) when not WholeRange
};

// The model a text names, as the dialog and the batch command read it: a model's name
// ("exponentielle", any case) or its number in the list, else a typed expression in X
// or a differential equation (ModelKind::Free with the text). Empty for "libre" or an
// empty text.
std::optional<FitRequest> ReadModelText(std::string_view text);

// The first name the initial values' text gives that is a parameter's name but not one
// of this model's ("c" for an exponential); empty when there is none. Fitting ignores
// such names; a caller that takes the text from a command line refuses them.
std::string UnknownParameter(std::string_view text, const std::vector<std::string>& names);

// Fits the window's points (abscissa against main or auxiliary) in the range.
FitResult FitSeries(const core::Series& series, const FitRequest& request);

// The uncertainty of each point from the text of FitRequest::Uncertainty, for the main
// channel's values p or, with `auxiliary`, the auxiliary one's a; the French reason when
// it does not read or gives no positive value.
core::Expected<std::vector<double>> PointUncertainties(std::string_view text, const std::vector<double>& x,
                                                       const std::vector<double>& p,
                                                       const std::vector<double>& a, bool auxiliary);

// Half-width of the 95 % confidence band of the fitted model at each x, from the
// parameters' covariance (Student's t without measurement uncertainties, the normal
// law with them); false where the model has no value.
bool ConfidenceBand(const FitRequest& request, const FitResult& result, const std::vector<double>& x,
                    std::vector<double>& halfWidth);

// Automatic initial values of a named model from the points (x need not be sorted).
std::vector<double> InitialValues(ModelKind kind, const std::vector<double>& x, const std::vector<double>& y);
// A named model for the engine.
FitModel NamedModel(ModelKind kind);
// A libre model: compiles `text` with the parameters it names; on failure Names is empty
// and `message` holds the French reason.
FitModel FreeModel(std::string_view text, std::string& message);
// Values of the model the result describes (request's model) at x; false where none.
bool ModelValues(const FitRequest& request, const FitResult& result, const std::vector<double>& x,
                 std::vector<double>& y);

// "τ = 2,031 ± 0,018 s": two significant digits of uncertainty, the value to the same
// decimal, decimal comma; large or small magnitudes as "(1,234 ± 0,056)E-5".
std::string FormatMeasurement(std::string_view name, double value, double uncertainty, std::string_view unit);
// A number for the result box: `digits` significant digits, decimal comma.
std::string FormatFrenchNumber(double value, int digits);
// The result box: model, parameters, points, residual standard deviation, R², iterations;
// lines separated by '\n'. Units come from the names "t (s)", "U (V)".
std::string FitResultText(const FitResult& result, std::string_view abscissaName,
                          std::string_view ordinateName);
// The model's text in the expression language with the fitted numbers, at most
// `maxLength` characters (the numbers lose digits to fit); empty when it cannot fit, and
// for a differential equation, which has no such formula (ModelValues gives its values).
std::string ModelCurveText(const FitRequest& request, const FitResult& result, std::size_t maxLength = 79);

// The window "engendrer le modèle" makes: abscissa of the range, model values as the main
// series, residuals (measurement - model) as the auxiliary one; false (nothing built) when
// the memory budget refuses or the model has no value at some point.
bool ModelSeries(const core::Series& source, const FitRequest& request, const FitResult& result,
                 core::Series& out);

} // namespace processing
