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

// The spot lag from today, never before it and whatever the instruments'
// business-day rule: a lag of n > 0 business days is the n-th business day
// after today, counted from today whether or not it is one, and a lag of 0
// is today rolled forward to a business day; a lag in calendar days is today
// plus the lag rolled forward to a business day. A day outside the holiday
// years that the count steps onto is noted in `notes` when given.
std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions,
                                      calendar_notes *notes = nullptr);

struct accrual_dates {
    std::int32_t start;
    std::int32_t end;
    // The end before the business-day adjustment: a swap's schedule is
    // generated from it, so its periods keep the day of the month.
    std::int32_t unadjusted_end;
};

// Tenors run from spot to the tenor after it, adjusted; an end date is
// adjusted as given; ON and TN run one business day from today's or the next
// business day; a FRA AxB runs from A months after spot to B - A months after that;
// a future runs over its reference period, unadjusted: from its month's IMM
// date to the IMM date three months later, or over its calendar month (to the
// next month's first day).
// A swap or OIS with a start begins there, a tenor from spot or a date, adjusted.
std::optional<accrual_dates> instrument_dates(const instrument &quoted, std::int32_t today, std::int32_t spot,
                                              const curve_conventions &conventions, calendar_notes *notes = nullptr);

}  // namespace ostrel::curves
