// The fitting engine on GSL's nonlinear least squares.

#include "processing/modelling_internal.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>

namespace processing {

namespace modelling_detail {

std::string JoinPointNumbers(const std::vector<std::size_t>& points) {
    std::string text;
    for (std::size_t k = 0; k < points.size() && k < 8; ++k) {
        if (k) text += ", ";
        text += std::to_string(points[k]);
    }
    if (points.size() > 8) text += "...";
    return text;
}

std::string Plural(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n > 1 ? "s" : "");
}

} // namespace modelling_detail

using namespace modelling_detail;

namespace {

// Residual given to the solver where a trial step leaves the model without a value:
// large enough to refuse the step, small enough that its square sums stay finite.
constexpr double NoValueResidual = 1e50;
constexpr unsigned MaxIterations = 500;

// --- the engine -------------------------------------------------------------------------

struct Problem {
    const std::vector<double>& x;
    const std::vector<double>& y;
    const FitModel& model;
    double noise;
    std::vector<double> params, values, jac;
    std::vector<std::size_t> failed;
    // Evaluations of the model over all points, and how many the fit may make: a fit
    // that does not settle ends in bounded time instead of freezing the window.
    std::size_t evaluations = 0, budget = 0;
};

std::vector<double> ToVector(const gsl_vector* v) {
    std::vector<double> out(v->size);
    for (std::size_t i = 0; i < v->size; ++i)
        out[i] = gsl_vector_get(v, i);
    return out;
}

// Model values at the parameters; false when some point has none.
bool Evaluate(Problem& pr, const std::vector<double>& params, std::vector<double>& out) {
    for (double p : params)
        if (!std::isfinite(p)) return false;
    out.assign(pr.x.size(), 0.0);
    ++pr.evaluations;
    if (!pr.model.Values(params, pr.x, out, nullptr)) return false;
    for (double v : out)
        if (!std::isfinite(v)) return false;
    return true;
}

int ResidualCallback(const gsl_vector* xv, void* data, gsl_vector* f) {
    auto& pr = *static_cast<Problem*>(data);
    if (pr.evaluations >= pr.budget) return GSL_EMAXITER; // the trial step is refused
    ++pr.evaluations;
    pr.params = ToVector(xv);
    for (double& p : pr.params)
        if (!std::isfinite(p)) p = 0;
    pr.values.assign(pr.x.size(), 0.0);
    pr.failed.clear();
    const bool whole = pr.model.Values(pr.params, pr.x, pr.values, &pr.failed);
    for (std::size_t i = 0; i < pr.x.size(); ++i) {
        const double r = pr.values[i] - pr.y[i];
        gsl_vector_set(f, i, std::isfinite(r) && std::fabs(r) < NoValueResidual ? r : NoValueResidual);
    }
    if (!whole)
        for (std::size_t i : pr.failed)
            if (i < pr.x.size()) gsl_vector_set(f, i, NoValueResidual);
    return GSL_SUCCESS;
}

// Central differences with step `relative` of each parameter; with `richardson`, the
// extrapolation of steps h and h/2 (error of order h⁴) for the final uncertainties.
bool NumericJacobian(Problem& pr, const std::vector<double>& params, double relative, bool richardson,
                     std::vector<double>& jac) {
    const std::size_t n = pr.x.size(), p = params.size();
    jac.assign(n * p, 0.0);
    std::vector<double> up, down, up2, down2;
    for (std::size_t j = 0; j < p; ++j) {
        const double h = relative * (params[j] != 0 ? std::fabs(params[j]) : 1.0);
        auto shifted = [&](double d, std::vector<double>& out) {
            std::vector<double> q = params;
            q[j] += d;
            const double step = q[j] - params[j];
            return Evaluate(pr, q, out) ? step : 0.0;
        };
        const double hu = shifted(h, up), hd = shifted(-h, down);
        if (hu == 0 || hd == 0) return false;
        if (!richardson) {
            for (std::size_t i = 0; i < n; ++i)
                jac[i * p + j] = (up[i] - down[i]) / (hu - hd);
            continue;
        }
        const double hu2 = shifted(h / 2, up2), hd2 = shifted(-h / 2, down2);
        if (hu2 == 0 || hd2 == 0) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const double d1 = (up[i] - down[i]) / (hu - hd);
            const double d2 = (up2[i] - down2[i]) / (hu2 - hd2);
            jac[i * p + j] = (4.0 * d2 - d1) / 3.0;
        }
    }
    return true;
}

int JacobianCallback(const gsl_vector* xv, void* data, gsl_matrix* J) {
    auto& pr = *static_cast<Problem*>(data);
    const std::vector<double> params = ToVector(xv);
    const std::size_t n = pr.x.size(), p = params.size();
    bool ok = true;
    if (pr.model.Jacobian) {
        pr.jac.assign(n * p, 0.0);
        pr.model.Jacobian(params, pr.x, pr.jac);
    } else {
        ok = NumericJacobian(pr, params, std::cbrt(pr.noise), false, pr.jac);
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j) {
            const double v = ok ? pr.jac[i * p + j] : 0.0;
            gsl_matrix_set(J, i, j, std::isfinite(v) ? v : 0.0);
        }
    return GSL_SUCCESS;
}

struct Attempt {
    bool converged = false;
    double cost = std::numeric_limits<double>::infinity();
    unsigned iterations = 0;
    std::vector<double> params;
};

// Whether a full Gauss-Newton step from here would change nothing that matters: it
// removes a negligible part of the cost, or it moves no parameter beyond its last digits.
bool GaussNewtonStepNegligible(const gsl_matrix* J, const gsl_vector* f, const gsl_vector* x, double cost) {
    const std::size_t n = J->size1, p = J->size2;
    gsl_matrix* U = gsl_matrix_alloc(n, p);
    gsl_matrix* V = gsl_matrix_alloc(p, p);
    gsl_vector* s = gsl_vector_alloc(p);
    gsl_vector* work = gsl_vector_alloc(p);
    gsl_matrix_memcpy(U, J);
    bool negligible = false;
    if (gsl_linalg_SV_decomp(U, V, s, work) == GSL_SUCCESS) {
        double reduction = 0;
        std::vector<double> step(p, 0.0);
        for (std::size_t k = 0; k < p; ++k) {
            const double sk = gsl_vector_get(s, k);
            if (!(sk > 1e-12 * gsl_vector_get(s, 0))) continue;
            gsl_vector_const_view u = gsl_matrix_const_column(U, k);
            double d = 0;
            gsl_blas_ddot(&u.vector, f, &d);
            reduction += d * d;
            for (std::size_t j = 0; j < p; ++j)
                step[j] -= gsl_matrix_get(V, j, k) * d / sk;
        }
        double largest = 0;
        for (std::size_t j = 0; j < p; ++j)
            largest = std::max(largest, std::fabs(gsl_vector_get(x, j)));
        bool small = true;
        for (std::size_t j = 0; j < p; ++j)
            small = small && std::fabs(step[j]) <= 1e-8 * (std::fabs(gsl_vector_get(x, j)) + 1e-8 * largest);
        negligible = reduction <= 1e-8 * cost || small;
    }
    gsl_vector_free(work);
    gsl_vector_free(s);
    gsl_matrix_free(V);
    gsl_matrix_free(U);
    return negligible;
}

Attempt RunSolver(Problem& pr, const std::vector<double>& initial, const gsl_multifit_nlinear_trs* trs,
                  const gsl_multifit_nlinear_scale* scale) {
    const std::size_t n = pr.x.size(), p = initial.size();
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = trs;
    parameters.scale = scale;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = ResidualCallback;
    fdf.df = JacobianCallback;
    fdf.fvv = nullptr; // second directional derivative by finite differences
    fdf.n = n;
    fdf.p = p;
    fdf.params = &pr;
    Attempt out;
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p);
    if (!w) return out;
    gsl_vector* x0 = gsl_vector_alloc(p);
    for (std::size_t j = 0; j < p; ++j)
        gsl_vector_set(x0, j, initial[j]);
    int info = 0;
    int status = gsl_multifit_nlinear_init(x0, &fdf, w);
    const double tolerance = pr.noise < 1e-13 ? 1e-12 : 1e-10;
    if (status == GSL_SUCCESS)
        status =
            gsl_multifit_nlinear_driver(MaxIterations, tolerance, tolerance, 0.0, nullptr, nullptr, &info, w);
    out.params = ToVector(gsl_multifit_nlinear_position(w));
    out.iterations = static_cast<unsigned>(gsl_multifit_nlinear_niter(w));
    const gsl_vector* f = gsl_multifit_nlinear_residual(w);
    double cost = 0;
    gsl_blas_ddot(f, f, &cost);
    out.cost = cost;
    // No progress at the minimum itself (a perfect fit, or the arithmetic's own noise)
    // is convergence: the Gauss-Newton step would then remove nothing of the cost.
    bool settled = status == GSL_SUCCESS;
    if (!settled && std::isfinite(cost))
        settled = cost == 0 || GaussNewtonStepNegligible(gsl_multifit_nlinear_jac(w), f,
                                                         gsl_multifit_nlinear_position(w), cost);
    out.converged = settled && std::isfinite(cost) && cost < NoValueResidual;
    gsl_vector_free(x0);
    gsl_multifit_nlinear_free(w);
    return out;
}

} // namespace

FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitLimits& limits) {
    FitResult r;
    r.Names = model.Names;
    r.Points = x.size();
    const std::size_t n = x.size(), p = initial.size();
    if (n <= p || p == 0) {
        r.Status = FitStatus::NotEnoughPoints;
        r.Message = "Pas assez de données ! (" + Plural(n, "point") + " pour " + Plural(p, "paramètre") + ")";
        return r;
    }
    if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); })) {
        r.Status = FitStatus::EqualAbscissae;
        r.Message = "Toutes les abscisses sont égales : pas de modèle possible";
        return r;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            r.Status = FitStatus::BadData;
            r.Message = "Mesure hors des nombres au point " + std::to_string(i + 1);
            return r;
        }
    }
    const double noise = model.Noise;
    Problem pr{x,  y,  model, noise, {},
               {}, {}, {},    0,     std::max<std::size_t>(200, limits.PointEvaluations / n)};
    {
        std::vector<double> values(n);
        std::vector<std::size_t> failed;
        bool finite = std::all_of(initial.begin(), initial.end(), [](double v) { return std::isfinite(v); });
        if (finite && !model.Values(initial, x, values, &failed) && failed.empty()) failed.push_back(0);
        if (finite)
            for (std::size_t i = 0; i < n; ++i)
                if (!std::isfinite(values[i]) && std::find(failed.begin(), failed.end(), i) == failed.end())
                    failed.push_back(i);
        if (!finite || !failed.empty()) {
            std::sort(failed.begin(), failed.end());
            for (std::size_t i : failed)
                r.FailedPoints.push_back(i + 1);
            r.Status = FitStatus::EvaluationFailed;
            r.Message = finite ? "Le modèle n'a pas de valeur en " + Plural(failed.size(), "point") +
                                     " (n° " + JoinPointNumbers(r.FailedPoints) + ") : ajustement refusé"
                               : "Valeurs initiales hors des nombres : ajustement refusé";
            if (!finite) r.FailedPoints.clear();
            return r;
        }
    }

    gsl_error_handler_t* previous = gsl_set_error_handler_off();
    struct Variant {
        const gsl_multifit_nlinear_trs* trs;
        const gsl_multifit_nlinear_scale* scale;
    };
    const std::array<Variant, 4> variants{{
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_more},
        {gsl_multifit_nlinear_trs_lm, gsl_multifit_nlinear_scale_more},
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_levenberg},
        {gsl_multifit_nlinear_trs_dogleg, gsl_multifit_nlinear_scale_more},
    }};
    // Geodesic acceleration first; the plainer variants only when it does not settle.
    Attempt best;
    unsigned iterations = 0;
    for (const Variant& v : variants) {
        const Attempt a = RunSolver(pr, initial, v.trs, v.scale);
        iterations += a.iterations;
        if (a.converged && (!best.converged || a.cost < best.cost)) best = a;
        if (best.converged || pr.evaluations >= pr.budget) break;
    }
    r.Iterations = best.converged ? best.iterations : iterations;
    if (!best.converged) {
        gsl_set_error_handler(previous);
        r.Status = FitStatus::NotConverged;
        r.Message =
            "L'ajustement ne converge pas (" + Plural(iterations, "itération") + ") : rien n'est changé";
        return r;
    }

    // Uncertainties from a fresh Jacobian at the solution.
    std::vector<double> jac;
    bool haveJac = true;
    if (model.Jacobian) {
        jac.assign(n * p, 0.0);
        model.Jacobian(best.params, x, jac);
    } else {
        haveJac = NumericJacobian(pr, best.params, std::pow(noise, 0.2), true, jac);
    }
    std::vector<double> values;
    const bool whole = Evaluate(pr, best.params, values);
    gsl_matrix* J = gsl_matrix_alloc(n, p);
    gsl_matrix* covar = gsl_matrix_alloc(p, p);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j)
            gsl_matrix_set(J, i, j, haveJac ? jac[i * p + j] : 0.0);
    // Singular when a column is (numerically) a combination of the others.
    double rcond = 0;
    {
        gsl_matrix* copy = gsl_matrix_alloc(n, p);
        gsl_matrix_memcpy(copy, J);
        gsl_vector* s = gsl_vector_alloc(p);
        gsl_matrix* V = gsl_matrix_alloc(p, p);
        gsl_vector* work = gsl_vector_alloc(p);
        // Columns scaled to unit norm, so that the units of the parameters do not count.
        for (std::size_t j = 0; j < p; ++j) {
            gsl_vector_view col = gsl_matrix_column(copy, j);
            const double norm = gsl_blas_dnrm2(&col.vector);
            if (norm > 0) gsl_vector_scale(&col.vector, 1.0 / norm);
        }
        if (gsl_linalg_SV_decomp(copy, V, s, work) == GSL_SUCCESS && gsl_vector_get(s, 0) > 0)
            rcond = gsl_vector_get(s, p - 1) / gsl_vector_get(s, 0);
        gsl_vector_free(work);
        gsl_matrix_free(V);
        gsl_vector_free(s);
        gsl_matrix_free(copy);
    }
    const bool covarOk = haveJac && rcond > 1e-12 && gsl_multifit_nlinear_covar(J, 0.0, covar) == GSL_SUCCESS;
    gsl_set_error_handler(previous);

    double ss = 0, mean = Mean(y), tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ss += (values[i] - y[i]) * (values[i] - y[i]);
        tot += (y[i] - mean) * (y[i] - mean);
    }
    r.ResidualSumOfSquares = ss;
    r.ResidualSd = std::sqrt(ss / static_cast<double>(n - p));
    r.RSquared = tot > 0 ? 1.0 - ss / tot : (ss == 0 ? 1.0 : 0.0);
    r.Values = best.params;
    r.Uncertainties.assign(p, 0.0);
    bool finite = whole && covarOk && std::isfinite(r.ResidualSd) && std::isfinite(r.RSquared);
    for (std::size_t j = 0; finite && j < p; ++j) {
        const double c = gsl_matrix_get(covar, j, j);
        r.Uncertainties[j] = std::sqrt(std::max(c, 0.0) * ss / static_cast<double>(n - p));
        finite = std::isfinite(r.Uncertainties[j]) && std::isfinite(r.Values[j]) && c >= 0;
    }
    gsl_matrix_free(covar);
    gsl_matrix_free(J);
    if (!finite) {
        r.Values.clear();
        r.Uncertainties.clear();
        r.ResidualSd = r.RSquared = r.ResidualSumOfSquares = 0;
        r.Status = FitStatus::Singular;
        r.Message =
            "Ajustement impossible : les mesures ne déterminent pas tous les paramètres (système singulier)";
        return r;
    }
    r.Status = FitStatus::Done;
    return r;
}

} // namespace processing
