// Calendar dates and the day arithmetic the day-count conventions share.
#pragma once

#include <cstdint>

namespace ostrel {

struct year_month_day {
    std::int16_t year;
    std::uint8_t month;  // 1 to 12
    std::uint8_t day;    // 1 to 31
};

constexpr bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days since 1970-01-01 in the proleptic Gregorian calendar (era-based
// days-from-civil: years counted from March so February's end is the year's).
constexpr std::int32_t day_number(int year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int32_t>(day_of_era) - 719468;
}

constexpr std::int32_t day_number(year_month_day date) { return day_number(date.year, date.month, date.day); }

constexpr std::int32_t first_of_january(int year) { return day_number(year, 1, 1); }

constexpr int year_length(int year) { return first_of_january(year + 1) - first_of_january(year); }

constexpr int last_day_of_month(int year, unsigned month) {
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

static_assert(day_number(1970, 1, 1) == 0);
static_assert(day_number(1969, 12, 31) == -1);
static_assert(day_number(2000, 3, 1) == 11017);
static_assert(day_number(9999, 12, 31) == 2932896);

}  // namespace ostrel
