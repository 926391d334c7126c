// The zero rate r at a swap's last payment date that reproduces its par rate,
// on a curve log-linear in discount factor (log_linear_gap.h). Fixed-leg
// payments on the curve already are summed by the caller; those in the gap
// and the spot date, when in the gap, move with r.
#pragma once

#include "bootstrap/log_linear_gap.h"
#include "conventions/brent_solve.h"

#include <cmath>
#include <cstddef>

namespace ostrel {

struct log_linear_swap {
    double t_today_last;        // the new pillar's time: the last payment
    double annuity_const;       // day-count fraction times discount factor of the payments on the curve
    double last_dc_frac;        // the last period's day-count fraction
    double quote;
    double log_df_last_pillar;  // ln DF at the last pillar so far; 0 (today) before the first
    double spot_weight;         // gap_weight of the spot date when in the gap; negative or NaN when on the curve
    double df_spot;             // the spot date's discount factor, used when it is on the curve
    // Payments between the last pillar and the new one: day-count fractions
    // and gap weights.
    const double *gap_dc_fracs;
    const double *gap_weights;
    std::size_t gap_count;

    // The par rate the curve implies, minus the quote.
    double objective(double r) const {
        const double log_df_last = -r * t_today_last;
        const double last_df = std::exp(log_df_last);
        double annuity = last_dc_frac * last_df + annuity_const;
        for (std::size_t i = 0; i < gap_count; ++i) {
            annuity += gap_dc_fracs[i] * std::exp(gap_log_df(log_df_last_pillar, log_df_last, gap_weights[i]));
        }
        const double spot = spot_weight >= 0 ? std::exp(gap_log_df(log_df_last_pillar, log_df_last, spot_weight))
                                             : df_spot;
        return (spot - last_df) / annuity - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }
};

}  // namespace ostrel
