#include "curves/zero_curve.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ostrel::curves {

void check_ordinals(const std::int64_t *ordinals, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_ordinal_in_range(ordinals[i])) {
            throw std::invalid_argument("date ordinal " + std::to_string(ordinals[i]) + " at index "
                                        + std::to_string(i) + " is outside the years 1 to 9999");
        }
    }
}

zero_curve::zero_curve(std::int32_t today, const curve_conventions &conventions) { reset(today, conventions); }

void zero_curve::reset(std::int32_t today, const curve_conventions &conventions) {
    today_ = today;
    today_date_ = date_of_ordinal(today);
    time_basis_ = conventions.time_basis;
    compounding_ = checked_compounding_code(conventions.compounding);
    accrual_to_rate_ = conversion(conventions.compounding, ACCRUAL_TO_RATE);
    keys_.clear();
    rates_.clear();
}

void zero_curve::set_point(std::int32_t key, double rate) {
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    const auto index = at - keys_.begin();
    if (at != keys_.end() && *at == key) {
        rates_[static_cast<std::size_t>(index)] = rate;
        return;
    }
    keys_.insert(at, key);
    rates_.insert(rates_.begin() + index, rate);
}

zero_curve::segment zero_curve::segment_of(std::int64_t ordinal) const {
    if (ordinal <= keys_.front()) {
        return {0, 0, 0.0};
    }
    const std::size_t last = keys_.size() - 1;
    if (ordinal >= keys_.back()) {
        return {last, last, 0.0};
    }
    const auto upper = static_cast<std::size_t>(std::upper_bound(keys_.begin(), keys_.end(), ordinal) - keys_.begin());
    const std::size_t lower = upper - 1;
    return {lower, upper, interpolation_weight(ordinal, keys_[lower], keys_[upper])};
}

double zero_curve::time_from_today(year_month_day date) const {
    return year_fraction(time_basis_, today_date_, date);
}

void zero_curve::discount_factors(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = discount_factor(static_cast<std::int32_t>(ordinals[i]));
    }
}

void zero_curve::zero_rates(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = value(ordinals[i]);
    }
}

void zero_curve::forward_rates(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    std::int32_t start = today_;
    double start_accrual = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto end = static_cast<std::int32_t>(ordinals[i]);
        const double end_accrual = accrual(end);
        const double period = year_fraction(time_basis_, date_of_ordinal(start), date_of_ordinal(end));
        out[i] = accrual_to_rate_(period, end_accrual / start_accrual);
        start = end;
        start_accrual = end_accrual;
    }
}

}  // namespace ostrel::curves
