// Moving a date by a tenor: days, weeks, months or years. This is the one
// tenor arithmetic: the curve engine's instrument dates, its one-year OIS
// test and the native tests all call advance or unadjusted_advance.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"
#include "scheduling/month_end.h"

#include <optional>

namespace ostrel {

// add_months under the end-of-month rule when `end_of_month` is set: a date
// at the end of its month under `month_ends` (is_month_end) moves to the last
// business day of the month reached.
inline std::optional<int> add_months(int date, long long months, bool end_of_month,
                                     const business_calendar &month_ends) {
    if (end_of_month && is_month_end(date, month_ends)) {
        return month_end(date, months, month_ends);
    }
    return add_months(date, months);
}

enum class tenor_unit { days, weeks, months, years };

struct tenor {
    long long count;
    tenor_unit unit;
};

// The date a tenor after `date` (before it when the count is negative), before
// the business-day adjustment: days count business days of the calendar,
// weeks seven calendar days, and months and years go by add_months under the
// end-of-month rule, with month ends taken under the convention
// (month_end_calendar). None outside the years 1 to 9999.
inline std::optional<int> unadjusted_advance(int date, tenor period, business_day_convention convention,
                                             bool end_of_month, const business_calendar &calendar) {
    // No unit is shorter than a day, so a count beyond the days there are has
    // no result; the bound also keeps the products below from overflowing.
    if (!is_ordinal_in_range(date) || period.count > max_ordinal || period.count < -max_ordinal) {
        return std::nullopt;
    }
    switch (period.unit) {
    case tenor_unit::days:
        return calendar.advance(date, period.count);
    case tenor_unit::weeks: {
        const long long end = date + 7 * period.count;
        return is_ordinal_in_range(end) ? std::optional<int>(static_cast<int>(end)) : std::nullopt;
    }
    case tenor_unit::months:
    case tenor_unit::years:
        return add_months(date, period.unit == tenor_unit::years ? 12 * period.count : period.count, end_of_month,
                          month_end_calendar(convention, calendar));
    }
    return std::nullopt;  // not a unit
}

// unadjusted_advance, then adjusted by the convention. A count of business
// days ends on a business day, which every convention keeps.
inline std::optional<int> advance(int date, tenor period, business_day_convention convention, bool end_of_month,
                                  const business_calendar &calendar) {
    const std::optional<int> unadjusted = unadjusted_advance(date, period, convention, end_of_month, calendar);
    return unadjusted ? adjust(*unadjusted, convention, calendar) : std::nullopt;
}

}  // namespace ostrel
