// Everything but the quotes and the date that a curve build depends on. New
// conventions (a holiday calendar as sorted day numbers, a business-day rule,
// a spot lag in business days, a second interpolation) become fields here,
// read by the schedule and the curve, with defaults that keep today's curves.
#pragma once

#include "conventions/compounding.h"
#include "curves/day_count.h"

namespace ostrel::curves {

struct curve_conventions {
    int spot_lag_days = 2;        // calendar days from today to spot
    int compounding = CONTINUOUS;  // compounding code of the curve's zero rates
    day_count time_basis = day_count::act365;  // the curve's times from today
    day_count deposit_day_count = day_count::act360;
    day_count fixed_day_count = day_count::bb30360;
    int fixed_leg_months = 12;  // months between a swap's fixed payments: 1, 2, 3, 4, 6 or 12
    double lo = -1.0;           // bracket of the zero rate solved for
    double hi = 1.0;
    double xtol = 1e-15;
};

// Throws std::invalid_argument naming the first field out of its range.
void check_conventions(const curve_conventions &conventions);

}  // namespace ostrel::curves
