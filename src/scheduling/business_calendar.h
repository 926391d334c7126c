// A business-day calendar: weekend days by weekday and holidays as a sorted
// array of day ordinals that the calendar views but does not own, so that one
// resolved holiday array serves any number of calendars. The holidays are
// known for a span of days only (the years they were resolved for): a day
// outside it is neither a business day nor not one, so a query that would
// step onto it has no result, as one that would leave the years 1 to 9999,
// and the day is noted where the caller asks. Queries allocate nothing.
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

// What date queries met that made them fail, for the caller to name: the
// first day outside the known days a query stepped onto, and the first day
// of the first month without a business day that a month end was asked of.
struct calendar_notes {
    int unknown_day = 0;
    int closed_month = 0;
};

struct business_calendar {
    const std::int32_t *holidays = nullptr;  // ascending day ordinals
    std::size_t holiday_count = 0;
    unsigned weekend_mask = no_weekend;
    // The days whose holidays are known, both included.
    int first_known = min_ordinal;
    int last_known = max_ordinal;
    // When set, what made queries fail is noted here (the first of each kind).
    calendar_notes *notes = nullptr;

    // Whether the holidays of `date` are known (a day of the years 1 to 9999).
    bool knows(int date) const { return is_ordinal_in_range(date) && first_known <= date && date <= last_known; }

    // Days outside the years 1 to 9999 or the known days are no business days.
    bool is_business_day(int date) const { return business(date).value_or(false); }

    // Whether the calendar knows every day's holidays: no span to leave.
    bool knows_every_day() const { return first_known <= min_ordinal && last_known >= max_ordinal; }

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
        if (every_day_is_a_business_day() && knows_every_day()) {
            return static_cast<int>(date + n);  // plain arithmetic rather than a walk of the days
        }
        const int step = n > 0 ? 1 : -1;
        for (long long left = n > 0 ? n : -n; left > 0; --left) {
            std::optional<bool> open;
            do {
                date += step;
                open = business(date);
                if (!open) {
                    return std::nullopt;
                }
            } while (!*open);
        }
        return date;
    }

    bool every_day_is_a_business_day() const { return holiday_count == 0 && (weekend_mask & every_weekday) == 0; }

private:
    // Whether `date` is a business day; none outside the years or the known
    // days, an unknown one noted.
    std::optional<bool> business(int date) const {
        if (!is_ordinal_in_range(date)) {
            return std::nullopt;
        }
        if (date < first_known || date > last_known) {
            if (notes != nullptr && notes->unknown_day == 0) {
                notes->unknown_day = date;
            }
            return std::nullopt;
        }
        if ((weekend_mask >> (date % 7) & 1u) != 0) {
            return false;
        }
        return !std::binary_search(holidays, holidays + holiday_count, date);
    }

    std::optional<int> roll(int date, int step) const {
        if ((weekend_mask & every_weekday) == every_weekday) {
            return std::nullopt;  // no business day anywhere: do not walk the years
        }
        for (;; date += step) {
            const std::optional<bool> open = business(date);
            if (!open) {
                return std::nullopt;
            }
            if (*open) {
                return date;
            }
        }
    }
};

// Every day a business day: unadjusted calendar-day arithmetic.
inline constexpr business_calendar calendar_days{};
// No holidays, Saturdays and Sundays off.
inline constexpr business_calendar weekends_only{nullptr, 0, saturday_sunday};

}  // namespace ostrel
