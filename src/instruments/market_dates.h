// The dates of a curve's instruments under its conventions: the spot date and
// each instrument's accrual start and end, by the scheduling library's
// business-day arithmetic. A date outside the years 1 to 9999 is no date
// (nullopt), whatever the count.
#pragma once

#include "scheduling/curve_conventions.h"
#include "instruments/instrument.h"

#include <cstdint>
#include <optional>
#include <vector>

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

// Whether both legs of the instrument pay the conventions' payment lag after
// each period's end: swaps and OIS under a lag; deposits, FRAs and futures never.
inline bool pays_late(instrument_kind kind, const curve_conventions &conventions) {
    return conventions.payment_lag > 0 && (kind == instrument_kind::swap || kind == instrument_kind::ois);
}

// The payment lag's business days after a period's end, the n-th business
// day after it whether or not it is one; nullopt past the last date.
std::optional<std::int32_t> payment_date(std::int32_t period_end, const curve_conventions &conventions,
                                         const business_calendar &calendar);

// A swap's or OIS's fixed-leg dates from its start to its end, adjusted, into
// `adjusted` (its start first), the dates before adjustment into `unadjusted`:
// the conventions' schedule, except that an OIS of a year or less from its
// start pays once, as its market quotes it. False when no schedule fits
// (make_schedule's failures).
bool fixed_leg_dates(instrument_kind kind, std::int32_t start, std::int32_t end, std::int32_t unadjusted_end,
                     const curve_conventions &conventions, const business_calendar &calendar,
                     std::vector<int> &unadjusted, std::vector<int> &adjusted);

// The first day whose overnight rate a future reads: its reference period's
// start, or for a one-month contract the business day on or before it.
std::optional<std::int32_t> first_fixing(maturity_unit unit, std::int32_t start, const business_calendar &calendar);

// One overnight rate a future reads: fixed on `day`, running to `next`, and
// counting for `counted` calendar days of the reference period.
struct future_fixing {
    std::int32_t day;
    std::int32_t next;
    std::int32_t counted;
};

// A future's fixings over its reference period start to end, into `out`
// (cleared first), the one walk that its terms and its trades read: a
// three-month contract's one compounded rate over the whole period; a
// one-month contract's business days from its first fixing, each to the next
// business day, counting the days from it (or the month's start) to the next
// (or the month's end), the last running past the month's end. False when a
// day cannot be found; a step onto a day outside the holidays is noted in the
// calendar's notes, for the caller to read.
bool future_fixings(maturity_unit unit, std::int32_t start, std::int32_t end, const business_calendar &calendar,
                    std::vector<future_fixing> &out);

// What a trade reads: its spot, start and end (a future's reference period),
// its periods (a swap's or OIS's fixed-leg dates, start first; else its start
// and end), each period's payment date (its end, or the payment lag after it
// for a swap or OIS), and a future's overnight fixing days (future_fixings'
// days, then the last one's next: a three-month contract's start and end) with
// the calendar days of the reference period each fixing counts.
struct trade_dates {
    std::int32_t spot = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::vector<int> periods;
    std::vector<int> payments;
    std::vector<int> fixings;
    std::vector<int> counted;  // one fewer than fixings: fixings[i] to fixings[i + 1]
};

// The dates of `traded` as a quote's, with its start counted from spot; or,
// with `end_from_start`, its end a tenor or date from its start (spot when
// it has none), the start rolled as a dated quote's is. Nullopt when a date
// cannot be found (noted in `notes`, as instrument_dates) or the end is not
// after the start.
std::optional<trade_dates> find_trade_dates(const instrument &traded, bool end_from_start, std::int32_t today,
                                            const curve_conventions &conventions, calendar_notes *notes = nullptr);

}  // namespace ostrel::curves
