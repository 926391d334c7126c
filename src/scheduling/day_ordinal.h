// Dates as day ordinals, numbered as Python's date.toordinal(): 0001-01-01 is
// 1 and 9999-12-31 is 3652059, and ordinal % 7 is the weekday with Sunday 0,
// Monday 1 and Saturday 6.
#pragma once

#include "conventions/calendar_date.h"

#include <cstdint>
#include <optional>

namespace ostrel {

constexpr int first_day_ordinal = 1;        // 0001-01-01
constexpr int last_day_ordinal = 3652059;   // 9999-12-31
constexpr int unix_epoch_ordinal = 719163;  // 1970-01-01, where day_number counts from

constexpr bool is_valid_ordinal(long long ordinal) {
    return ordinal >= first_day_ordinal && ordinal <= last_day_ordinal;
}

// The ordinal of a valid date of the years 1 to 9999.
constexpr int day_ordinal(int year, unsigned month, unsigned day) {
    return day_number(year, month, day) + unix_epoch_ordinal;
}

// The date of a valid ordinal: the inverse of day_number, counted in 400-year
// eras of years that start in March, so that February's end is the year's.
constexpr year_month_day civil_date(int ordinal) {
    const int days = ordinal - unix_epoch_ordinal + 719468;  // since 0000-03-01, positive for valid ordinals
    const int era = days / 146097;
    const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned march_based_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * march_based_month + 2) / 5 + 1;
    const unsigned month = march_based_month < 10 ? march_based_month + 3 : march_based_month - 9;
    const int year = static_cast<int>(year_of_era) + era * 400 + (month <= 2);
    return {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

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
    const year_month_day date = civil_date(ordinal);
    const long long month_index = date.year * 12LL + (date.month - 1) + months;  // months since year 0
    if (month_index < 12 || month_index >= month_span) {
        return std::nullopt;
    }
    return year_month{static_cast<int>(month_index / 12), static_cast<unsigned>(month_index % 12) + 1};
}

static_assert(day_ordinal(1, 1, 1) == first_day_ordinal);
static_assert(day_ordinal(9999, 12, 31) == last_day_ordinal);
static_assert(day_ordinal(1970, 1, 1) == unix_epoch_ordinal);
static_assert(day_ordinal(2024, 1, 1) % 7 == 1);  // a Monday
static_assert(civil_date(first_day_ordinal).year == 1 && civil_date(first_day_ordinal).day == 1);
static_assert(civil_date(last_day_ordinal).year == 9999 && civil_date(last_day_ordinal).month == 12
              && civil_date(last_day_ordinal).day == 31);
static_assert(civil_date(day_ordinal(2024, 2, 29)).month == 2 && civil_date(day_ordinal(2024, 2, 29)).day == 29);
static_assert(civil_date(day_ordinal(2024, 3, 1)).month == 3 && civil_date(day_ordinal(2024, 3, 1)).day == 1);

}  // namespace ostrel
