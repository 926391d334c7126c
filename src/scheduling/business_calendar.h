// A business-day calendar: weekend days by weekday and holidays as a sorted
// array of day ordinals that the calendar views but does not own, so that one
// resolved holiday array serves any number of calendars. Queries allocate
// nothing; a query that would leave the years 1 to 9999 has no result.
#pragma once

#include "scheduling/day_ordinal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel {

// Weekend masks: bit k set when the days with ordinal % 7 == k are weekend days.
constexpr unsigned no_weekend = 0;
constexpr unsigned saturday_sunday = 1u << 6 | 1u << 0;
constexpr unsigned every_weekday = 0x7f;

// Whether `count` holidays make a calendar's: strictly ascending day ordinals
// in the years 1 to 9999, as the lookups' binary search needs.
inline bool valid_holidays(const std::int32_t *holidays, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_ordinal_in_range(holidays[i]) || (i > 0 && holidays[i - 1] >= holidays[i])) {
            return false;
        }
    }
    return true;
}

struct business_calendar {
    const std::int32_t *holidays = nullptr;  // ascending day ordinals
    std::size_t holiday_count = 0;
    unsigned weekend_mask = no_weekend;

    // Days outside the years 1 to 9999 are no business days.
    bool is_business_day(int date) const {
        if (!is_ordinal_in_range(date) || (weekend_mask >> (date % 7) & 1u) != 0) {
            return false;
        }
        return !std::binary_search(holidays, holidays + holiday_count, date);
    }

    // The first business day on or after `date`.
    std::optional<int> roll_forward(int date) const { return roll(date, 1); }

    // The last business day on or before `date`.
    std::optional<int> roll_backward(int date) const { return roll(date, -1); }

    // `n` business days after `date` (before it when `n` is negative), counting
    // from `date` whether or not it is a business day; zero rolls forward.
    std::optional<int> advance(int date, long long n) const {
        if (n == 0) {
            return roll_forward(date);
        }
        if (!is_ordinal_in_range(date) || (weekend_mask & every_weekday) == every_weekday) {
            return std::nullopt;
        }
        // Each business day is a day on at least: more than the days left has no result.
        if (n > max_ordinal - date || n < min_ordinal - date) {
            return std::nullopt;
        }
        if (every_day_is_a_business_day()) {
            return static_cast<int>(date + n);  // plain arithmetic rather than a walk of the days
        }
        const int step = n > 0 ? 1 : -1;
        for (long long left = n > 0 ? n : -n; left > 0; --left) {
            do {
                date += step;
                if (!is_ordinal_in_range(date)) {
                    return std::nullopt;
                }
            } while (!is_business_day(date));
        }
        return date;
    }

    bool every_day_is_a_business_day() const { return holiday_count == 0 && (weekend_mask & every_weekday) == 0; }

private:
    std::optional<int> roll(int date, int step) const {
        if ((weekend_mask & every_weekday) == every_weekday) {
            return std::nullopt;  // no business day anywhere: do not walk the years
        }
        for (; is_ordinal_in_range(date); date += step) {
            if (is_business_day(date)) {
                return date;
            }
        }
        return std::nullopt;
    }
};

// Every day a business day: unadjusted calendar-day arithmetic.
inline constexpr business_calendar calendar_days{};
// No holidays, Saturdays and Sundays off.
inline constexpr business_calendar weekends_only{nullptr, 0, saturday_sunday};

}  // namespace ostrel
