// Business-day conventions: how a date that is no business day moves to one.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/day_ordinal.h"

#include <optional>

namespace ostrel {

enum class business_day_convention {
    unadjusted,          // the date as it is
    following,           // the next business day
    modified_following,  // the next, unless it is in the next month: then the previous
    preceding,           // the previous business day
    modified_preceding,  // the previous, unless it is in the previous month: then the next
};
constexpr int business_day_convention_count = 5;

namespace convention_detail {

inline bool same_month(int a, int b) {
    const year_month_day x = date_of_ordinal(a);
    const year_month_day y = date_of_ordinal(b);
    return x.year == y.year && x.month == y.month;
}

}  // namespace convention_detail

// The business day `date` moves to; none when the move leaves the years 1 to 9999.
inline std::optional<int> adjust(int date, business_day_convention convention, const business_calendar &calendar) {
    if (!is_ordinal_in_range(date)) {
        return std::nullopt;
    }
    switch (convention) {
    case business_day_convention::unadjusted:
        return date;
    case business_day_convention::following:
        return calendar.roll_forward(date);
    case business_day_convention::preceding:
        return calendar.roll_backward(date);
    case business_day_convention::modified_following: {
        const std::optional<int> later = calendar.roll_forward(date);
        if (later && convention_detail::same_month(*later, date)) {
            return later;
        }
        return calendar.roll_backward(date);
    }
    case business_day_convention::modified_preceding: {
        const std::optional<int> earlier = calendar.roll_backward(date);
        if (earlier && convention_detail::same_month(*earlier, date)) {
            return earlier;
        }
        return calendar.roll_forward(date);
    }
    }
    return std::nullopt;  // not a convention
}

}  // namespace ostrel
