/*
 * Moves day ordinals by days, weeks, months and years with no business-day adjustment, and lists a
 * leg's period ends. Days and weeks are plain sums on the ordinal, while months and years go
 * through the calendar fields so that the day can be clipped. Results are formed in 64 bits and
 * checked before they are narrowed.
 */
#include "curves/schedule.h"

#include "conventions/calendar_date.h"

#include <algorithm>

namespace ostrel::curves {

namespace {

// Beyond this many units of any tenor, every end date lies past 9999-12-31; the
// bound keeps the arithmetic below it far from 64-bit overflow.
constexpr std::int64_t max_tenor_count = 4'000'000;

std::optional<std::int32_t> in_range(std::int64_t ordinal) {
    if (!is_ordinal_in_range(ordinal)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(ordinal);
}

// Rounds towards minus infinity where C++ division truncates towards zero: -1 by 12 gives -1, not
// 0. The divisor must be positive.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

}  // namespace

std::optional<schedule_date> add_months(year_month_day date, std::int64_t months) {
    if (months > max_tenor_count || months < -max_tenor_count) {
        return std::nullopt;
    }
    // Counts months from January of the year 0: 2024-01-31 plus 1 gives 24289, which splits into
    // the year 2024 and month 2, and the day is clipped to 29.
    const std::int64_t month_index = std::int64_t{date.year} * 12 + (date.month - 1) + months;
    const std::int64_t year = floor_div(month_index, 12);
    if (year < 1 || year > 9999) {
        return std::nullopt;
    }
    const auto month = static_cast<unsigned>(month_index - year * 12 + 1);
    const auto last = static_cast<unsigned>(last_day_of_month(static_cast<int>(year), month));
    const year_month_day shifted{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                                 static_cast<std::uint8_t>(std::min<unsigned>(date.day, last))};
    return schedule_date{date_ordinal(shifted), shifted};
}

std::optional<std::int32_t> add_months(std::int32_t ordinal, std::int64_t months) {
    const std::optional<schedule_date> shifted = add_months(date_of_ordinal(ordinal), months);
    if (!shifted) {
        return std::nullopt;
    }
    return shifted->ordinal;
}

std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions) {
    return in_range(std::int64_t{today} + conventions.spot_lag_days);
}

std::optional<std::int32_t> maturity_date(const instrument &quoted, std::int32_t spot) {
    if (quoted.unit == maturity_unit::end_date) {
        return in_range(quoted.count);
    }
    // Bounded before the products by 7 and 12 below, which could otherwise overflow.
    if (quoted.count > max_tenor_count || quoted.count < -max_tenor_count) {
        return std::nullopt;
    }
    switch (quoted.unit) {
        case maturity_unit::days: return in_range(spot + quoted.count);
        case maturity_unit::weeks: return in_range(spot + 7 * quoted.count);
        case maturity_unit::months: return add_months(spot, quoted.count);
        default: return add_months(spot, 12 * quoted.count);
    }
}

void payment_dates(std::int32_t start, std::int32_t end, int months, std::vector<schedule_date> &payments) {
    const year_month_day end_date = date_of_ordinal(end);
    payments.clear();
    payments.push_back({end, end_date});
    for (std::int64_t step = 1;; ++step) {
        // Each step is counted from the end, not from the last date found, so that clipping does
        // not accumulate: quarters back from 31 August give 31 May, 28 February (in a common year)
        // and 30 November, not 28 November.
        const std::optional<schedule_date> earlier = add_months(end_date, -months * step);
        if (!earlier || earlier->ordinal <= start) {  // before the year 1 is before any start
            break;
        }
        payments.push_back(*earlier);
    }
    std::reverse(payments.begin(), payments.end());
}

}  // namespace ostrel::curves
