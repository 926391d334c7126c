// Month ends under a business-day calendar, for the end-of-month rule: a date
// at the end of its month stays on month ends as it moves.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"

#include <optional>

namespace ostrel {

// The last business day of the month `months` after the month of `date`
// (before it when negative); none outside the years 1 to 9999 or when that
// month has no business day.
inline std::optional<int> month_end(int date, long long months, const business_calendar &calendar) {
    if (!is_ordinal_in_range(date)) {
        return std::nullopt;
    }
    // The first of a month is never clipped: add_months from it reaches the
    // first of the month wanted.
    const std::optional<int> first = add_months(date - (date_of_ordinal(date).day - 1), months);
    if (!first) {
        return std::nullopt;
    }
    const year_month_day month = date_of_ordinal(*first);
    const std::optional<int> last = calendar.roll_backward(*first + last_day_of_month(month.year, month.month) - 1);
    if (!last || *last < *first) {
        if (calendar.notes != nullptr && calendar.notes->closed_month == 0 && calendar.notes->unknown_day == 0) {
            calendar.notes->closed_month = *first;
        }
        return std::nullopt;
    }
    return last;
}

// Whether no business day of its month comes after `date`: a start on a
// holiday after the month's last business day keeps to month ends too.
inline bool is_month_end(int date, const business_calendar &calendar) {
    const std::optional<int> last = month_end(date, 0, calendar);
    return last && date >= *last;
}

// The calendar whose business days make month ends under a convention: the
// calendar's own, or every day when dates stay unadjusted.
inline const business_calendar &month_end_calendar(business_day_convention convention,
                                                   const business_calendar &calendar) {
    return convention == business_day_convention::unadjusted ? calendar_days : calendar;
}

}  // namespace ostrel
