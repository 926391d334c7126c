// The six day-count conventions by code; the engine's module exports them with
// their names as ostrel_curves._engine.DayCount.
#pragma once

#include "conventions/act360.h"
#include "conventions/act365.h"
#include "conventions/actact.h"
#include "conventions/calendar_date.h"
#include "conventions/thirty_360.h"

namespace ostrel::curves {

enum class day_count : int { act360, act365, actact, bb30360, us30360, eb30360 };
constexpr int day_count_code_count = 6;

inline double year_fraction(day_count convention, year_month_day start, year_month_day end) {
    switch (convention) {
        case day_count::act360: return act360(start, end);
        case day_count::act365: return act365(start, end);
        case day_count::actact: return actact(start, end);
        case day_count::bb30360: return bb30360(start, end);
        case day_count::us30360: return us30360(start, end);
        case day_count::eb30360: return eb30360(start, end);
    }
    return act365(start, end);  // not reached: codes are checked on the way in
}

}  // namespace ostrel::curves
