// A zero curve: rates at date ordinals, linear in the date between them and
// flat beyond them, read as the core object library's date curve reads its
// points; with today, the curve's compounding and its time basis, the accrual
// and discount factors that BRateCurve gives for a traitable view of it.
#pragma once

#include "bootstrap/curve_interpolation.h"
#include "conventions/calendar_date.h"
#include "conventions/compounding.h"
#include "curves/curve_conventions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

// Throws std::invalid_argument for the first ordinal outside the years 1 to 9999.
void check_ordinals(const std::int64_t *ordinals, std::size_t count);

class zero_curve {
public:
    zero_curve(std::int32_t today, const curve_conventions &conventions);

    // Starts again at `today`, keeping the storage.
    void reset(std::int32_t today, const curve_conventions &conventions);

    // Stores `rate` at `key`, replacing the rate of a key already there.
    void set_point(std::int32_t key, double rate);

    std::int32_t today() const { return today_; }
    const std::vector<std::int32_t> &keys() const { return keys_; }
    const std::vector<double> &rates() const { return rates_; }

    // The two nodes that the rate at an ordinal is read from, and the weight of
    // the upper one; one node twice where the curve is flat.
    struct segment {
        std::size_t lower;
        std::size_t upper;
        double weight;
    };
    // The segment of `ordinal`; the curve has at least one point.
    segment segment_of(std::int64_t ordinal) const;

    // The rate at `ordinal`; the curve has at least one point.
    double value(std::int64_t ordinal) const {
        const segment at = segment_of(ordinal);
        return rate_in(at, rates_[at.lower], rates_[at.upper]);
    }
    // Years from today to `date` on the time basis.
    double time_from_today(year_month_day date) const;
    // 1.0 at today, else the curve's compounding of its rate over its time.
    double accrual(std::int32_t ordinal) const { return ordinal == today_ ? 1.0 : accrual_at(ordinal, value(ordinal)); }
    double discount_factor(std::int32_t ordinal) const { return 1.0 / accrual(ordinal); }

    // The rate in a segment and the accrual at an ordinal of a given rate there,
    // on any scalar: on dual numbers they give the derivatives in the node rates
    // that quote sensitivities chain through.
    template <typename T>
    T rate_in(const segment &at, T lower_rate, T upper_rate) const {
        return at.lower == at.upper ? lower_rate : interpolate_rate(lower_rate, upper_rate, at.weight);
    }
    template <typename T>
    T discount_factor_at(std::int32_t ordinal, T rate) const {
        return 1.0 / accrual_at(ordinal, rate);
    }
    template <typename T>
    T accrual_at(std::int32_t ordinal, T rate) const {
        if (ordinal == today_) {
            return T(1.0);
        }
        return basic_compounding_table<T>[compounding_ * 2 + RATE_TO_ACCRUAL](time_from_today(date_of_ordinal(ordinal)),
                                                                                rate);
    }

    // Vectorised queries over ordinals that are checked first (std::invalid_argument
    // for one outside the years 1 to 9999). The forward rate of element i runs
    // from ordinals[i - 1], or today for i = 0, to ordinals[i], in the curve's
    // compounding over the time basis' year fraction of that period.
    void discount_factors(const std::int64_t *ordinals, std::size_t count, double *out) const;
    void zero_rates(const std::int64_t *ordinals, std::size_t count, double *out) const;
    void forward_rates(const std::int64_t *ordinals, std::size_t count, double *out) const;

private:
    std::int32_t today_;
    year_month_day today_date_;
    day_count time_basis_;
    int compounding_;
    conversion_fn accrual_to_rate_;
    std::vector<std::int32_t> keys_;
    std::vector<double> rates_;
};

}  // namespace ostrel::curves
