// The fitting engine on GSL's nonlinear least squares.

#include "processing/modelling_internal.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_cdf.h>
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

// The solver sees the free parameters only, each through its change of variable: a
// parameter between two bounds is lo + (hi - lo)/(1 + e^-q), above one bound lo + e^q,
// below one hi - e^-q. The model sees every parameter.
struct Mapping {
    std::vector<double> start;               // every parameter; the fixed ones stay here
    std::vector<std::size_t> free;           // indices of the free parameters
    std::vector<ParameterConstraint> bounds; // per free parameter

    static bool Bounded(const ParameterConstraint& c) {
        return std::isfinite(c.Low) || std::isfinite(c.High);
    }

    // The parameter of solver value q, and its derivative by q.
    static double Forward(const ParameterConstraint& c, double q, double& dp) {
        const bool lo = std::isfinite(c.Low), hi = std::isfinite(c.High);
        if (lo && hi) {
            const double s = 1 / (1 + std::exp(-q));
            dp = (c.High - c.Low) * s * (1 - s);
            return c.Low + (c.High - c.Low) * s;
        }
        if (lo) {
            dp = std::exp(q);
            return c.Low + dp;
        }
        if (hi) {
            dp = std::exp(-q);
            return c.High - dp;
        }
        dp = 1;
        return q;
    }
    // The solver value of a parameter, moved strictly inside its bounds.
    static double Inverse(const ParameterConstraint& c, double p) {
        const bool lo = std::isfinite(c.Low), hi = std::isfinite(c.High);
        if (lo && hi) {
            const double width = c.High - c.Low;
            double s = (p - c.Low) / width;
            if (!(s > 1e-6 && s < 1 - 1e-6)) s = std::clamp(std::isfinite(s) ? s : 0.5, 1e-3, 1 - 1e-3);
            return std::log(s / (1 - s));
        }
        if (lo) return std::log(p > c.Low ? p - c.Low : std::max(std::fabs(c.Low), 1.0) * 1e-3);
        if (hi) return -std::log(p < c.High ? c.High - p : std::max(std::fabs(c.High), 1.0) * 1e-3);
        return p;
    }

    std::vector<double> Params(const gsl_vector* q, std::vector<double>* dp = nullptr) const {
        std::vector<double> p = start;
        if (dp) dp->assign(free.size(), 1.0);
        for (std::size_t j = 0; j < free.size(); ++j) {
            double d = 1;
            double v = Forward(bounds[j], gsl_vector_get(q, j), d);
            if (!std::isfinite(v)) v = 0;
            p[free[j]] = v;
            if (dp) (*dp)[j] = d;
        }
        return p;
    }
};

// The buffers of thousands of points a fit works in, kept from one fit to the next on
// the same thread: a refit, a model adjusted by hand or a class's files in ondivar-lot
// reuse their pages instead of having fresh ones mapped and zeroed for each fit. The
// solver's workspace is kept too, for the first method tried and the last size.
class KeptBuffers {
  public:
    std::vector<double> weight, values, jac, trial;
    std::vector<std::size_t> failed;

    KeptBuffers() = default;
    KeptBuffers(const KeptBuffers&) = delete;
    KeptBuffers& operator=(const KeptBuffers&) = delete;
    ~KeptBuffers() {
        if (m_workspace) gsl_multifit_nlinear_free(m_workspace);
    }

    // A workspace for this method and size; `kept` says whether it stays here (else
    // the caller frees it).
    gsl_multifit_nlinear_workspace* Workspace(const gsl_multifit_nlinear_parameters& parameters,
                                              std::size_t n, std::size_t p, bool keep, bool& kept) {
        kept = false;
        if (!keep) return gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p);
        if (!m_workspace || m_n != n || m_p != p || m_trs != parameters.trs || m_scale != parameters.scale ||
            m_solver != parameters.solver) {
            if (m_workspace) gsl_multifit_nlinear_free(m_workspace);
            m_workspace = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p);
            m_n = n;
            m_p = p;
            m_trs = parameters.trs;
            m_scale = parameters.scale;
            m_solver = parameters.solver;
        }
        kept = m_workspace != nullptr;
        return m_workspace;
    }

  private:
    gsl_multifit_nlinear_workspace* m_workspace = nullptr;
    std::size_t m_n = 0, m_p = 0;
    const gsl_multifit_nlinear_trs* m_trs = nullptr;
    const gsl_multifit_nlinear_scale* m_scale = nullptr;
    const gsl_multifit_nlinear_solver* m_solver = nullptr;
};

// The thread's kept buffers while no other fit of the thread has them (a model that
// itself fits gets buffers of its own).
class Buffers {
  public:
    Buffers() : m_buffers(Kept().second ? m_own : Kept().first) {
        if (&m_buffers != &m_own) Kept().second = true;
    }
    ~Buffers() {
        if (&m_buffers != &m_own) Kept().second = false;
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    KeptBuffers* operator->() { return &m_buffers; }
    bool Shared() const { return &m_buffers != &m_own; }

  private:
    static std::pair<KeptBuffers, bool>& Kept() {
        thread_local std::pair<KeptBuffers, bool> kept;
        return kept;
    }
    KeptBuffers m_own;
    KeptBuffers& m_buffers;
};

struct Problem {
    const std::vector<double>& x;
    const std::vector<double>& y;
    const std::vector<double>& weight; // 1/u per point, or 1
    const FitModel& model;
    Mapping map;
    double noise;
    std::vector<double>& values;
    std::vector<double>& jac;
    std::vector<std::size_t>& failed;
    Buffers& buffers;
    // Evaluations of the model over all points, and how many the fit may make: a fit
    // that does not settle ends in bounded time instead of freezing the window.
    std::size_t evaluations = 0, budget = 0;
    // The parameters `values` (and `failed`) and `jac` were last computed at, empty when
    // they hold nothing yet: the solver asks the residuals where the check of the start
    // has just computed them, and the end of the fit asks values and derivatives where
    // the solver has just computed them.
    std::vector<double> valuesAt, jacAt;
    bool valuesWhole = false;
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

// The model's values at the parameters in `pr.values`, the points without one in
// `pr.failed`; whether every point has a value. Not computed again where they are.
bool ValuesAt(Problem& pr, const std::vector<double>& params) {
    if (params == pr.valuesAt && !pr.valuesAt.empty()) return pr.valuesWhole;
    ++pr.evaluations;
    pr.values.resize(pr.x.size());
    pr.failed.clear();
    bool whole = pr.model.Values(params, pr.x, pr.values, &pr.failed);
    for (double v : pr.values)
        whole = whole && std::isfinite(v);
    pr.valuesAt = params;
    pr.valuesWhole = whole;
    return whole;
}

int ResidualCallback(const gsl_vector* q, void* data, gsl_vector* f) {
    auto& pr = *static_cast<Problem*>(data);
    const std::vector<double> params = pr.map.Params(q);
    if (pr.evaluations >= pr.budget && params != pr.valuesAt)
        return GSL_EMAXITER; // the trial step is refused
    const bool whole = ValuesAt(pr, params);
    const double* value = pr.values.data();
    const double* y = pr.y.data();
    const double* weight = pr.weight.data();
    double* out = f->data;
    const std::size_t stride = f->stride;
    for (std::size_t i = 0; i < pr.x.size(); ++i) {
        const double r = (value[i] - y[i]) * weight[i];
        out[i * stride] = std::isfinite(r) && std::fabs(r) < NoValueResidual ? r : NoValueResidual;
    }
    if (!whole)
        for (std::size_t i : pr.failed)
            if (i < pr.x.size()) gsl_vector_set(f, i, NoValueResidual);
    return GSL_SUCCESS;
}

// Derivatives of the model values by the free parameters (n x free, row-major), from the
// model's own derivatives or, without them, central differences with step `relative`
// of each parameter; with `richardson`, the extrapolation of steps h and h/2 (error of
// order h⁴) for the final uncertainties.
bool FreeJacobian(Problem& pr, const std::vector<double>& params, double relative, bool richardson,
                  std::vector<double>& jac) {
    const std::size_t n = pr.x.size(), p = params.size(), m = pr.map.free.size();
    jac.assign(n * m, 0.0);
    if (pr.model.Jacobian) {
        if (m == p) {
            pr.model.Jacobian(params, pr.x, jac);
            return true;
        }
        std::vector<double> whole(n * p, 0.0);
        pr.model.Jacobian(params, pr.x, whole);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < m; ++j)
                jac[i * m + j] = whole[i * p + pr.map.free[j]];
        return true;
    }
    std::vector<double> up, down, up2, down2;
    for (std::size_t j = 0; j < m; ++j) {
        const std::size_t at = pr.map.free[j];
        const double h = relative * (params[at] != 0 ? std::fabs(params[at]) : 1.0);
        auto shifted = [&](double d, std::vector<double>& out) {
            std::vector<double> q = params;
            q[at] += d;
            const double step = q[at] - params[at];
            return Evaluate(pr, q, out) ? step : 0.0;
        };
        const double hu = shifted(h, up), hd = shifted(-h, down);
        if (hu == 0 || hd == 0) return false;
        if (!richardson) {
            for (std::size_t i = 0; i < n; ++i)
                jac[i * m + j] = (up[i] - down[i]) / (hu - hd);
            continue;
        }
        const double hu2 = shifted(h / 2, up2), hd2 = shifted(-h / 2, down2);
        if (hu2 == 0 || hd2 == 0) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const double d1 = (up[i] - down[i]) / (hu - hd);
            const double d2 = (up2[i] - down2[i]) / (hu2 - hd2);
            jac[i * m + j] = (4.0 * d2 - d1) / 3.0;
        }
    }
    return true;
}

int JacobianCallback(const gsl_vector* q, void* data, gsl_matrix* J) {
    auto& pr = *static_cast<Problem*>(data);
    std::vector<double> dp;
    const std::vector<double> params = pr.map.Params(q, &dp);
    const std::size_t n = pr.x.size(), m = pr.map.free.size();
    // The model's own derivatives count in the work; differences count as evaluations.
    if (pr.model.Jacobian) pr.evaluations += static_cast<std::size_t>(std::ceil(pr.model.JacobianCost));
    const bool ok = FreeJacobian(pr, params, std::cbrt(pr.noise), false, pr.jac);
    // The model's own derivatives do not depend on a step: they serve the end of the fit.
    if (ok && pr.model.Jacobian)
        pr.jacAt = params;
    else
        pr.jacAt.clear();
    for (std::size_t i = 0; i < n; ++i) {
        double* row = J->data + i * J->tda;
        for (std::size_t j = 0; j < m; ++j) {
            const double v = ok ? pr.jac[i * m + j] * pr.weight[i] * dp[j] : 0.0;
            row[j] = std::isfinite(v) ? v : 0.0;
        }
    }
    return GSL_SUCCESS;
}

// The singular values of a tall n x p matrix: its QR first (gsl_linalg_SV_decomp_mod),
// far quicker than the plain decomposition when n is thousands of points.
int DecomposeTall(gsl_matrix* U, gsl_matrix* V, gsl_vector* s, gsl_vector* work) {
    const std::size_t p = U->size2;
    if (U->size1 < 2 * p) return gsl_linalg_SV_decomp(U, V, s, work);
    gsl_matrix* X = gsl_matrix_alloc(p, p);
    const int status = gsl_linalg_SV_decomp_mod(U, X, V, s, work);
    gsl_matrix_free(X);
    return status;
}

struct Attempt {
    bool converged = false;
    double cost = std::numeric_limits<double>::infinity();
    unsigned iterations = 0;
    std::vector<double> q; // the solver's values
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
    if (DecomposeTall(U, V, s, work) == GSL_SUCCESS) {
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

// The full Gauss-Newton step from here, d = (JᵀJ)⁻¹g with g = Jᵀf (the new position is
// x - d), and the part of the cost it would remove, gᵀd, relative to the cost; infinite
// when JᵀJ does not factor. `step` is left empty when JᵀJ, its columns scaled to unit
// length, has a condition above 1E6: its factor then loses too many digits for the
// step to be taken as it is.
double GaussNewtonStep(const gsl_matrix* J, const gsl_vector* f, std::vector<double>& step) {
    const std::size_t p = J->size2;
    double cost = 0;
    gsl_blas_ddot(f, f, &cost);
    gsl_vector* g = gsl_vector_alloc(p);
    gsl_vector* d = gsl_vector_alloc(p);
    gsl_matrix* H = gsl_matrix_alloc(p, p);
    gsl_blas_dgemv(CblasTrans, 1.0, J, f, 0.0, g);
    gsl_blas_dsyrk(CblasLower, CblasTrans, 1.0, J, 0.0, H);
    double part = std::numeric_limits<double>::infinity();
    if (gsl_linalg_cholesky_decomp1(H) == GSL_SUCCESS && gsl_linalg_cholesky_solve(H, g, d) == GSL_SUCCESS) {
        double reduction = 0;
        gsl_blas_ddot(g, d, &reduction);
        if (std::isfinite(reduction)) part = cost > 0 ? reduction / cost : (reduction > 0 ? part : 0.0);
        // L's diagonal over the square roots of JᵀJ's (kept by the factorisation in
        // the upper triangle) is that of the factor of the scaled JᵀJ; the square of
        // its spread bounds the condition from below.
        double low = std::numeric_limits<double>::infinity(), high = 0;
        for (std::size_t j = 0; j < p; ++j) {
            const double l = gsl_matrix_get(H, j, j);
            double column = 0;
            gsl_vector_const_view c = gsl_matrix_const_column(J, j);
            gsl_blas_ddot(&c.vector, &c.vector, &column);
            const double scaled = column > 0 ? l / std::sqrt(column) : 0.0;
            low = std::min(low, scaled);
            high = std::max(high, scaled);
        }
        if (low > 0 && high * high < 1e6 * low * low) step = ToVector(d);
    }
    gsl_matrix_free(H);
    gsl_vector_free(d);
    gsl_vector_free(g);
    return part;
}

Attempt RunSolver(Problem& pr, const std::vector<double>& initial, const gsl_multifit_nlinear_trs* trs,
                  const gsl_multifit_nlinear_scale* scale, const gsl_multifit_nlinear_solver* solver,
                  bool keepWorkspace) {
    const std::size_t n = pr.x.size(), p = initial.size();
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = trs;
    parameters.scale = scale;
    parameters.solver = solver;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = ResidualCallback;
    fdf.df = JacobianCallback;
    fdf.fvv = nullptr; // second directional derivative by finite differences
    fdf.n = n;
    fdf.p = p;
    fdf.params = &pr;
    Attempt out;
    bool kept = false;
    gsl_multifit_nlinear_workspace* w = pr.buffers->Workspace(parameters, n, p, keepWorkspace, kept);
    if (!w) return out;
    auto release = [&] {
        if (!kept) gsl_multifit_nlinear_free(w);
    };
    std::vector<double> start = initial;
    gsl_vector_view x0 = gsl_vector_view_array(start.data(), p);
    int status = gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
    const double tolerance = 1e-10;
    unsigned iterations = 0;
    double cost = 0;
    gsl_blas_ddot(gsl_multifit_nlinear_residual(w), gsl_multifit_nlinear_residual(w), &cost);
    // Close to the minimum (the step would remove less than 1E-8 of the cost) the
    // Gauss-Newton step itself is the solver's next one, to the rounding of its small
    // damping: taken here it costs one evaluation instead of an iteration. Kept only
    // when it lowers the cost as foretold (the cost is quadratic there). Below 1E-14 the
    // cost cannot tell the step from none, but the step still lands on the minimum of
    // the well-conditioned quadratic (a model linear in its parameters gets its exact
    // least squares): it is kept when the cost stays within its rounding. Once the
    // solver has settled to its tolerance the step is tried whatever it foretells (a
    // perfect fit is settled with all its small cost still to remove). `part` gets the
    // part of the cost the step foretold.
    auto tookGaussNewton = [&](bool settled, double& part) {
        std::vector<double> step;
        part = GaussNewtonStep(gsl_multifit_nlinear_jac(w), gsl_multifit_nlinear_residual(w), step);
        if (!(settled || part <= 1e-8) || step.size() != p || pr.evaluations >= pr.budget) return false;
        std::vector<double> q = ToVector(gsl_multifit_nlinear_position(w));
        for (std::size_t j = 0; j < p; ++j)
            q[j] -= step[j];
        gsl_vector_view qv = gsl_vector_view_array(q.data(), p);
        std::vector<double>& trial = pr.buffers->trial;
        trial.resize(n);
        gsl_vector_view fq = gsl_vector_view_array(trial.data(), n);
        double after = std::numeric_limits<double>::infinity();
        if (ResidualCallback(&qv.vector, &pr, &fq.vector) == GSL_SUCCESS)
            gsl_blas_ddot(&fq.vector, &fq.vector, &after);
        const double foretold = part * cost, removed = cost - after;
        const bool better = part <= 1e-14 ? after <= cost * (1 + 1e-14)
                                          : after <= cost && std::fabs(removed - foretold) <= 0.5 * foretold;
        if (!std::isfinite(after) || !better) return false;
        out.q = q;
        out.iterations = iterations;
        out.cost = after;
        out.converged = after < NoValueResidual;
        return true;
    };
    while (status == GSL_SUCCESS) {
        if (iterations == MaxIterations) {
            status = GSL_EMAXITER;
            break;
        }
        status = gsl_multifit_nlinear_iterate(w);
        ++iterations;
        if (status != GSL_SUCCESS) break;
        const double before = cost;
        gsl_blas_ddot(gsl_multifit_nlinear_residual(w), gsl_multifit_nlinear_residual(w), &cost);
        double part = 0;
        int info = 0;
        if (gsl_multifit_nlinear_test(tolerance, tolerance, 0.0, &info, w) == GSL_SUCCESS) {
            // Settled to the solver's tolerance: one last step to the minimum itself.
            if (tookGaussNewton(true, part)) {
                release();
                return out;
            }
            break;
        }
        // At the minimum a step that removes less than the rounding of the cost cannot
        // be told from none: the solver would try ever smaller ones, each an evaluation.
        // Asked once the last step removed little. A step that removes less than 1E-14
        // of the cost, about the rounding of its sum over thousands of points, leaves the
        // parameters within a hundred-thousandth of their uncertainty of the minimum.
        if (before - cost > 1e-6 * before) continue;
        if (tookGaussNewton(false, part)) {
            release();
            return out;
        }
        if (part <= 1e-14) break;
    }
    out.q = ToVector(gsl_multifit_nlinear_position(w));
    out.iterations = iterations;
    const gsl_vector* f = gsl_multifit_nlinear_residual(w);
    gsl_blas_ddot(f, f, &cost);
    out.cost = cost;
    // No progress at the minimum itself (a perfect fit, or the arithmetic's own noise)
    // is convergence: the Gauss-Newton step would then remove nothing of the cost.
    bool settled = status == GSL_SUCCESS;
    if (!settled && std::isfinite(cost))
        settled = cost == 0 || GaussNewtonStepNegligible(gsl_multifit_nlinear_jac(w), f,
                                                         gsl_multifit_nlinear_position(w), cost);
    out.converged = settled && std::isfinite(cost) && cost < NoValueResidual;
    release();
    return out;
}

// What the Jacobian at the solution says: the covariance of the free parameters
// ((JᵀJ)⁻¹ of the weighted Jacobian), or the free parameter the data do not determine.
struct Determination {
    bool ok = false;
    std::size_t undetermined = 0; // index among the free parameters when !ok
    std::vector<double> covariance;
};

// Beyond this ratio of the largest to the smallest singular value of the Jacobian (its
// columns scaled to unit length, so that the parameters' units do not count), the data
// cannot tell the parameters apart: a double's 16 digits leave fewer than 4 for them.
constexpr double MaxCondition = 1e12;

Determination Determine(const std::vector<double>& jac, const std::vector<double>& weight, std::size_t n,
                        std::size_t m) {
    Determination d;
    // The weighted columns' lengths, and their products for JᵀJ, in one pass.
    std::vector<double> norm(m, 0.0), gram(m * m, 0.0);
    std::vector<double> row(m);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double v = jac[i * m + j] * weight[i];
            row[j] = std::isfinite(v) ? v : 0.0;
            if (!std::isfinite(v)) norm[j] = std::numeric_limits<double>::infinity();
        }
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b <= a; ++b)
                gram[a * m + b] += row[a] * row[b];
    }
    for (std::size_t j = 0; j < m; ++j) {
        norm[j] = std::isinf(norm[j]) ? norm[j] : std::sqrt(gram[j * m + j]);
        if (!(norm[j] > 0) || !std::isfinite(norm[j])) {
            d.undetermined = j;
            return d;
        }
    }
    // Its singular values, with the columns scaled to unit length, are those of R in
    // J = QR. R comes first from the Cholesky factor of JᵀJ; that squares the
    // condition, so when it is above 1E4 R comes instead from Gram-Schmidt with a second
    // pass (which keeps Q orthogonal to the last digits), a few passes more over the
    // points. The small R goes to the singular value decomposition.
    gsl_matrix* U = gsl_matrix_calloc(m, m);
    gsl_matrix* V = gsl_matrix_alloc(m, m);
    gsl_vector* s = gsl_vector_alloc(m);
    gsl_vector* work = gsl_vector_alloc(m);
    bool gramOk = false;
    {
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b <= a; ++b) {
                const double scaled = gram[a * m + b] / (norm[a] * norm[b]);
                gsl_matrix_set(U, a, b, scaled);
                gsl_matrix_set(U, b, a, scaled);
            }
        gsl_error_handler_t* previous = gsl_set_error_handler_off();
        if (gsl_linalg_cholesky_decomp1(U) == GSL_SUCCESS) {
            // R = Lᵀ from the lower triangle, which holds L; below the diagonal, zero.
            for (std::size_t a = 0; a < m; ++a)
                for (std::size_t b = 0; b < a; ++b) {
                    gsl_matrix_set(U, b, a, gsl_matrix_get(U, a, b));
                    gsl_matrix_set(U, a, b, 0.0);
                }
            gsl_matrix* R = gsl_matrix_alloc(m, m);
            gsl_matrix_memcpy(R, U);
            if (gsl_linalg_SV_decomp(R, V, s, work) == GSL_SUCCESS &&
                gsl_vector_get(s, m - 1) * 1e4 > gsl_vector_get(s, 0))
                gramOk = true;
            gsl_matrix_free(R);
        }
        gsl_set_error_handler(previous);
    }
    std::vector<double> q;
    if (!gramOk) {
        q.resize(n * m);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < m; ++j) {
                const double v = jac[i * m + j] * weight[i];
                q[j * n + i] = std::isfinite(v) ? v / norm[j] : 0.0;
            }
    }
    if (!gramOk) {
        gsl_matrix_set_zero(U);
        for (std::size_t j = 0; j < m; ++j) {
            double* aj = q.data() + j * n;
            for (int pass = 0; pass < 2; ++pass)
                for (std::size_t k = 0; k < j; ++k) {
                    const double* qk = q.data() + k * n;
                    double r = 0;
                    for (std::size_t i = 0; i < n; ++i)
                        r += qk[i] * aj[i];
                    for (std::size_t i = 0; i < n; ++i)
                        aj[i] -= r * qk[i];
                    gsl_matrix_set(U, k, j, gsl_matrix_get(U, k, j) + r);
                }
            double r = 0;
            for (std::size_t i = 0; i < n; ++i)
                r += aj[i] * aj[i];
            r = std::sqrt(r);
            gsl_matrix_set(U, j, j, r);
            for (std::size_t i = 0; i < n; ++i)
                aj[i] = r > 0 ? aj[i] / r : 0.0;
        }
    }
    const bool decomposed = gramOk || gsl_linalg_SV_decomp(U, V, s, work) == GSL_SUCCESS;
    const double largest = gsl_vector_get(s, 0), smallest = gsl_vector_get(s, m - 1);
    if (!decomposed || !(smallest * MaxCondition > largest)) {
        // The parameter that weighs most in the direction the data do not see.
        std::size_t worst = 0;
        for (std::size_t j = 1; j < m; ++j)
            if (std::fabs(gsl_matrix_get(V, j, m - 1)) > std::fabs(gsl_matrix_get(V, worst, m - 1)))
                worst = j;
        d.undetermined = worst;
    } else {
        // C = D⁻¹ V Σ⁻² Vᵀ D⁻¹ with D the column norms.
        d.covariance.assign(m * m, 0.0);
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b < m; ++b) {
                double c = 0;
                for (std::size_t k = 0; k < m; ++k) {
                    const double sk = gsl_vector_get(s, k);
                    c += gsl_matrix_get(V, a, k) * gsl_matrix_get(V, b, k) / (sk * sk);
                }
                d.covariance[a * m + b] = c / (norm[a] * norm[b]);
            }
        d.ok = true;
    }
    gsl_vector_free(work);
    gsl_vector_free(s);
    gsl_matrix_free(V);
    gsl_matrix_free(U);
    return d;
}

FitResult Refused(FitResult r, FitStatus status, std::string message) {
    r.Values.clear();
    r.Uncertainties.clear();
    r.Covariance.clear();
    r.ResidualSd = r.RSquared = r.ResidualSumOfSquares = r.ChiSquare = 0;
    r.Status = status;
    r.Message = std::move(message);
    return r;
}

} // namespace

FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitLimits& limits) {
    FitOptions options;
    options.Limits = limits;
    return FitPoints(x, y, model, initial, options);
}

FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitOptions& options) {
    FitResult r;
    r.Names = model.Names;
    r.Points = x.size();
    const std::size_t n = x.size(), p = initial.size();
    Mapping map;
    map.start = initial;
    r.Fixed.assign(p, false);
    for (std::size_t j = 0; j < p; ++j) {
        const ParameterConstraint c =
            j < options.Parameters.size() ? options.Parameters[j] : ParameterConstraint{};
        if (c.Fixed) {
            r.Fixed[j] = true;
            continue;
        }
        if (!(c.Low < c.High)) {
            r.Status = FitStatus::BadInitialValues;
            r.Message = "Bornes de " + (j < model.Names.size() ? model.Names[j] : std::string("?")) +
                        " vides : la borne basse doit être sous la borne haute";
            return r;
        }
        map.free.push_back(j);
        map.bounds.push_back(c);
    }
    const std::size_t m = map.free.size();
    if (n <= m || p == 0) {
        r.Status = FitStatus::NotEnoughPoints;
        r.Message = "Pas assez de données ! (" + Plural(n, "point") + " pour " + Plural(m, "paramètre") + ")";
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
    Buffers buffers;
    std::vector<double>& weight = buffers->weight;
    weight.assign(n, 1.0);
    r.Weighted = !options.Uncertainties.empty();
    if (r.Weighted) {
        if (options.Uncertainties.size() != n) {
            r.Status = FitStatus::BadData;
            r.Message = "Incertitudes : une par point attendue";
            return r;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double u = options.Uncertainties[i];
            if (!(u > 0) || !std::isfinite(u)) {
                r.Status = FitStatus::BadData;
                r.Message = "Incertitude nulle ou hors des nombres au point " + std::to_string(i + 1) +
                            " : ajustement pondéré impossible";
                return r;
            }
            weight[i] = 1 / u;
        }
    }
    r.From = *std::min_element(x.begin(), x.end());
    r.To = *std::max_element(x.begin(), x.end());
    const double noise = model.Noise;
    Problem pr{x,
               y,
               weight,
               model,
               map,
               noise,
               buffers->values,
               buffers->jac,
               buffers->failed,
               buffers,
               0,
               std::max<std::size_t>(200, options.Limits.PointEvaluations / n)};
    {
        std::vector<double>& values = pr.values;
        std::vector<std::size_t>& failed = pr.failed;
        values.assign(n, 0.0);
        failed.clear();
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
        pr.valuesAt = initial;
        pr.valuesWhole = true;
    }

    std::vector<double> start(m);
    for (std::size_t j = 0; j < m; ++j)
        start[j] = Mapping::Inverse(map.bounds[j], initial[map.free[j]]);
    gsl_error_handler_t* previous = gsl_set_error_handler_off();
    struct Variant {
        const gsl_multifit_nlinear_trs* trs;
        const gsl_multifit_nlinear_scale* scale;
        const gsl_multifit_nlinear_solver* solver;
    };
    const std::array<Variant, 5> variants{{
        {gsl_multifit_nlinear_trs_lm, gsl_multifit_nlinear_scale_more, gsl_multifit_nlinear_solver_cholesky},
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_more, gsl_multifit_nlinear_solver_qr},
        {gsl_multifit_nlinear_trs_lm, gsl_multifit_nlinear_scale_more, gsl_multifit_nlinear_solver_qr},
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_levenberg,
         gsl_multifit_nlinear_solver_qr},
        {gsl_multifit_nlinear_trs_dogleg, gsl_multifit_nlinear_scale_more, gsl_multifit_nlinear_solver_qr},
    }};
    // Levenberg-Marquardt on the normal equations first: on many points it needs a
    // model evaluation per iteration and a small factorisation. QR and geodesic
    // acceleration, slower but steadier on badly conditioned problems, only when it
    // does not settle.
    Attempt best;
    unsigned iterations = 0;
    if (m > 0) {
        for (const Variant& v : variants) {
            const Attempt a = RunSolver(pr, start, v.trs, v.scale, v.solver, &v == &variants.front());
            iterations += a.iterations;
            if (a.converged && (!best.converged || a.cost < best.cost)) best = a;
            if (best.converged || pr.evaluations >= pr.budget) break;
        }
    } else {
        best.converged = true;
    }
    r.Iterations = best.converged ? best.iterations : iterations;
    if (!best.converged) {
        gsl_set_error_handler(previous);
        r.Status = FitStatus::NotConverged;
        r.Message =
            "L'ajustement ne converge pas (" + Plural(iterations, "itération") + ") : rien n'est changé";
        return r;
    }
    std::vector<double> params = initial;
    {
        gsl_vector_view q = gsl_vector_view_array(best.q.data(), best.q.size());
        if (m > 0) params = map.Params(&q.vector);
    }

    // Uncertainties from a fresh Jacobian at the solution, by the parameters themselves,
    // in the solver's buffers (thousands of rows each).
    std::vector<double>& jac = pr.jac;
    std::vector<double>& values = pr.values;
    const bool whole = std::all_of(params.begin(), params.end(), [](double v) { return std::isfinite(v); }) &&
                       ValuesAt(pr, params);
    const bool haveJac = m == 0 || (!pr.jacAt.empty() && params == pr.jacAt) ||
                         FreeJacobian(pr, params, std::pow(noise, 0.2), true, jac);
    gsl_set_error_handler(previous);
    r.Values = params;
    if (!whole)
        return Refused(r, FitStatus::NotConverged,
                       "L'ajustement ne converge pas : le modèle n'a pas de valeur à la fin");

    double ss = 0, chi2 = 0, mean = Mean(y), tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = values[i] - y[i];
        ss += d * d;
        chi2 += d * d * weight[i] * weight[i];
        tot += (y[i] - mean) * (y[i] - mean);
    }
    const std::size_t dof = n - m;
    r.ResidualSumOfSquares = ss;
    r.ResidualSd = std::sqrt(ss / static_cast<double>(dof));
    // R² compares with the spread of the data; data without spread have none.
    r.RSquaredDefined = tot > 1e-28 * mean * mean * static_cast<double>(n) && tot > 0;
    r.RSquared = r.RSquaredDefined ? 1.0 - ss / tot : 0.0;
    r.DegreesOfFreedom = dof;
    if (r.Weighted) {
        r.ChiSquare = chi2;
        r.ChiSquareProbability = gsl_cdf_chisq_Q(chi2, static_cast<double>(dof));
    }

    // A flat model or flat data: the likely reason a parameter is not determined.
    const auto [vlo, vhi] = std::minmax_element(values.begin(), values.end());
    const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    const double scale = std::max({std::fabs(*ylo), std::fabs(*yhi), 1e-300});
    const bool flat = *yhi - *ylo <= 1e-12 * scale || *vhi - *vlo <= 1e-9 * scale;
    auto undetermined = [&](std::size_t j) {
        return Refused(r, FitStatus::Singular,
                       "Ajustement refusé : les mesures ne déterminent pas " + model.Names[map.free[j]] +
                           (flat ? " (données constantes ?)" : ""));
    };
    r.Uncertainties.assign(p, 0.0);
    r.Covariance.assign(p * p, 0.0);
    if (m > 0) {
        if (!haveJac) return undetermined(0);
        if (flat) {
            // A flat curve through the points. A parameter whose relative change moves it
            // by nothing may still be determined (the slope 0 of a line through constant
            // data); it is not when its effect is only nothing because another one
            // vanished: T of a sine whose amplitude the data put at zero. So each idle
            // parameter is moved until the curve moves visibly, and any other idle one
            // that then acts is the one the data do not determine.
            auto columnNorm = [&](const std::vector<double>& J, std::size_t j) {
                double norm = 0;
                for (std::size_t i = 0; i < n; ++i)
                    norm += J[i * m + j] * weight[i] * J[i * m + j] * weight[i];
                return std::sqrt(norm);
            };
            double dataNorm = 0;
            for (std::size_t i = 0; i < n; ++i)
                dataNorm += y[i] * weight[i] * y[i] * weight[i];
            dataNorm = std::sqrt(dataNorm);
            std::vector<std::size_t> idle;
            for (std::size_t j = 0; j < m; ++j)
                if (columnNorm(jac, j) * std::fabs(params[map.free[j]]) <= 1e-9 * dataNorm) idle.push_back(j);
            std::vector<double> moved;
            for (std::size_t j : idle) {
                const double norm = columnNorm(jac, j);
                if (!(norm > 0)) continue;
                std::vector<double> q = params;
                q[map.free[j]] += 1e-3 * dataNorm / norm;
                if (!FreeJacobian(pr, q, std::pow(noise, 0.2), false, moved)) continue;
                for (std::size_t k : idle)
                    if (k != j && columnNorm(moved, k) * std::fabs(q[map.free[k]]) > 1e-6 * dataNorm) {
                        return undetermined(k);
                    }
            }
        }
        const Determination d = Determine(jac, weight, n, m);
        if (!d.ok) return undetermined(d.undetermined);
        // Without measurement uncertainties the residuals tell the noise.
        const double factor = r.Weighted ? 1.0 : ss / static_cast<double>(dof);
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b < m; ++b)
                r.Covariance[map.free[a] * p + map.free[b]] = d.covariance[a * m + b] * factor;
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t at = map.free[j];
            const double c = r.Covariance[at * p + at];
            r.Uncertainties[at] = std::sqrt(std::max(c, 0.0));
            // Zero is honest only for a fit that leaves no residual at all.
            const bool zero = r.Uncertainties[at] == 0 && (r.Weighted || ss > 0);
            if (!std::isfinite(r.Uncertainties[at]) || !std::isfinite(params[at]) || c < 0 || zero)
                return undetermined(j);
            // A parameter known to no better than 1E12 times its own size: the data say
            // nothing of it.
            if (r.Uncertainties[at] > MaxCondition * std::max(std::fabs(params[at]), 1e-300) && flat)
                return undetermined(j);
        }
    }
    if (!std::isfinite(r.ResidualSd) || !std::isfinite(r.RSquared))
        return Refused(r, FitStatus::Singular, "Ajustement refusé : résidus hors des nombres");
    // A value no real of the program holds (beyond 1.7E38) could be neither shown as a
    // curve nor kept: the fit is refused rather than reported with a curve that cannot be.
    for (std::size_t j = 0; j < r.Values.size(); ++j)
        if (!(std::fabs(static_cast<long double>(r.Values[j])) <= core::Real::MaxMagnitude))
            return Refused(r, FitStatus::Singular,
                           "Ajustement refusé : " + r.Names[j] + " sort des limites des réels");
    r.Status = FitStatus::Done;
    return r;
}

} // namespace processing
