// Models given as a differential equation, y' = f(X, y) or y'' = f(X, y, y'), with the
// initial values y0 (and v0) at the first abscissa as parameters. GSL's adaptive
// Runge-Kutta (Prince-Dormand 8(9)) integrates the equation together with its
// variational equations, which give the derivatives by every parameter.

#include "processing/modelling_internal.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace processing::modelling_detail {

namespace {

// Tolerances far below any measurement's noise.
constexpr double RelativeTolerance = 1e-10;

struct System {
    std::shared_ptr<const Formula> rhs;
    std::size_t order = 1;
    std::size_t equationParameters = 0; // the parameters named in the equation
    const double* params = nullptr;     // every parameter: the equation's, then y0 (v0)
    bool sensitivities = false;
};

// State: y (and v = y'), then for each parameter the derivative of y (and of v) by it.
int Derivatives(double x, const double state[], double out[], void* data) {
    const System& s = *static_cast<const System*>(data);
    const std::size_t q = s.order, m = s.equationParameters + q;
    double vars[Formula::MaxSlots] = {};
    vars[0] = x;
    vars[1] = state[0];
    vars[2] = q == 2 ? state[1] : 0;
    for (std::size_t k = 0; k < s.equationParameters; ++k)
        vars[3 + k] = s.params[k];
    double grad[Formula::MaxSlots] = {};
    const double f = s.sensitivities ? s.rhs->ValueAndGradient(vars, grad) : s.rhs->Value(vars);
    if (!std::isfinite(f)) return GSL_EBADFUNC;
    if (q == 1) {
        out[0] = f;
    } else {
        out[0] = state[1];
        out[1] = f;
    }
    if (!s.sensitivities) return GSL_SUCCESS;
    for (std::size_t k = 0; k < m; ++k) {
        const double* sk = state + q + q * k;
        double* dk = out + q + q * k;
        const double direct = k < s.equationParameters ? grad[3 + k] : 0.0;
        if (q == 1) {
            dk[0] = grad[1] * sk[0] + direct;
        } else {
            dk[0] = sk[1];
            dk[1] = grad[1] * sk[0] + grad[2] * sk[1] + direct;
        }
    }
    return GSL_SUCCESS;
}

// Integrates from the smallest abscissa through every one; `values` gets y at each x and,
// when `jac` is given, its derivatives by the parameters (row-major). False when the
// integration fails (the solution leaves the numbers, or the step shrinks to nothing).
bool Integrate(System s, const std::vector<double>& p, const std::vector<double>& x,
               std::vector<double>& values, std::vector<double>* jac) {
    const std::size_t q = s.order, m = s.equationParameters + q, n = x.size();
    s.params = p.data();
    s.sensitivities = jac != nullptr;
    const std::size_t dim = q * (s.sensitivities ? 1 + m : 1);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> state(dim, 0.0);
    state[0] = p[s.equationParameters];
    if (q == 2) state[1] = p[s.equationParameters + 1];
    if (s.sensitivities) {
        // d y(x0) / d y0 = 1 (and d v(x0) / d v0 = 1).
        for (std::size_t k = 0; k < q; ++k)
            state[q + q * (s.equationParameters + k) + k] = 1;
        jac->assign(n * m, 0.0);
    }
    const double x0 = x[order.front()], span = x[order.back()] - x0;
    gsl_odeiv2_system sys{Derivatives, nullptr, dim, &s};
    const double scale = std::max(std::fabs(state[0]), q == 2 ? std::fabs(state[1]) : 0.0);
    gsl_odeiv2_driver* driver =
        gsl_odeiv2_driver_alloc_y_new(&sys, gsl_odeiv2_step_rk8pd, span > 0 ? span / 1000 : 1e-6,
                                      RelativeTolerance * std::max(scale, 1e-300), RelativeTolerance);
    gsl_odeiv2_driver_set_nmax(driver, 100000);
    double at = x0;
    bool ok = true;
    for (std::size_t i : order) {
        if (x[i] > at) {
            ok = gsl_odeiv2_driver_apply(driver, &at, x[i], state.data()) == GSL_SUCCESS;
            if (!ok) break;
        }
        values[i] = state[0];
        if (s.sensitivities)
            for (std::size_t k = 0; k < m; ++k)
                (*jac)[i * m + k] = state[q + q * k];
    }
    gsl_odeiv2_driver_free(driver);
    return ok && std::all_of(state.begin(), state.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

FitModel DifferentialModel(std::shared_ptr<const Formula> rhs, std::size_t order,
                           std::vector<std::string> names) {
    FitModel m;
    System s;
    s.rhs = std::move(rhs);
    s.order = order;
    s.equationParameters = names.size();
    names.emplace_back("y0");
    if (order == 2) names.emplace_back("v0");
    m.Names = std::move(names);
    m.JacobianCost = static_cast<double>(m.Names.size() + 1);
    m.Noise = 1e-13;
    m.Differential = true;
    m.Values = [s](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                   std::vector<std::size_t>* failed) {
        gsl_error_handler_t* previous = gsl_set_error_handler_off();
        const bool ok = Integrate(s, p, x, y, nullptr);
        gsl_set_error_handler(previous);
        if (!ok) {
            std::fill(y.begin(), y.end(), std::numeric_limits<double>::quiet_NaN());
            if (failed)
                for (std::size_t i = 0; i < x.size(); ++i)
                    failed->push_back(i);
        }
        return ok;
    };
    m.Jacobian = [s](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& jac) {
        std::vector<double> y(x.size());
        gsl_error_handler_t* previous = gsl_set_error_handler_off();
        if (!Integrate(s, p, x, y, &jac)) std::fill(jac.begin(), jac.end(), 0.0);
        gsl_set_error_handler(previous);
    };
    return m;
}

} // namespace processing::modelling_detail
