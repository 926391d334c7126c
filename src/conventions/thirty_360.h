// The 30/360 family: one formula over adjusted day numbers,
//   ((m2 - m1) / 12 + (y2 - y1)) + (D2 - D1) / 360, summed in that order.
#pragma once

#include "conventions/calendar_date.h"

namespace ostrel {

inline double thirty_360(year_month_day start, int start_day, year_month_day end, int end_day) {
    return (static_cast<double>(end.month - start.month) / 12.0 + static_cast<double>(end.year - start.year))
           + static_cast<double>(end_day - start_day) / 360.0;
}

// 30/360 bond basis ("BB30360"): a 31st start counts as the 30th; a 31st end
// too, when the start counts as the 30th.
inline double bb30360(year_month_day start, year_month_day end) {
    const int d1 = start.day == 31 ? 30 : start.day;
    const int d2 = end.day == 31 && d1 == 30 ? 30 : end.day;
    return thirty_360(start, d1, end, d2);
}

// 30/360 US ("US30360"): like the bond basis, but a start on the last day of
// any month (February included) counts as the 30th. An end at February's end
// keeps its day, except that a period of no days is 0.0, as under every
// convention, when it falls on February's end.
inline double us30360(year_month_day start, year_month_day end) {
    if (day_number(start) == day_number(end)) {
        return 0.0;
    }
    const int d1 = start.day == last_day_of_month(start.year, start.month) ? 30 : start.day;
    const int d2 = end.day == 31 && d1 == 30 ? 30 : end.day;
    return thirty_360(start, d1, end, d2);
}

// 30E/360 Eurobond basis ("EB30360"): every 31st counts as the 30th.
inline double eb30360(year_month_day start, year_month_day end) {
    const int d1 = start.day == 31 ? 30 : start.day;
    const int d2 = end.day == 31 ? 30 : end.day;
    return thirty_360(start, d1, end, d2);
}

}  // namespace ostrel
