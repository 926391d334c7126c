// Dates in the bindings' error messages, written as Python's date.isoformat()
// writes them.
#pragma once

#include "scheduling/curve_conventions.h"
#include "scheduling/day_ordinal.h"

#include <cstdio>
#include <string>

namespace ostrel::curves {

inline std::string iso_date(int ordinal) {
    const year_month_day date = date_of_ordinal(ordinal);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
    return text;
}

// "<stepping> <day>, outside the holiday years <first> to <last>", such as
// "the spot date steps onto 2101-01-03, outside the holiday years 2024 to 2100".
inline std::string outside_holiday_years(const std::string &stepping, int day, const curve_conventions &conventions) {
    return stepping + " " + iso_date(day) + ", outside the holiday years "
           + std::to_string(conventions.first_holiday_year) + " to " + std::to_string(conventions.last_holiday_year);
}

}  // namespace ostrel::curves
