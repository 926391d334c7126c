// The zero rate r at a pillar that reproduces an instrument's quote, the
// instrument written as terms of discount factors (instruments/
// instrument_terms.h writes them from its dates):
//
//   value = (legs) / annuity - quote + offset
//   legs  = sum of c * (DF(start) / (DF(end) * factor) - 1) * DF(pay)
//           over the quoted leg's terms, or, when the instrument quotes a
//           spread against another leg, the other leg's sum minus the quoted
//           leg's (a basis swap)
//   annuity = sum of fraction * DF(pay), or 1 with no annuity terms
//
// A compounded overnight period is one term with c = 1, paid at its payment
// date; a future's rate has no payment and no annuity, its terms one per
// averaged business day; a term-index coupon reads the forecast curve and is
// paid at a discount factor of the discount curve. A factor is 1 except for a
// term read past the pillar in a repeat pass (builders/curve_builder.h).
//
// Every date the terms read is a point: either known (a discount factor of the
// curve built so far, or of another curve) or in the gap before the new
// pillar, where its discount factor moves with r under the curve's
// interpolation, linear in the zero rate (interpolation/linear_zero.h) or log-linear
// in discount factor (interpolation/log_linear_discount.h); a point past the pillar is read as
// the curve extrapolates (weight 1 under linear zero, above 1 under
// log-linear).
//
// The sums keep each product's association, ((x - 1) * c) * DF(pay), and
// divide by DF(end) alone where the factor is exactly 1: with c = 1, no
// payment or no annuity the form gives the same bits as the dedicated sums it
// stands for.
#pragma once

#include "interpolation/linear_zero.h"
#include "interpolation/log_linear_discount.h"
#include "numeric/brent_solve.h"
#include "conventions/compounding.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace ostrel {

// A term's fields as laid out in its quintuple.
enum term_field : std::size_t { term_start = 0, term_end = 1, term_pay = 2, term_coefficient = 3, term_factor = 4,
                                term_width = 5 };
// An annuity term's fields as laid out in its pair.
enum annuity_field : std::size_t { annuity_pay = 0, annuity_fraction = 1, annuity_width = 2 };

namespace detail {

// One leg's sum, the seeded term's factor moved when `seeded`.
template <bool seeded, typename T, typename DiscountFactor>
[[gnu::always_inline]] inline T leg_sum(const double *terms, std::size_t begin, std::size_t end, DiscountFactor &df, std::ptrdiff_t seeded_term,
          const T &term_seed) {
    T sum(0.0);
    for (std::size_t k = begin; k < end; ++k) {
        const double *term = terms + term_width * k;
        const auto &start = df(static_cast<std::size_t>(term[term_start]));
        const auto &finish = df(static_cast<std::size_t>(term[term_end]));
        const double factor = term[term_factor];
        const T ratio = seeded && static_cast<std::ptrdiff_t>(k) == seeded_term ? start / (finish * (term_seed + factor))
                        : factor == 1.0                                           ? start / finish
                                                                                  : start / (finish * factor);
        if (term[term_pay] >= 0) {
            sum += (ratio - 1.0) * term[term_coefficient] * df(static_cast<std::size_t>(term[term_pay]));
        } else {
            sum += (ratio - 1.0) * term[term_coefficient];
        }
    }
    return sum;
}

}  // namespace detail

// The discount factors' sums over an instrument's terms, over its annuity
// when it has one, less its quote: the residual that the pillar-by-pillar
// objective and the global solve both take. `df(i)` is point i's discount
// factor (a reference where it can: a multi-direction dual is large); term
// `seeded_term`'s factor is taken as `term_seed` plus its value.
template <typename T, typename Quote, typename DiscountFactor>
T terms_residual(const double *terms, std::size_t quoted_count, std::size_t other_count, const double *annuity,
                 std::size_t annuity_count, const Quote &quote, DiscountFactor &&df, std::ptrdiff_t seeded_term = -1,
                 const T &term_seed = T{}) {
    const auto leg = [&](std::size_t begin, std::size_t end) {
        return seeded_term >= 0 ? detail::leg_sum<true>(terms, begin, end, df, seeded_term, term_seed)
                                : detail::leg_sum<false>(terms, begin, end, df, seeded_term, term_seed);
    };
    T legs = leg(0, quoted_count);
    if (other_count != 0) {
        legs = leg(quoted_count, quoted_count + other_count) - legs;
    }
    if (annuity_count != 0) {
        T sum(0.0);
        for (std::size_t k = 0; k < annuity_count; ++k) {
            const double *term = annuity + annuity_width * k;
            sum += term[annuity_fraction] * df(static_cast<std::size_t>(term[annuity_pay]));
        }
        legs = legs / sum;
    }
    return legs - quote;
}

// On doubles it is solved; on dual numbers (numeric/dual.h) its objective
// gives the derivatives that a curve's quote sensitivities chain together.
template <typename T>
struct basic_terms_objective {
    // Linear zero: the curve's rate to accrual; log-linear: unused.
    basic_conversion_fn<T> curve_rate_to_accrual;
    bool log_linear;
    double t_pillar;  // the new pillar's time
    T quote;
    T last_rate;           // linear zero: the last pillar's rate, blended with r in the gap
    T log_df_last_pillar;  // log-linear: ln DF at the last pillar so far; 0 (today) before the first
    // Zero, added to the objective: the known discount factors enter it in
    // ways no single input can carry, so their derivatives are noted against
    // this one (whose own derivative is 1).
    T offset;
    // Points as pairs (value, weight): a negative or NaN weight is a known
    // discount factor, the value; else the value is the point's time and the
    // weight its place from the last pillar to the new one.
    const double *points;
    std::size_t point_count;
    // Terms as quintuples (term_field), the point indices as doubles, a
    // negative payment for none: the quoted leg's, then the other leg's.
    const double *terms;
    std::size_t quoted_count;
    std::size_t other_count;
    // Annuity terms as pairs (payment point, year fraction); none: an annuity of 1.
    const double *annuity;
    std::size_t annuity_count;
    // A known point whose discount factor is taken as point_seed plus its
    // value, and a term whose factor is taken as term_seed plus its value:
    // how the builder takes the objective's derivative in them.
    std::ptrdiff_t seeded_point = -1;
    T point_seed{};
    std::ptrdiff_t seeded_term = -1;
    T term_seed{};

    T discount_factor(std::size_t i, T r) const {
        const double value = points[2 * i];
        const double weight = points[2 * i + 1];
        if (!(weight >= 0)) {
            return static_cast<std::ptrdiff_t>(i) == seeded_point ? point_seed + value : T(value);
        }
        const gap_ends<T> ends{curve_rate_to_accrual, t_pillar, last_rate, log_df_last_pillar};
        return log_linear ? log_linear_discount_gap::discount_factor(ends, r, value, weight)
                          : linear_zero_gap::discount_factor(ends, r, value, weight);
    }

    // The quote the curve implies, minus the quote. Each point's discount
    // factor is read once: consecutive periods share their dates, and a
    // period's payment is also its fixed amount's.
    T objective(T r) const {
        if (point_count > read_once) {
            std::vector<T> dfs(point_count);
            return objective_on(r, dfs.data());
        }
        // Left uninitialised: each read constructs its own place.
        alignas(T) unsigned char dfs[read_once * sizeof(T)];
        return objective_on(r, reinterpret_cast<T *>(dfs));
    }

    double solve(double lo, double hi, double xtol) const {
        return brent_solve([this](double r) { return objective(r); }, lo, hi, xtol);
    }

    // What the objective depends on besides r: the quote, then what was read
    // from the curve built so far.
    std::array<T *, 4> inputs() { return {&quote, &last_rate, &log_df_last_pillar, &offset}; }

    // The same objective on another scalar, every input a constant; the
    // arrays are shared.
    template <typename U>
    basic_terms_objective<U> on() const {
        return {conversion_on<U>(curve_rate_to_accrual), log_linear, t_pillar, U(quote), U(last_rate),
                U(log_df_last_pillar), U(offset), points, point_count, terms, quoted_count, other_count, annuity,
                annuity_count, seeded_point, U(point_seed), seeded_term, U(term_seed)};
    }

private:
    // Points read into a buffer on the stack; more into one on the heap.
    static constexpr std::size_t read_once = 128;

    // The scalars are trivially destructible: a place is reused without ending the object there.
    static_assert(std::is_trivially_destructible_v<T>);

    T objective_on(T r, T *dfs) const {
        for (std::size_t i = 0; i < point_count; ++i) {
            new (dfs + i) T(discount_factor(i, r));
        }
        return terms_residual<T>(terms, quoted_count, other_count, annuity, annuity_count, quote,
                                 [dfs](std::size_t i) -> const T & { return *std::launder(dfs + i); }, seeded_term,
                                 term_seed)
               + offset;
    }
};

using terms_objective = basic_terms_objective<double>;

}  // namespace ostrel
