// Moving a date by a tenor: days, weeks, months or years.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"
#include "scheduling/month_end.h"

#include <optional>

namespace ostrel {

// The same day `months` later (earlier when negative), clipped to the end of
// a shorter month; none outside the years 1 to 9999.
inline std::optional<int> add_months(int date, long long months) {
    if (!is_ordinal_in_range(date)) {
        return std::nullopt;
    }
    const std::optional<year_month> target = month_after(date, months);
    if (!target) {
        return std::nullopt;
    }
    const int y = target->year;
    const unsigned m = target->month;
    const unsigned day = date_of_ordinal(date).day;
    const int last = last_day_of_month(y, m);
    return date_ordinal(y, m, day <= static_cast<unsigned>(last) ? day : static_cast<unsigned>(last));
}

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
    int count;
    tenor_unit unit;
};

// The date a tenor after `date`: days count business days of the calendar;
// weeks count seven calendar days and months and years go by add_months
// under the end-of-month rule, both then adjusted by the convention.
inline std::optional<int> advance(int date, tenor period, business_day_convention convention, bool end_of_month,
                                  const business_calendar &calendar) {
    std::optional<int> unadjusted;
    switch (period.unit) {
    case tenor_unit::days:
        return calendar.advance(date, period.count);
    case tenor_unit::weeks:
        if (!is_ordinal_in_range(date) || !is_ordinal_in_range(date + 7LL * period.count)) {
            return std::nullopt;
        }
        unadjusted = static_cast<int>(date + 7LL * period.count);
        break;
    case tenor_unit::months:
    case tenor_unit::years: {
        const long long months = period.unit == tenor_unit::years ? 12LL * period.count : period.count;
        unadjusted = add_months(date, months, end_of_month, month_end_calendar(convention, calendar));
        break;
    }
    }
    return unadjusted ? adjust(*unadjusted, convention, calendar) : std::nullopt;
}

}  // namespace ostrel
