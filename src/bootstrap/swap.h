// The curve rate r at a swap's last payment date that reproduces its par rate.
#pragma once

#include "interpolation/linear_zero.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>
#include <cstddef>

namespace ostrel {

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_swap {
    basic_conversion_fn<T> curve_rate_to_accrual;
    double t_today_last;
    T annuity_const;  // the part of the annuity fixed by earlier pillars
    double last_dc_frac;
    T df_spot;
    T quote;
    // Payments between the last known pillar and this one, each discounted at
    // (r - r_fixed) * gap_fracs[i] + r_fixed.
    const double *gap_dc_fracs;
    const double *gap_t_todays;
    const double *gap_fracs;
    std::size_t gap_count;
    T r_fixed;
    // The spot date's time and weight when it lies in the gap too (before the
    // first pillar, or after the last one so far): its discount factor then
    // moves with r. A negative or NaN weight takes df_spot as read.
    double t_today_spot = 0.0;
    double spot_frac = -1.0;

    // The par rate the curve implies, minus the quote.
    T objective(T r) const {
        const T last_df = 1.0 / curve_rate_to_accrual(t_today_last, r);
        T annuity = last_dc_frac * last_df + annuity_const;
        for (std::size_t i = 0; i < gap_count; ++i) {
            annuity += gap_dc_fracs[i]
                       / curve_rate_to_accrual(gap_t_todays[i], interpolate_rate(r_fixed, r, gap_fracs[i]));
        }
        const T spot = spot_frac >= 0
                           ? 1.0 / curve_rate_to_accrual(t_today_spot, interpolate_rate(r_fixed, r, spot_frac))
                           : df_spot;
        return (spot - last_df) / annuity - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 4> inputs() { return {&quote, &annuity_const, &df_spot, &r_fixed}; }

    // The same objective on another scalar, every input a constant; the gap
    // arrays are shared.
    template <typename U>
    basic_swap<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), t_today_last, U(annuity_const), last_dc_frac, U(df_spot),
                U(quote), gap_dc_fracs, gap_t_todays, gap_fracs, gap_count, U(r_fixed),
                t_today_spot, spot_frac};
    }
};

using swap = basic_swap<double>;

}  // namespace ostrel
