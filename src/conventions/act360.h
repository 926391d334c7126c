#pragma once

#include "conventions/calendar_date.h"

namespace ostrel {

// Actual/360 ("ACT360"): actual days over 360.
inline double act360(year_month_day start, year_month_day end) {
    return static_cast<double>(day_number(end) - day_number(start)) / 360.0;
}

}  // namespace ostrel
