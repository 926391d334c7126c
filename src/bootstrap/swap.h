// The curve rate r at a swap's last payment date that reproduces its par rate.
#pragma once

#include "bootstrap/curve_interpolation.h"
#include "conventions/brent_solve.h"
#include "conventions/compounding.h"

#include <cstddef>

namespace ostrel {

struct swap {
    conversion_fn curve_rate_to_accrual;
    double t_today_last;
    double annuity_const;  // the part of the annuity fixed by earlier pillars
    double last_dc_frac;
    double df_spot;
    double quote;
    // Payments between the last known pillar and this one, each discounted at
    // (r - r_fixed) * gap_fracs[i] + r_fixed.
    const double *gap_dc_fracs;
    const double *gap_t_todays;
    const double *gap_fracs;
    std::size_t gap_count;
    double r_fixed;

    // The par rate the curve implies, minus the quote.
    double objective(double r) const {
        const double last_df = 1.0 / curve_rate_to_accrual(t_today_last, r);
        double annuity = last_dc_frac * last_df + annuity_const;
        for (std::size_t i = 0; i < gap_count; ++i) {
            annuity += gap_dc_fracs[i]
                       / curve_rate_to_accrual(gap_t_todays[i], interpolate_rate(r_fixed, r, gap_fracs[i]));
        }
        return (df_spot - last_df) / annuity - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }
};

}  // namespace ostrel
