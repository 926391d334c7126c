#pragma once

#include "conventions/calendar_date.h"

namespace ostrel {

// Actual/Actual ("ACTACT"): actual days over the length of each calendar year
// touched. Across years: (share of the start year left) - (share of the end
// year left) + whole years, in that order.
inline double actact(year_month_day start, year_month_day end) {
    if (start.year == end.year) {
        return static_cast<double>(day_number(end) - day_number(start)) / year_length(start.year);
    }
    const double start_left = static_cast<double>(first_of_january(start.year + 1) - day_number(start))
                              / year_length(start.year);
    const double end_left = static_cast<double>(first_of_january(end.year + 1) - day_number(end))
                            / year_length(end.year);
    return (start_left - end_left) + static_cast<double>(end.year - start.year);
}

}  // namespace ostrel
