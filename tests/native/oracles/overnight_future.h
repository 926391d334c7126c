// The zero rate r at a future's pillar that reproduces its forward rate: the
// overnight rate compounded over its reference period (a three-month contract)
// or averaged over it by calendar day (a one-month contract). Both are sums of
// terms c * (DF(start)/DF(end) - 1): one term over the whole period for the
// compounded rate, which telescopes, and one per business day for the average,
// c being the days the day's rate counts over its year fraction and the
// period's days. As for a lagged swap (lagged_swap.h), every date read is a
// point: on the curve built so far, or in the gap before the new pillar, or
// past it (a one-month contract's last overnight rate can run into the next
// month), where the curve as it will then be extrapolates: flat in the zero
// rate under linear zero (weight 1), the last forward under log-linear. Once
// later pillars exist, such a date is read instead as the pillar's discount
// factor times a term's factor, DF(day)/DF(pillar) as they left it: the new
// pillar moves that date's discount factor as it moves the pillar's, and only
// the short forward past the pillar is taken from the later pillars.
#pragma once

#include "interpolation/linear_zero.h"
#include "interpolation/log_linear_discount.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace ostrel {

template <typename T>
struct basic_overnight_future {
    // Linear zero: the curve's rate to accrual; log-linear: unused.
    basic_conversion_fn<T> curve_rate_to_accrual;
    bool log_linear;
    double t_pillar;  // the new pillar's time: the reference period's end
    T quote;          // the forward rate: the rate the price implies, less the convexity adjustment
    T r_fixed;             // linear zero: the last pillar's rate, blended with r in the gap
    T log_df_last_pillar;  // log-linear: ln DF at the last pillar so far; 0 (today) before the first
    // Zero, added to the objective: the derivatives in the known discount
    // factors are noted against it, as for a lagged swap.
    T offset;
    // Points as pairs (value, weight), as a lagged swap's: a negative weight
    // is a known discount factor, the value; else the value is the point's
    // time and the weight its place from the last pillar to the new one.
    const double *points;
    std::size_t point_count;
    // Terms as quadruples (start point, end point, coefficient, factor), the
    // point indices as doubles: c * (DF(start) / (DF(end) * factor) - 1).
    const double *terms;
    std::size_t term_count;
    // A known point whose discount factor is taken as point_seed plus its value.
    std::ptrdiff_t seeded_point = -1;
    T point_seed{};
    // A term whose factor is taken as term_seed plus its value.
    std::ptrdiff_t seeded_term = -1;
    T term_seed{};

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

    // The rate the curve implies, minus the forward rate quoted.
    T objective(T r) const {
        T rate(0.0);
        for (std::size_t k = 0; k < term_count; ++k) {
            const double *term = terms + 4 * k;
            const T start = discount_factor(static_cast<std::size_t>(term[0]), r);
            const T end = discount_factor(static_cast<std::size_t>(term[1]), r);
            if (static_cast<std::ptrdiff_t>(k) == seeded_term) {
                rate += (start / (end * (term_seed + term[3])) - 1.0) * term[2];
            } else if (term[3] == 1.0) {
                rate += (start / end - 1.0) * term[2];
            } else {
                rate += (start / (end * term[3]) - 1.0) * term[2];
            }
        }
        return rate - quote + offset;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 4> inputs() { return {&quote, &r_fixed, &log_df_last_pillar, &offset}; }

    template <typename U>
    basic_overnight_future<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), log_linear, t_pillar, U(quote), U(r_fixed),
                U(log_df_last_pillar), U(offset), points, point_count, terms, term_count, seeded_point,
                U(point_seed), seeded_term, U(term_seed)};
    }
};

using overnight_future = basic_overnight_future<double>;

}  // namespace ostrel
