// The curve rate r at a cash deposit's end date that reproduces its quote.
#pragma once

#include "interpolation/linear_zero.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>

namespace ostrel {

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_cash_deposit {
    basic_conversion_fn<T> curve_rate_to_accrual;  // the curve's compounding
    basic_conversion_fn<T> quote_accrual_to_rate;  // the quote's compounding
    T acc_start;                                   // start accrual, used when gap_frac is negative or NaN
    double t_today_end;
    double t_start_end;
    T quote;
    double t_today_start;
    double gap_frac;  // weight of r in the rate up to the start date
    T r_fixed;        // known rate blended with r up to the start date

    // The deposit rate the curve implies over start to end, minus the quote.
    T objective(T r) const {
        const T start = gap_frac >= 0 ? curve_rate_to_accrual(t_today_start, interpolate_rate(r_fixed, r, gap_frac))
                                      : acc_start;
        const T end = curve_rate_to_accrual(t_today_end, r);
        return quote_accrual_to_rate(t_start_end, end / start) - quote;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 3> inputs() { return {&quote, &acc_start, &r_fixed}; }

    // The same objective on another scalar, every input a constant.
    template <typename U>
    basic_cash_deposit<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), conversion_on<U>(quote_accrual_to_rate),
                U(acc_start), t_today_end, t_start_end, U(quote), t_today_start, gap_frac, U(r_fixed)};
    }
};

using cash_deposit = basic_cash_deposit<double>;

}  // namespace ostrel
