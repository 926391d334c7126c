// Unadjusted date arithmetic on day ordinals: spot, tenors, month steps and
// fixed-leg payment dates, as the curve package's dates module does them. A
// date outside the years 1 to 9999 is no date (nullopt), whatever the count.
#pragma once

#include "conventions/calendar_date.h"
#include "curves/curve_conventions.h"
#include "curves/instrument.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::curves {

// A date as both its ordinal and its calendar fields, which the day counts take.
struct schedule_date {
    std::int32_t ordinal;
    year_month_day date;
};

// The same day `months` later (or earlier), clipped to the end of a shorter month.
std::optional<schedule_date> add_months(year_month_day date, std::int64_t months);
std::optional<std::int32_t> add_months(std::int32_t ordinal, std::int64_t months);

std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions);

// The instrument's end: its tenor added to spot, or its end date.
std::optional<std::int32_t> maturity_date(const instrument &quoted, std::int32_t spot);

// Period end dates of a leg from `start` to `end`, generated backward from
// `end` every `months` months; an irregular period, if any, comes first.
// Written into `payments` (cleared first) so that its storage is reused.
void payment_dates(std::int32_t start, std::int32_t end, int months, std::vector<schedule_date> &payments);

}  // namespace ostrel::curves
