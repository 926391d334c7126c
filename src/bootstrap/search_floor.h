// The low end of the bracket searched for a zero rate. At or below a
// compounding's pole (-1/t for simple, minus the periods per year for periodic
// compounding) an accrual is zero, negative or undefined, and a root found
// there reproduces the quote with a meaningless curve; far below it, an
// accrual underflows and its discount factor is infinite. The floor keeps every
// accrual the objective uses positive and finite: over its longest time, and
// at the rates blended with the last pillar's before it.
#pragma once

#include "conventions/compounding.h"

#include <algorithm>

namespace ostrel {

constexpr double POLE_MARGIN = 1e-6;   // relative distance kept from the pole
constexpr double MIN_ACCRUAL = 1e-300;  // accrual over the longest time at the lowest rate searched

// Compounding periods per year; 0 for simple and continuous compounding, which have none.
constexpr int periods_per_year(int compounding) {
    switch (compounding) {
        case ANNUAL: return 1;
        case SEMI_ANNUAL: return 2;
        case QUARTERLY: return 4;
        case MONTHLY: return 12;
        case WEEKLY: return 52;
        default: return 0;
    }
}

// The lowest rate at which an accrual over t years stays positive, at a margin
// from the pole, and discounts to a finite number.
inline double accrual_floor(int compounding, double t) {
    const double floor = conversion(compounding, ACCRUAL_TO_RATE)(t, MIN_ACCRUAL);
    if (compounding == SIMPLE) {
        return std::max(floor, -1.0 / t * (1.0 - POLE_MARGIN));
    }
    if (const int periods = periods_per_year(compounding)) {
        return std::max(floor, -periods * (1.0 - POLE_MARGIN));
    }
    return floor;
}

// The lowest rate searched, for an objective whose longest time from today is
// t_max years and a bracket whose requested low end is lo.
inline double search_floor(int compounding, double t_max, double lo) {
    return std::max(lo, accrual_floor(compounding, t_max));
}

// The lowest rate r that keeps the accrual over t years of the blended rate
// (r - r_fixed) * weight + r_fixed, which an objective uses between the last
// pillar and the new one (0 < weight <= 1), at or above its floor.
inline double blended_floor(int compounding, double t, double weight, double r_fixed) {
    return (accrual_floor(compounding, t) - r_fixed) / weight + r_fixed;
}

// The highest rate searched: at least the rate that gives, over t_max years,
// the accrual of a continuously compounded hi. A simple rate grows without
// bound with the time for a given discount factor, so a bracket fixed in the
// curve's own compounding would miss long simple rates of realistic curves.
inline double search_ceiling(int compounding, double t_max, double hi) {
    if (compounding == CONTINUOUS) {
        return hi;
    }
    const double accrual = conversion(CONTINUOUS, RATE_TO_ACCRUAL)(t_max, hi);
    return std::max(hi, conversion(compounding, ACCRUAL_TO_RATE)(t_max, accrual));
}

}  // namespace ostrel
