// The zero rate r at a lagged swap's pillar, its last payment date, that
// reproduces its par rate. With a payment lag the floating leg no longer
// telescopes: each period's compounded overnight amount, DF(start)/DF(end) - 1,
// is discounted from the period's payment date, and so is each fixed amount.
// Every date the legs read is a point: either on the curve built so far (its
// discount factor is known) or in the gap before the new pillar, where its
// discount factor moves with r under the curve's interpolation, linear in the
// zero rate (curve_interpolation.h) or log-linear in discount factor
// (log_linear_gap.h).
#pragma once

#include "interpolation/linear_zero.h"
#include "interpolation/log_linear_discount.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace ostrel {

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_lagged_swap {
    // Linear zero: the curve's rate to accrual; log-linear: unused.
    basic_conversion_fn<T> curve_rate_to_accrual;
    bool log_linear;
    double t_pillar;  // the new pillar's time: the last payment
    T quote;
    T r_fixed;             // linear zero: the last pillar's rate, blended with r in the gap
    T log_df_last_pillar;  // log-linear: ln DF at the last pillar so far; 0 (today) before the first
    // Zero, added to the objective: the known discount factors enter it in
    // ways no single input can carry, so their derivatives are noted against
    // this one (whose own derivative is 1).
    T offset;
    // Points as pairs (value, weight): a negative or NaN weight is a known
    // discount factor, the value; else the value is the point's time and the
    // weight its place in the gap (interpolation_weight or gap_weight).
    const double *points;
    std::size_t point_count;
    // Periods as quadruples (start point, end point, payment point, fixed
    // day-count fraction), the point indices as doubles.
    const double *periods;
    std::size_t period_count;
    // A known point whose discount factor is taken as point_seed plus its
    // value: how the builder takes the objective's derivative in it.
    std::ptrdiff_t seeded_point = -1;
    T point_seed{};

    T discount_factor(std::size_t i, T r) const {
        using std::exp;
        const double value = points[2 * i];
        const double weight = points[2 * i + 1];
        if (!(weight >= 0)) {
            return static_cast<std::ptrdiff_t>(i) == seeded_point ? point_seed + value : T(value);
        }
        if (log_linear) {
            return exp(gap_log_df(log_df_last_pillar, -r * t_pillar, weight));
        }
        return 1.0 / curve_rate_to_accrual(value, interpolate_rate(r_fixed, r, weight));
    }

    // The par rate the curve implies, minus the quote.
    T objective(T r) const {
        T floating(0.0);
        T annuity(0.0);
        for (std::size_t k = 0; k < period_count; ++k) {
            const double *period = periods + 4 * k;
            const T pay = discount_factor(static_cast<std::size_t>(period[2]), r);
            const T start = discount_factor(static_cast<std::size_t>(period[0]), r);
            const T end = discount_factor(static_cast<std::size_t>(period[1]), r);
            floating += (start / end - 1.0) * pay;
            annuity += period[3] * pay;
        }
        return floating / annuity - quote + offset;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 4> inputs() { return {&quote, &r_fixed, &log_df_last_pillar, &offset}; }

    // The same objective on another scalar, every input a constant; the
    // arrays are shared.
    template <typename U>
    basic_lagged_swap<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), log_linear, t_pillar, U(quote), U(r_fixed),
                U(log_df_last_pillar), U(offset), points, point_count, periods, period_count, seeded_point,
                U(point_seed)};
    }
};

using lagged_swap = basic_lagged_swap<double>;

}  // namespace ostrel
