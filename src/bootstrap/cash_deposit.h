// The curve rate r at a cash deposit's end date that reproduces its quote.
#pragma once

#include "bootstrap/curve_interpolation.h"
#include "conventions/brent_solve.h"
#include "conventions/compounding.h"

namespace ostrel {

struct cash_deposit {
    conversion_fn curve_rate_to_accrual;  // the curve's compounding
    conversion_fn quote_accrual_to_rate;  // the quote's compounding
    double acc_start;                     // start accrual, used when gap_frac is negative or NaN
    double t_today_end;
    double t_start_end;
    double quote;
    double t_today_start;
    double gap_frac;  // weight of r in the rate up to the start date
    double r_fixed;   // known rate blended with r up to the start date

    // The deposit rate the curve implies over start to end, minus the quote.
    double objective(double r) const {
        const double start = gap_frac >= 0
                                 ? curve_rate_to_accrual(t_today_start, interpolate_rate(r_fixed, r, gap_frac))
                                 : acc_start;
        const double end = curve_rate_to_accrual(t_today_end, r);
        return quote_accrual_to_rate(t_start_end, end / start) - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }
};

}  // namespace ostrel
