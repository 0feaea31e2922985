// The fit of a damped sine to a full window (10,921 points): the program's own fit of
// the 4-parameter model a·exp(-x/τ)·sin(2π·x/T + φ) from its automatic initial values
// (goal < 50 ms), and beside it the floor: the same fit done with GSL directly on
// compiled C++ with its exact derivatives, from the same start, as a ratio. Also shown:
// the named "sinusoïde amortie" (5 parameters, with the offset) on the window's series,
// and the typed model through the expression compiler. Each time is the best of runs.

#include "program_run.h"

#include "core/series.h"
#include "processing/modelling.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

using namespace core;
using namespace processing;

namespace {

constexpr unsigned Points = Series::MaxCapacity;
constexpr double TwoPi = 2.0 * std::numbers::pi;
const std::vector<double> Truth = {3.0, 4.0, 0.5, 0.3}; // a, τ, T, φ

double DampedSine(double x, const std::vector<double>& p) {
    return p[0] * std::exp(-x / p[1]) * std::sin(TwoPi * x / p[2] + p[3]);
}

double BestMs(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// --- the floor: GSL on compiled C++ -------------------------------------------------------

struct Data {
    const std::vector<double>* x;
    const std::vector<double>* y;
};

int FloorF(const gsl_vector* v, void* d, gsl_vector* f) {
    const Data& data = *static_cast<Data*>(d);
    const double a = gsl_vector_get(v, 0), tau = gsl_vector_get(v, 1), t = gsl_vector_get(v, 2),
                 phi = gsl_vector_get(v, 3);
    for (std::size_t i = 0; i < data.x->size(); ++i) {
        const double x = (*data.x)[i];
        gsl_vector_set(f, i, a * std::exp(-x / tau) * std::sin(TwoPi * x / t + phi) - (*data.y)[i]);
    }
    return GSL_SUCCESS;
}

int FloorDf(const gsl_vector* v, void* d, gsl_matrix* J) {
    const Data& data = *static_cast<Data*>(d);
    const double a = gsl_vector_get(v, 0), tau = gsl_vector_get(v, 1), t = gsl_vector_get(v, 2),
                 phi = gsl_vector_get(v, 3);
    for (std::size_t i = 0; i < data.x->size(); ++i) {
        const double x = (*data.x)[i];
        const double e = std::exp(-x / tau), w = TwoPi / t, s = std::sin(w * x + phi),
                     c = a * e * std::cos(w * x + phi);
        gsl_matrix_set(J, i, 0, e * s);
        gsl_matrix_set(J, i, 1, a * e * s * x / (tau * tau));
        gsl_matrix_set(J, i, 2, -c * w * x / t);
        gsl_matrix_set(J, i, 3, c);
    }
    return GSL_SUCCESS;
}

std::vector<double> FloorFit(const std::vector<double>& x, const std::vector<double>& y,
                             const std::vector<double>& start, std::size_t& iterations) {
    Data data{&x, &y};
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.trs = gsl_multifit_nlinear_trs_lmaccel;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = FloorF;
    fdf.df = FloorDf;
    fdf.fvv = nullptr;
    fdf.n = x.size();
    fdf.p = 4;
    fdf.params = &data;
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, x.size(), 4);
    gsl_vector* x0 = gsl_vector_alloc(4);
    for (std::size_t j = 0; j < 4; ++j)
        gsl_vector_set(x0, j, start[j]);
    int info = 0;
    gsl_multifit_nlinear_init(x0, &fdf, w);
    gsl_multifit_nlinear_driver(500, 1e-12, 1e-12, 0.0, nullptr, nullptr, &info, w);
    gsl_matrix* covar = gsl_matrix_alloc(4, 4);
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 0.0, covar);
    std::vector<double> out(4);
    for (std::size_t j = 0; j < 4; ++j)
        out[j] = gsl_vector_get(gsl_multifit_nlinear_position(w), j);
    iterations = gsl_multifit_nlinear_niter(w);
    gsl_matrix_free(covar);
    gsl_vector_free(x0);
    gsl_multifit_nlinear_free(w);
    return out;
}

// The 4-parameter model for the program's engine, with its derivatives.
FitModel FourParameterModel() {
    FitModel m;
    m.Names = {"a", "τ", "T", "φ"};
    m.Values = [](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                  std::vector<std::size_t>*) {
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = DampedSine(x[i], p);
        return true;
    };
    m.Jacobian = [](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& jac) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double e = std::exp(-x[i] / p[1]), w = TwoPi / p[2], s = std::sin(w * x[i] + p[3]);
            const double c = p[0] * e * std::cos(w * x[i] + p[3]);
            jac[i * 4 + 0] = e * s;
            jac[i * 4 + 1] = p[0] * e * s * x[i] / (p[1] * p[1]);
            jac[i * 4 + 2] = -c * w * x[i] / p[2];
            jac[i * 4 + 3] = c;
        }
    };
    return m;
}

void Show(const char* what, const FitResult& r) {
    std::printf("%-46s", what);
    if (!r.Ok()) {
        std::printf(" refused: %s\n", r.Message.c_str());
        return;
    }
    for (std::size_t k = 0; k < r.Values.size(); ++k)
        std::printf(" %s=%.6g", r.Names[k].c_str(), r.Values[k]);
    std::printf("  (%u iterations)\n", r.Iterations);
}

} // namespace

int main() {
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<double> x(Points), y(Points);
    Series series;
    if (!series.Allocate(Points)) return 1;
    series.SetCount(Points);
    for (unsigned i = 0; i < Points; ++i) {
        x[i] = 0.001 * i;
        y[i] = DampedSine(x[i], Truth) + noise(gen);
        series.X(i + 1) = Real(static_cast<long double>(x[i]));
        series.P(i + 1) = Real(static_cast<long double>(y[i]));
    }
    // Both fits start from the program's automatic initial values, without the offset.
    std::vector<double> start = InitialValues(ModelKind::DampedSine, x, y);
    start.pop_back();

    FitResult ours;
    const double oursMs = BestMs(5, [&] {
        std::vector<double> initial = InitialValues(ModelKind::DampedSine, x, y);
        initial.pop_back();
        ours = FitPoints(x, y, FourParameterModel(), initial);
    });
    std::size_t floorIterations = 0;
    std::vector<double> floor;
    const double floorMs = BestMs(5, [&] { floor = FloorFit(x, y, start, floorIterations); });

    FitResult named;
    FitRequest request;
    request.Kind = ModelKind::DampedSine;
    const double namedMs = BestMs(5, [&] { named = FitSeries(series, request); });

    FitResult typed;
    std::string message;
    const FitModel typedModel = FreeModel("a*exp(-X/tau)*sin(2*pi*X/T+phi)", message);
    const double typedMs = BestMs(2, [&] { typed = FitPoints(x, y, typedModel, start); });

    std::printf("Damped sine, %u points, true a=3 τ=4 T=0.5 φ=0.3, noise 0.01\n", Points);
    Show("program, 4 parameters, automatic start", ours);
    std::printf("%-46s a=%.6g τ=%.6g T=%.6g φ=%.6g  (%zu iterations)\n",
                "GSL directly on compiled C++ (floor)", floor[0], floor[1], floor[2], floor[3],
                floorIterations);
    Show("program, \"sinusoïde amortie\" on the series", named);
    Show("program, typed model (expression compiler)", typed);

    const std::string floorName = "plancher: the same fit, GSL directly on compiled C++";
    benchrun::PrintFigure("damped sine fit, 4 parameters, 10,921 points", oursMs, "ms", "< 50", floorName,
                          floorMs);
    benchrun::PrintFigure("\"sinusoïde amortie\" (5 parameters) on the window's series", namedMs, "ms",
                          "< 50");
    benchrun::PrintFigure("typed damped sine (expression compiler), 10,921 points", typedMs, "ms", "-",
                          floorName, floorMs);
    return ours.Ok() && named.Ok() ? 0 : 1;
}
