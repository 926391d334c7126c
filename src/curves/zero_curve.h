// A zero curve: rates at date ordinals, linear in the date between them and
// flat beyond them, read as the core object library's date curve reads its
// points; with today, the curve's compounding and its time basis, the accrual
// and discount factors that BRateCurve gives for a traitable view of it.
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

    // Stores `rate` at `key`, replacing the rate of a key already there.
    void set_point(std::int32_t key, double rate);

    std::int32_t today() const { return today_; }
    const std::vector<std::int32_t> &keys() const { return keys_; }
    const std::vector<double> &rates() const { return rates_; }

    // The rate at `ordinal`; the curve has at least one point.
    double value(std::int64_t ordinal) const;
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
    std::vector<std::int32_t> keys_;
    std::vector<double> rates_;
};

}  // namespace ostrel::curves
