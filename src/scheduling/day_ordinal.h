// Month arithmetic on day ordinals (conventions/calendar_date.h), numbered as
// Python's date.toordinal(): ordinal % 7 is the weekday with Sunday 0, Monday 1
// and Saturday 6.
#pragma once

#include "conventions/calendar_date.h"

#include <cstdint>
#include <optional>

namespace ostrel {

struct year_month {
    int year;
    unsigned month;  // 1 to 12
};

// The month `months` after the month of a valid ordinal (before it when
// negative); none outside the years 1 to 9999.
inline std::optional<year_month> month_after(int ordinal, long long months) {
    constexpr long long month_span = 10000 * 12LL;  // any shift beyond it leaves the years: no overflow below
    if (months <= -month_span || months >= month_span) {
        return std::nullopt;
    }
    const year_month_day date = date_of_ordinal(ordinal);
    const long long month_index = date.year * 12LL + (date.month - 1) + months;  // months since year 0
    if (month_index < 12 || month_index >= month_span) {
        return std::nullopt;
    }
    return year_month{static_cast<int>(month_index / 12), static_cast<unsigned>(month_index % 12) + 1};
}

// The same day `months` later (earlier when negative), clipped to the end of
// a shorter month; none outside the years 1 to 9999. Every move by months,
// tenors, schedules and month ends alike, goes through here.
inline std::optional<int> add_months(int date, long long months) {
    if (!is_ordinal_in_range(date)) {
        return std::nullopt;
    }
    const std::optional<year_month> target = month_after(date, months);
    if (!target) {
        return std::nullopt;
    }
    const unsigned day = date_of_ordinal(date).day;
    const unsigned last = static_cast<unsigned>(last_day_of_month(target->year, target->month));
    return date_ordinal(target->year, target->month, day <= last ? day : last);
}

}  // namespace ostrel
