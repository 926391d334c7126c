// The dates of a curve's instruments under its conventions: the spot date and
// each instrument's accrual start and end, by the scheduling library's
// business-day arithmetic. A date outside the years 1 to 9999 is no date
// (nullopt), whatever the count.
#pragma once

#include "curves/curve_conventions.h"
#include "curves/instrument.h"

#include <cstdint>
#include <optional>

namespace ostrel::curves {

// Today rolled forward to a business day, then the spot lag: business days of
// the calendar, or calendar days adjusted by the business-day convention.
std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions);

struct accrual_dates {
    std::int32_t start;
    std::int32_t end;
    // The end before the business-day adjustment: a swap's schedule is
    // generated from it, so its periods keep the day of the month.
    std::int32_t unadjusted_end;
};

// Tenors run from spot to the tenor after it, adjusted; an end date is
// adjusted as given; ON and TN run one business day from today's or the next
// business day; a FRA AxB runs from A months after spot to B - A months after that.
std::optional<accrual_dates> instrument_dates(const instrument &quoted, std::int32_t today, std::int32_t spot,
                                              const curve_conventions &conventions);

}  // namespace ostrel::curves
