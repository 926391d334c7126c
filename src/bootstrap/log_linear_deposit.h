// The zero rate r at a deposit's or FRA's end date that reproduces its quote,
// on a curve log-linear in discount factor (log_linear_gap.h). The start may
// be on the curve already, or in the gap before the end.
#pragma once

#include "bootstrap/log_linear_gap.h"
#include "conventions/brent_solve.h"
#include "conventions/compounding.h"

#include <cmath>

namespace ostrel {

struct log_linear_deposit {
    conversion_fn quote_accrual_to_rate;  // the quote's compounding
    double t_today_end;                   // the new pillar's time
    double t_start_end;                   // the quote's accrual period
    double quote;
    double log_df_last_pillar;  // ln DF at the last pillar so far; 0 (today) before the first
    double start_weight;        // gap_weight of the start when in the gap; negative or NaN when on the curve
    double log_df_start;        // ln DF at the start, used when it is on the curve

    // The rate the curve implies over start to end, minus the quote.
    double objective(double r) const {
        const double log_df_end = -r * t_today_end;
        const double start = start_weight >= 0 ? gap_log_df(log_df_last_pillar, log_df_end, start_weight)
                                               : log_df_start;
        return quote_accrual_to_rate(t_start_end, std::exp(start - log_df_end)) - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }
};

}  // namespace ostrel
