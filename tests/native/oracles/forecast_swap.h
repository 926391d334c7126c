// The zero rate r at a forecast curve's swap pillar that reproduces its quote,
// the curve forecasting a term index while another curve discounts. Each
// floating coupon is the index's forward over its own accrual period, read on
// the curve being built, DF(start)/DF(end) - 1, paid on its payment date; every
// payment is discounted on the discount curve, whose factors are known. Two
// quotes: a swap's fixed rate, the floating leg over the fixed leg's annuity;
// a basis swap's spread on this index's leg, which prices it at the other
// index's leg (its coupons read on that index's own curve, known too), over
// this leg's annuity. The forecast curve's dates are points, as in
// lagged_swap.h: on the curve built so far, or in the gap before the pillar.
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
struct basic_forecast_swap {
    // Linear zero: the curve's rate to accrual; log-linear: unused.
    basic_conversion_fn<T> curve_rate_to_accrual;
    bool log_linear;
    bool spread_quote;  // a basis swap's spread, else a swap's fixed rate
    double t_pillar;    // the new pillar's time: the last coupon's end
    T quote;
    T r_fixed;             // linear zero: the last pillar's rate, blended with r in the gap
    T log_df_last_pillar;  // log-linear: ln DF at the last pillar so far; 0 (today) before the first
    // Zero, added to the objective: the derivatives in the known discount
    // factors are noted against it (its own derivative is 1).
    T offset;
    // The forecast curve's points as pairs (value, weight), as lagged_swap's.
    const double *points;
    std::size_t point_count;
    // Discount factors that other curves fix: the discount curve's at the
    // payment dates, the other index's curve's at its coupons' dates.
    const double *known;
    std::size_t known_count;
    // This index's coupons as triples (start point, end point, payment known).
    const double *coupons;
    std::size_t coupon_count;
    // The annuity's terms as pairs (payment known, year fraction): the fixed
    // leg of a swap, this index's leg of a basis swap.
    const double *annuity_terms;
    std::size_t annuity_count;
    // The other index's coupons as triples of knowns (start, end, payment).
    const double *other_coupons;
    std::size_t other_count;
    // A known point (seeded_point) or known (seeded_known) taken as its seed
    // plus its value: how the builder takes the objective's derivative in it.
    std::ptrdiff_t seeded_point = -1;
    T point_seed{};
    std::ptrdiff_t seeded_known = -1;
    T known_seed{};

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

    T known_value(double index) const {
        const auto i = static_cast<std::ptrdiff_t>(index);
        return i == seeded_known ? known_seed + known[i] : T(known[i]);
    }

    T objective(T r) const {
        T floating(0.0);
        for (std::size_t k = 0; k < coupon_count; ++k) {
            const double *coupon = coupons + 3 * k;
            const T start = discount_factor(static_cast<std::size_t>(coupon[0]), r);
            const T end = discount_factor(static_cast<std::size_t>(coupon[1]), r);
            floating += (start / end - 1.0) * known_value(coupon[2]);
        }
        T annuity(0.0);
        for (std::size_t k = 0; k < annuity_count; ++k) {
            annuity += annuity_terms[2 * k + 1] * known_value(annuity_terms[2 * k]);
        }
        if (!spread_quote) {
            return floating / annuity - quote + offset;
        }
        T other(0.0);
        for (std::size_t k = 0; k < other_count; ++k) {
            const double *coupon = other_coupons + 3 * k;
            other += (known_value(coupon[0]) / known_value(coupon[1]) - 1.0) * known_value(coupon[2]);
        }
        return (other - floating) / annuity - quote + offset;
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curves.
    std::array<T *, 4> inputs() { return {&quote, &r_fixed, &log_df_last_pillar, &offset}; }

    template <typename U>
    basic_forecast_swap<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), log_linear, spread_quote, t_pillar, U(quote), U(r_fixed),
                U(log_df_last_pillar), U(offset), points, point_count, known, known_count, coupons, coupon_count,
                annuity_terms, annuity_count, other_coupons, other_count, seeded_point, U(point_seed),
                seeded_known, U(known_seed)};
    }
};

using forecast_swap = basic_forecast_swap<double>;

}  // namespace ostrel
