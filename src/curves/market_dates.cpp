/*
 * Turns a spot lag or a quoted maturity into calendar dates under the curve's holiday and
 * business-day conventions. spot_date comes first, since instrument_dates counts most maturities
 * from its result. An end date is worked out unadjusted, then moved by the business-day rule, and
 * both forms are returned. A date that cannot be formed travels as an empty optional through every
 * step.
 */
#include "curves/market_dates.h"

#include "scheduling/tenor.h"

namespace ostrel::curves {

namespace {

// Beyond this many units of any tenor, every end date lies past 9999-12-31; the
// bound keeps the counts within an int.
constexpr std::int64_t max_tenor_count = 4'000'000;

// The date a tenor after `date`, before the business-day adjustment: business
// days are counted as such, months and years keep to month ends under the
// end-of-month rule.
std::optional<std::int32_t> unadjusted_tenor_after(std::int32_t date, std::int64_t count, tenor_unit unit,
                                                   const curve_conventions &conventions) {
    // Tested before any arithmetic, so the products below cannot overflow: the largest, 12 *
    // 4,000,000 months, is 48,000,000.
    if (count > max_tenor_count || count < -max_tenor_count) {
        return std::nullopt;
    }
    const business_calendar calendar = conventions.calendar();
    switch (unit) {
        case tenor_unit::days:
            if (conventions.holidays.empty() && conventions.weekend_mask == no_weekend) {
                // Every day a business day: plain arithmetic rather than a walk of the days.
                const std::int64_t end = std::int64_t{date} + count;
                return is_ordinal_in_range(end) ? std::optional<std::int32_t>(static_cast<std::int32_t>(end))
                                                : std::nullopt;
            }
            return calendar.advance(date, static_cast<int>(count));
        case tenor_unit::weeks: {
            const std::int64_t end = std::int64_t{date} + 7 * count;
            return is_ordinal_in_range(end) ? std::optional<std::int32_t>(static_cast<std::int32_t>(end))
                                            : std::nullopt;
        }
        case tenor_unit::months:
        case tenor_unit::years:
            return add_months(date, unit == tenor_unit::years ? 12 * count : count, conventions.end_of_month,
                              month_end_calendar(conventions.business_day, calendar));
    }
    return std::nullopt;
}

// An empty date passes straight through, so callers can chain this without testing first.
std::optional<std::int32_t> adjusted(std::optional<std::int32_t> date, const curve_conventions &conventions) {
    return date ? adjust(*date, conventions.business_day, conventions.calendar()) : std::nullopt;
}

std::optional<std::int32_t> tenor_after(std::int32_t date, std::int64_t count, tenor_unit unit,
                                        const curve_conventions &conventions) {
    return adjusted(unadjusted_tenor_after(date, count, unit, conventions), conventions);
}

}  // namespace

std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions) {
    const business_calendar calendar = conventions.calendar();
    if (conventions.spot_lag_business) {
        // Today may itself be a holiday, so it is rolled to a business day before the lag is
        // counted. With a Saturday and Sunday weekend and a lag of 2, a Saturday rolls to Monday
        // and spot is Wednesday.
        const std::optional<int> business_today = calendar.roll_forward(today);
        if (!business_today) {
            return std::nullopt;
        }
        return calendar.advance(*business_today, conventions.spot_lag_days);
    }
    // The lag here is in calendar days, and the business-day rule is applied once at the end. The
    // sum is taken in 64 bits so that the range check sees the true value.
    const std::int64_t lagged = std::int64_t{today} + conventions.spot_lag_days;
    if (!is_ordinal_in_range(lagged)) {
        return std::nullopt;
    }
    return adjust(static_cast<int>(lagged), conventions.business_day, calendar);
}

std::optional<accrual_dates> instrument_dates(const instrument &quoted, std::int32_t today, std::int32_t spot,
                                              const curve_conventions &conventions) {
    const business_calendar calendar = conventions.calendar();
    // Spot is the default start; overnight and forward_months replace it. The end stays empty
    // until a case sets it, and an empty end gives no result.
    std::optional<std::int32_t> start = spot;
    std::optional<std::int32_t> unadjusted_end;
    switch (quoted.unit) {
        case maturity_unit::days:
        case maturity_unit::weeks:
        case maturity_unit::months:
        case maturity_unit::years: {
            // The maturity unit codes of tenors are the tenor units'.
            const auto unit = static_cast<tenor_unit>(static_cast<int>(quoted.unit));
            unadjusted_end = unadjusted_tenor_after(spot, quoted.count, unit, conventions);
            break;
        }
        case maturity_unit::end_date:
            // An ordinal out of range leaves the end empty, and this check also makes the
            // narrowing cast below lossless.
            if (is_ordinal_in_range(quoted.count)) {
                unadjusted_end = static_cast<std::int32_t>(quoted.count);
            }
            break;
        case maturity_unit::overnight:
            // Overnight periods start from today, not spot. Count 0 starts on today's business day
            // and count 1 on the next; other counts give no result. With a Saturday and Sunday
            // weekend, a Friday with count 1 runs from Monday to Tuesday.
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
            // One count packs two month numbers, the start in the high 32 bits and the end in the
            // low 32. 3 * 2^32 + 6 unpacks to 3 and 6.
            const std::int64_t first = quoted.count >> 32;
            const std::int64_t last = quoted.count & 0xffffffff;
            start = tenor_after(spot, first, tenor_unit::months, conventions);
            if (start) {
                // The length, 6 - 3 = 3 months in that example, is counted from the adjusted start
                // rather than from spot, so a shifted start shifts the end as well.
                unadjusted_end = unadjusted_tenor_after(*start, last - first, tenor_unit::months, conventions);
            }
            break;
        }
    }
    const std::optional<std::int32_t> end = adjusted(unadjusted_end, conventions);
    if (!start || !end) {
        return std::nullopt;
    }
    return accrual_dates{*start, *end, *unadjusted_end};
}

}  // namespace ostrel::curves
