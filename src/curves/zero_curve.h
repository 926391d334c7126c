// A zero curve in one of two interpolations. Linear zero: rates at date
// ordinals, linear in the date between them and flat beyond them, read as the
// core object library's date curve reads its points; with today, the curve's
// compounding and its time basis, the accrual and discount factors that
// BRateCurve gives for a traitable view of it. Log-linear discount: nodes of
// ln DF at times on the time basis, from ln DF = 0 at today, linear in time
// between them (flat forwards), the last forward held beyond the last node;
// a node's rate is its continuously compounded zero rate.
#pragma once

#include "conventions/calendar_date.h"
#include "conventions/compounding.h"
#include "curves/curve_conventions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

class zero_curve {
public:
    zero_curve(std::int32_t today, const curve_conventions &conventions);

    // Starts again at `today`, keeping the storage.
    void reset(std::int32_t today, const curve_conventions &conventions);

    // Stores `rate` at `key`, replacing the rate of a key already there. Under
    // log-linear discount, keys come in increasing order after today's and
    // `rate` is the continuously compounded zero rate.
    void set_point(std::int32_t key, double rate);

    bool log_linear() const { return interpolation_ == curve_interpolation::log_linear_discount; }
    // ln DF at the last node (0 at today) and that node's time.
    double last_log_df() const { return log_dfs_.back(); }
    double last_time() const { return times_.back(); }

    std::int32_t today() const { return today_; }
    const std::vector<std::int32_t> &keys() const { return keys_; }
    const std::vector<double> &rates() const { return rates_; }

    // The linear-zero rate at `ordinal`; the curve has at least one point.
    double value(std::int64_t ordinal) const;
    // The zero rate at `ordinal` in the curve's compounding.
    double zero_rate(std::int32_t ordinal) const;
    // Years from today to `date` on the time basis.
    double time_from_today(year_month_day date) const;
    // 1.0 at today, else the curve's compounding of its rate over its time.
    double accrual(std::int32_t ordinal) const;
    double discount_factor(std::int32_t ordinal) const { return 1.0 / accrual(ordinal); }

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
    conversion_fn rate_to_accrual_;
    conversion_fn accrual_to_rate_;
    curve_interpolation interpolation_;
    std::vector<std::int32_t> keys_;
    std::vector<double> rates_;
    std::vector<double> times_;    // log-linear nodes' times, today's first
    std::vector<double> log_dfs_;  // and their ln DF

    double log_discount(std::int32_t ordinal) const;
};

}  // namespace ostrel::curves
