// Month ends under a business-day calendar, for the end-of-month rule: a date
// at the end of its month stays on month ends as it moves.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"

#include <optional>

namespace ostrel {

// When dates keep to month ends: never; always, for every date at a month end;
// or from the start, when a schedule's start is at a month end. Under the
// last, a schedule whose start is not at a month end rolls on the start's day
// of the month even where its end is at one; a tenor runs from the date it
// advances, its start, so it rolls as under always.
enum class end_of_month_rule { never, always, from_start };
constexpr int end_of_month_rule_count = 3;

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

// Whether the end-of-month rule holds for a schedule from `start`; month
// ends under `month_ends` (month_end_calendar).
inline bool keeps_month_ends(end_of_month_rule rule, int start, const business_calendar &month_ends) {
    return rule == end_of_month_rule::always
           || (rule == end_of_month_rule::from_start && is_month_end(start, month_ends));
}

// Whether a tenor advanced under `rule` keeps a date at a month end on month
// ends: the date advanced is the tenor's start, so only never says no.
constexpr bool tenors_keep_month_ends(end_of_month_rule rule) { return rule != end_of_month_rule::never; }

}  // namespace ostrel
