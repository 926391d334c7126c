// The zero rate r at a swap's last payment date that reproduces its par rate,
// on a curve log-linear in discount factor (interpolation/log_linear_discount.h). Fixed-leg
// payments on the curve already are summed by the caller; those in the gap
// and the spot date, when in the gap, move with r.
#pragma once

#include "interpolation/log_linear_discount.h"
#include "numeric/brent_solve.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace ostrel {

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_log_linear_swap {
    double t_today_last;  // the new pillar's time: the last payment
    T annuity_const;      // day-count fraction times discount factor of the payments on the curve
    double last_dc_frac;  // the last period's day-count fraction
    T quote;
    T log_df_last_pillar;  // ln DF at the last pillar so far; 0 (today) before the first
    double spot_weight;    // gap_weight of the spot date when in the gap; negative or NaN when on the curve
    T df_spot;             // the spot date's discount factor, used when it is on the curve
    // Payments between the last pillar and the new one: day-count fractions
    // and gap weights.
    const double *gap_dc_fracs;
    const double *gap_weights;
    std::size_t gap_count;

    // The par rate the curve implies, minus the quote.
    T objective(T r) const {
        using std::exp;
        const T log_df_last = -r * t_today_last;
        const T last_df = exp(log_df_last);
        T annuity = last_dc_frac * last_df + annuity_const;
        for (std::size_t i = 0; i < gap_count; ++i) {
            annuity += gap_dc_fracs[i] * exp(gap_log_df(log_df_last_pillar, log_df_last, gap_weights[i]));
        }
        const T spot = spot_weight >= 0 ? exp(gap_log_df(log_df_last_pillar, log_df_last, spot_weight)) : df_spot;
        return (spot - last_df) / annuity - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 4> inputs() { return {&quote, &annuity_const, &log_df_last_pillar, &df_spot}; }

    // The same objective on another scalar, every input a constant; the gap
    // arrays are shared.
    template <typename U>
    basic_log_linear_swap<U> on() const {
        return {t_today_last, U(annuity_const), last_dc_frac, U(quote), U(log_df_last_pillar), spot_weight,
                U(df_spot), gap_dc_fracs, gap_weights, gap_count};
    }
};

using log_linear_swap = basic_log_linear_swap<double>;

}  // namespace ostrel
