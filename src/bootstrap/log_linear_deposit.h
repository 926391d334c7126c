// The zero rate r at a deposit's or FRA's end date that reproduces its quote,
// on a curve log-linear in discount factor (interpolation/log_linear_discount.h). The start may
// be on the curve already, or in the gap before the end.
#pragma once

#include "interpolation/log_linear_discount.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>
#include <cmath>

namespace ostrel {

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_log_linear_deposit {
    basic_conversion_fn<T> quote_accrual_to_rate;  // the quote's compounding
    double t_today_end;                            // the new pillar's time
    double t_start_end;                            // the quote's accrual period
    T quote;
    T log_df_last_pillar;  // ln DF at the last pillar so far; 0 (today) before the first
    double start_weight;   // gap_weight of the start when in the gap; negative or NaN when on the curve
    T log_df_start;        // ln DF at the start, used when it is on the curve

    // The rate the curve implies over start to end, minus the quote.
    T objective(T r) const {
        using std::exp;
        const T log_df_end = -r * t_today_end;
        const T start = start_weight >= 0 ? gap_log_df(log_df_last_pillar, log_df_end, start_weight) : log_df_start;
        return quote_accrual_to_rate(t_start_end, exp(start - log_df_end)) - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 3> inputs() { return {&quote, &log_df_last_pillar, &log_df_start}; }

    // The same objective on another scalar, every input a constant.
    template <typename U>
    basic_log_linear_deposit<U> on() const {
        return {conversion_on<U>(quote_accrual_to_rate), t_today_end, t_start_end, U(quote), U(log_df_last_pillar),
                start_weight, U(log_df_start)};
    }
};

using log_linear_deposit = basic_log_linear_deposit<double>;

}  // namespace ostrel
