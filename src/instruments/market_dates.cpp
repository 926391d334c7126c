/*
 * Turns a quote or a trade into day ordinals, giving nullopt or false as soon as a date it needs
 * cannot be found. Spot comes first, since tenors, forward periods and dated starts are counted
 * from it; the accrual start and end follow, and from them the fixed-leg schedule, the payment
 * days or a future's fixings. find_trade_dates runs that whole chain for one trade, while the
 * other functions each do one step for callers that hold the earlier results. Nothing is kept
 * between calls except what the calendar writes into the caller's notes.
 */
#include "instruments/market_dates.h"

#include "scheduling/tenor.h"

#include <algorithm>

namespace ostrel::curves {

namespace {

// The first day of the contract month `months` after the month counted by
// `count` (year * 12 + month - 1); none outside the years 1 to 9999.
std::optional<std::int32_t> contract_month_start(std::int64_t count, std::int64_t months) {
    // March 2024 is 2024 * 12 + 2 = 24290; three months on, 24293 divides back into year 2024 and
    // remainder 5, which is June.
    const std::int64_t month_index = count + months;
    // The last month accepted is December 9999, index 119999, so a contract whose next month would
    // be January 10000 has no dates.
    if (count < 12 || month_index < 12 || month_index >= 10000 * 12) {
        return std::nullopt;
    }
    return date_ordinal(static_cast<int>(month_index / 12), static_cast<unsigned>(month_index % 12) + 1, 1);
}

// The month's IMM date: its third Wednesday (ordinal % 7 is 3 on Wednesdays).
std::int32_t imm_date(std::int32_t first_day) { return first_day + (3 - first_day % 7 + 7) % 7 + 14; }

}  // namespace

std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions, calendar_notes *notes) {
    const business_calendar calendar = conventions.calendar(notes);
    if (!is_ordinal_in_range(today)) {
        return std::nullopt;
    }
    if (conventions.spot_lag_business) {
        return calendar.advance(today, conventions.spot_lag_days);  // a lag of zero rolls forward
    }
    // Compared by subtraction, so the sum below is formed only once it is known not to pass the
    // last ordinal; today is already in range here.
    if (conventions.spot_lag_days > max_ordinal - today) {
        return std::nullopt;
    }
    return calendar.roll_forward(static_cast<int>(today + conventions.spot_lag_days));
}

std::optional<accrual_dates> instrument_dates(const instrument &quoted, std::int32_t today, std::int32_t spot,
                                              const curve_conventions &conventions, calendar_notes *notes) {
    const business_calendar calendar = conventions.calendar(notes);
    const business_day_convention convention = conventions.business_day;
    // Every tenor here is advanced from its own start: spot, or a FRA's or dated instrument's start.
    const bool end_of_month = tenors_keep_month_ends(conventions.end_of_month);
    // An end still empty after the switch means that no date was found, and the check before the
    // final return turns it into nullopt.
    std::optional<std::int32_t> start = spot;
    std::optional<std::int32_t> unadjusted_end;
    switch (quoted.unit) {
        case maturity_unit::days:
        case maturity_unit::weeks:
        case maturity_unit::months:
        case maturity_unit::years: {
            // The maturity unit codes of tenors are the tenor units'.
            const tenor period{quoted.count, static_cast<tenor_unit>(static_cast<int>(quoted.unit))};
            // Counted from spot even when the quote has a dated start: a 5Y maturity with a 1Y
            // start ends five years after spot. find_trade_dates passes the start in as spot when
            // the tenor should run from it.
            unadjusted_end = unadjusted_advance(spot, period, convention, end_of_month, calendar);
            break;
        }
        case maturity_unit::end_date:
            if (is_ordinal_in_range(quoted.count)) {
                unadjusted_end = static_cast<std::int32_t>(quoted.count);
            }
            break;
        case maturity_unit::overnight:
            // Count 0 runs from today's business day and count 1 from the one after, without using
            // spot. On a Friday with only weekends as holidays, 0 gives Friday to Monday and 1
            // gives Monday to Tuesday.
            start = calendar.roll_forward(today);
            if (start && quoted.count == 1) {
                start = calendar.advance(*start, 1);
            } else if (quoted.count != 0) {
                return std::nullopt;
            }
            if (start) {
                unadjusted_end = calendar.advance(*start, 1);
            }
            break;
        case maturity_unit::forward_months: {
            // The two month counts share one integer, the start in the high 32 bits and the end in
            // the low 32. A 3x6 unpacks to 3 and 6, and its end is 6 - 3 = 3 months after the
            // adjusted start, which can differ from six months after spot.
            const std::int64_t first = quoted.count >> 32;
            const std::int64_t last = quoted.count & 0xffffffff;
            start = advance(spot, {first, tenor_unit::months}, convention, end_of_month, calendar);
            if (start) {
                unadjusted_end =
                    unadjusted_advance(*start, {last - first, tenor_unit::months}, convention, end_of_month, calendar);
            }
            break;
        }
        case maturity_unit::imm_quarter:
        case maturity_unit::calendar_month: {
            // A future's reference period is never adjusted, even when it starts or ends on a holiday.
            const bool quarter = quoted.unit == maturity_unit::imm_quarter;
            const std::optional<std::int32_t> first = contract_month_start(quoted.count, 0);
            const std::optional<std::int32_t> next = contract_month_start(quoted.count, quarter ? 3 : 1);
            if (!first || !next) {
                return std::nullopt;
            }
            // 1 March 2024 is a Friday, remainder 5, so imm_date adds (3 - 5 + 7) % 7 + 14 = 19
            // days and gives 20 March; June's is the 19th, a period of 91 days.
            const std::int32_t reference_start = quarter ? imm_date(*first) : *first;
            const std::int32_t reference_end = quarter ? imm_date(*next) : *next;
            return accrual_dates{reference_start, reference_end, reference_end};
        }
    }
    // Replaces only the start; the end found above stays as it was.
    if (!quoted.starts_at_spot()) {
        // A dated start rolls as a spot-starting end would: a tenor from spot, or a date as given.
        if (quoted.start_unit == maturity_unit::end_date) {
            start = is_ordinal_in_range(quoted.start_count)
                        ? adjust(static_cast<std::int32_t>(quoted.start_count), convention, calendar)
                        : std::nullopt;
        } else {
            const tenor period{quoted.start_count, static_cast<tenor_unit>(static_cast<int>(quoted.start_unit))};
            start = advance(spot, period, convention, end_of_month, calendar);
        }
    }
    const std::optional<std::int32_t> end = unadjusted_end ? adjust(*unadjusted_end, convention, calendar)
                                                            : std::nullopt;
    // Only missing dates fail here. An end on or before the start is still returned, and
    // find_trade_dates rejects it.
    if (!start || !end) {
        return std::nullopt;
    }
    return accrual_dates{*start, *end, *unadjusted_end};
}

std::optional<std::int32_t> payment_date(std::int32_t period_end, const curve_conventions &conventions,
                                         const business_calendar &calendar) {
    return calendar.advance(period_end, conventions.payment_lag);
}

bool fixed_leg_dates(instrument_kind kind, std::int32_t start, std::int32_t end, std::int32_t unadjusted_end,
                     const curve_conventions &conventions, const business_calendar &calendar,
                     std::vector<int> &unadjusted, std::vector<int> &adjusted) {
    if (kind == instrument_kind::ois) {
        const std::optional<int> one_year =
            advance(start, {1, tenor_unit::years}, conventions.business_day,
                    tenors_keep_month_ends(conventions.end_of_month), calendar);
        // Both sides are adjusted dates, so an OIS of exactly one year compares equal and pays
        // once. A start so late that the date a year on does not exist also takes this branch.
        if (!one_year || end <= *one_year) {
            unadjusted.assign({start, unadjusted_end});
            adjusted.assign({start, end});
            return true;
        }
    }
    const schedule_rule rule{conventions.fixed_leg_months, conventions.business_day, conventions.end_of_month,
                             conventions.schedule};
    return make_schedule(start, unadjusted_end, rule, calendar, unadjusted, adjusted);
}

std::optional<std::int32_t> first_fixing(maturity_unit unit, std::int32_t start, const business_calendar &calendar) {
    if (unit == maturity_unit::imm_quarter) {
        return start;
    }
    // A month starting on Saturday 1 June 2024 is covered by the rate fixed on Friday 31 May,
    // which runs over the weekend.
    return calendar.roll_backward(start);
}

bool future_fixings(maturity_unit unit, std::int32_t start, std::int32_t end, const business_calendar &calendar,
                    std::vector<future_fixing> &out) {
    out.clear();
    if (unit == maturity_unit::imm_quarter) {
        out.push_back({start, end, end - start});
        return true;
    }
    std::optional<std::int32_t> day = first_fixing(unit, start, calendar);
    if (!day) {
        return false;
    }
    while (*day < end) {
        const std::optional<std::int32_t> next = calendar.advance(*day, 1);
        if (!next) {
            return false;
        }
        // Clamping to the period makes the counts add up to end - start. For June 2024 with only
        // weekends as holidays, 31 May to 3 June counts 2 days, not 3, and the total is 30.
        out.push_back({*day, *next, std::min(*next, end) - std::max(*day, start)});
        day = next;
    }
    return true;
}

std::optional<trade_dates> find_trade_dates(const instrument &traded, bool end_from_start, std::int32_t today,
                                            const curve_conventions &conventions, calendar_notes *notes) {
    const std::optional<std::int32_t> spot = spot_date(today, conventions, notes);
    if (!spot) {
        return std::nullopt;
    }
    trade_dates found;
    found.spot = *spot;
    std::optional<accrual_dates> dates;
    if (end_from_start && !traded.starts_at_spot()) {
        // The start rolls as a spot-starting end of that tenor or date would,
        // and the trade runs from it as a spot-starting one runs from spot.
        const instrument start_only{instrument_kind::swap, traded.start_unit, traded.start_count, 0.0};
        // The start's tenor or date is passed as a maturity, so the rolled start comes back as
        // this result's end.
        const std::optional<accrual_dates> start = instrument_dates(start_only, today, *spot, conventions, notes);
        if (!start) {
            return std::nullopt;
        }
        instrument from_start = traded;
        // Zero days from the date passed as spot, so the start is not applied a second time.
        // found.spot keeps the market's real spot.
        from_start.start_unit = maturity_unit::days;
        from_start.start_count = 0;
        dates = instrument_dates(from_start, today, start->end, conventions, notes);
    } else {
        dates = instrument_dates(traded, today, *spot, conventions, notes);
    }
    // The loops below rely on this order: with the end after the start a future has at least one
    // fixing, so fixings.back() exists.
    if (!dates || dates->end <= dates->start) {
        return std::nullopt;
    }
    found.start = dates->start;
    found.end = dates->end;
    const business_calendar calendar = conventions.calendar(notes);
    if (traded.kind == instrument_kind::swap || traded.kind == instrument_kind::ois) {
        std::vector<int> unadjusted;
        if (!fixed_leg_dates(traded.kind, dates->start, dates->end, dates->unadjusted_end, conventions, calendar,
                             unadjusted, found.periods)) {
            return std::nullopt;
        }
    } else {
        found.periods.assign({dates->start, dates->end});
    }
    const bool late = pays_late(traded.kind, conventions);
    // Starts at 1 because periods[0] is the start; payments[i - 1] belongs to the period ending at
    // periods[i].
    for (std::size_t i = 1; i < found.periods.size(); ++i) {
        // Without a lag the period's end is taken as it stands, since advancing by zero would roll
        // it forward and could move a future's unadjusted end.
        const std::optional<std::int32_t> paid = late ? payment_date(found.periods[i], conventions, calendar)
                                                      : std::optional<std::int32_t>(found.periods[i]);
        if (!paid) {
            return std::nullopt;
        }
        found.payments.push_back(*paid);
    }
    if (traded.kind == instrument_kind::future) {
        std::vector<future_fixing> fixings;
        if (!future_fixings(traded.unit, dates->start, dates->end, calendar, fixings)) {
            return std::nullopt;
        }
        for (const future_fixing &fixing : fixings) {
            found.fixings.push_back(fixing.day);
            found.counted.push_back(fixing.counted);
        }
        // Closes the last interval, so counted[i] spans fixings[i] to fixings[i + 1]; the June
        // 2024 example has 21 counts and 22 days.
        found.fixings.push_back(fixings.back().next);
    }
    return found;
}

}  // namespace ostrel::curves
