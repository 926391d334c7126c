// A leg's schedule: its period ends from start to end, every so many months,
// generated backward from the end (a short first period when the months do not
// fit) or forward from the start (a short last period), each date then
// adjusted by the leg's business-day convention. Accrual runs on the adjusted
// dates; the unadjusted ones are the dates before adjustment.
#pragma once

#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"
#include "scheduling/month_end.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace ostrel {

enum class date_generation { backward, forward };
constexpr int date_generation_count = 2;

struct schedule_rule {
    int months;  // between regular period ends, 1 or more
    business_day_convention convention = business_day_convention::modified_following;
    // Where the rule holds for the start (keeps_month_ends), with backward
    // generation an end at a month end (is_month_end under
    // month_end_calendar), with forward generation a start at one, puts every
    // date generated on the last business day of its month.
    end_of_month_rule end_of_month = end_of_month_rule::never;
    date_generation generation = date_generation::backward;
};

// Writes the dates from start to end, both included, into `unadjusted` and
// `adjusted` (cleared first, so that a caller reusing them allocates only
// while they grow). A generated date whose adjusted date does not lie strictly
// between the adjusted dates around it is left out, so every period is at least
// a day long. Returns false, with both empty, when start is not before end,
// a date is outside the years 1 to 9999 or adjusts out of them, the months are
// not positive, a month to roll to has no business day, or the start and end
// adjust to the same day.
inline bool make_schedule(int start, int end, const schedule_rule &rule, const business_calendar &calendar,
                          std::vector<int> &unadjusted, std::vector<int> &adjusted) {
    unadjusted.clear();
    adjusted.clear();
    if (!is_ordinal_in_range(start) || !is_ordinal_in_range(end) || start >= end || rule.months < 1) {
        return false;
    }
    const bool backward = rule.generation == date_generation::backward;
    const int seed = backward ? end : start;
    const business_calendar &month_ends = month_end_calendar(rule.convention, calendar);
    const bool on_month_ends =
        keeps_month_ends(rule.end_of_month, start, month_ends) && is_month_end(seed, month_ends);
    const auto fail = [&] {
        unadjusted.clear();
        adjusted.clear();
        return false;
    };

    unadjusted.push_back(start);
    for (long long step = 1;; ++step) {
        const long long months = (backward ? -step : step) * rule.months;
        if (!month_after(seed, months)) {
            break;  // past the first or last year, so past the start or the end
        }
        // Whether a period end lies within the leg goes by the same day of the
        // month; only then does the end-of-month rule move it to the month's
        // end. A seed on the 30th of a 31-day month thus makes no one-day stub
        // on the 31st next to a start on the 30th.
        const std::optional<int> same_day = add_months(seed, months);
        if (!same_day || *same_day <= start || *same_day >= end) {
            break;
        }
        const std::optional<int> date = on_month_ends ? month_end(seed, months, month_ends) : same_day;
        if (!date) {
            return fail();  // a month without a business day
        }
        if (*date <= start || *date >= end) {
            break;
        }
        unadjusted.push_back(*date);
    }
    unadjusted.push_back(end);
    if (backward) {
        std::reverse(unadjusted.begin() + 1, unadjusted.end() - 1);
    }

    const std::optional<int> adjusted_end = adjust(end, rule.convention, calendar);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < unadjusted.size(); ++i) {
        const std::optional<int> date = i + 1 == unadjusted.size() ? adjusted_end
                                                                   : adjust(unadjusted[i], rule.convention, calendar);
        if (!date || !adjusted_end) {
            return fail();
        }
        const bool interior = i != 0 && i + 1 != unadjusted.size();
        if (interior && (*date <= adjusted.back() || *date >= *adjusted_end)) {
            continue;
        }
        unadjusted[kept++] = unadjusted[i];
        adjusted.push_back(*date);
    }
    unadjusted.resize(kept);
    if (adjusted.front() >= adjusted.back()) {
        return fail();
    }
    return true;
}

}  // namespace ostrel
