// The low end of the bracket searched for a zero rate. At or below a
// compounding's pole (-1/t for simple, minus the periods per year for periodic
// compounding) an accrual is zero, negative or undefined, and a root found
// there reproduces the quote with a meaningless curve; far below it, an
// accrual underflows and its discount factor is infinite. The floor keeps every
// accrual over the objective's longest time positive and finite.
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

// The lowest rate searched, for an objective whose longest time from today is
// t_max years and a bracket whose requested low end is lo.
inline double search_floor(int compounding, double t_max, double lo) {
    const double floor = std::max(lo, conversion(compounding, ACCRUAL_TO_RATE)(t_max, MIN_ACCRUAL));
    if (compounding == SIMPLE) {
        return std::max(floor, -1.0 / t_max * (1.0 - POLE_MARGIN));
    }
    if (const int periods = periods_per_year(compounding)) {
        return std::max(floor, -periods * (1.0 - POLE_MARGIN));
    }
    return floor;
}

}  // namespace ostrel
