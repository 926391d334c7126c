#pragma once

#include "conventions/calendar_date.h"

namespace ostrel {

// Actual/365 Fixed ("ACT365"): actual days over 365.
inline double act365(year_month_day start, year_month_day end) {
    return static_cast<double>(day_number(end) - day_number(start)) / 365.0;
}

}  // namespace ostrel
