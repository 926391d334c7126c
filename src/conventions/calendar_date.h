// Calendar dates and the day arithmetic the day-count conventions share.
#pragma once

#include <cstdint>

namespace ostrel {

struct year_month_day {
    std::int16_t year;
    std::uint8_t month;  // 1 to 12
    std::uint8_t day;    // 1 to 31
};

// A century year is leap only when 400 divides it: 2000 is, 1900 is not.
constexpr bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days since 1970-01-01 in the proleptic Gregorian calendar (era-based
// days-from-civil: years counted from March so February's end is the year's).
constexpr std::int32_t day_number(int year, unsigned month, unsigned day) {
    // January and February join the year before, which puts a leap day last in its year and shifts
    // no other date.
    year -= month <= 2;
    // Integer division truncates toward zero, so negative years are shifted to round down: year -1
    // gives (-1 - 399) / 400 = -1, which keeps year_of_era within 0 to 399.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    // Counts from 1 March as day 0: 1 April gives (153 * 1 + 2) / 5 = 31, and 29 February gives
    // 337 + 28 = 365.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<std::int32_t>(day_of_era) - 719468;
}

constexpr std::int32_t day_number(year_month_day date) { return day_number(date.year, date.month, date.day); }

constexpr std::int32_t first_of_january(int year) { return day_number(year, 1, 1); }

constexpr int year_length(int year) { return first_of_january(year + 1) - first_of_january(year); }

constexpr int last_day_of_month(int year, unsigned month) {
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the array directly, so it must be 1 to 12.
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// The date of a day number, the inverse of day_number (era-based civil-from-days),
// for the days of years 1 to 9999.
constexpr year_month_day civil_date(std::int32_t days) {
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the last term it would give 400.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February go back to the calendar year that follows their March-based one.
    const int year = static_cast<int>(year_of_era) + era * 400 + (month <= 2);
    return {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

// Day ordinals as Python's date.toordinal counts them: 0001-01-01 is 1, and
// 9999-12-31, the last date Python has, is max_ordinal.
constexpr std::int32_t ordinal_of_day_number_zero = 719163;  // 1970-01-01
constexpr std::int32_t min_ordinal = 1;
constexpr std::int32_t max_ordinal = 3652059;

// Takes a wide integer so that a value can be tested before it is narrowed to 32 bits.
constexpr bool is_ordinal_in_range(long long ordinal) { return ordinal >= min_ordinal && ordinal <= max_ordinal; }
constexpr std::int32_t date_ordinal(int year, unsigned month, unsigned day) {
    return day_number(year, month, day) + ordinal_of_day_number_zero;
}
constexpr std::int32_t date_ordinal(year_month_day date) { return date_ordinal(date.year, date.month, date.day); }
constexpr year_month_day date_of_ordinal(std::int32_t ordinal) { return civil_date(ordinal - ordinal_of_day_number_zero); }

// These checks run at compile time and pin the epoch, both ends of the range and a leap day.
static_assert(day_number(1970, 1, 1) == 0);
static_assert(day_number(1969, 12, 31) == -1);
static_assert(day_number(2000, 3, 1) == 11017);
static_assert(day_number(9999, 12, 31) == 2932896);
static_assert(date_ordinal(1, 1, 1) == min_ordinal);
static_assert(date_ordinal(9999, 12, 31) == max_ordinal);
static_assert(date_of_ordinal(max_ordinal).year == 9999 && date_of_ordinal(max_ordinal).day == 31);
static_assert(date_of_ordinal(min_ordinal).year == 1 && date_of_ordinal(min_ordinal).month == 1);
static_assert(date_of_ordinal(date_ordinal(2024, 2, 29)).month == 2 && date_of_ordinal(date_ordinal(2024, 2, 29)).day == 29);

}  // namespace ostrel
