#include "curves/market_dates.h"

#include "scheduling/tenor.h"

namespace ostrel::curves {

namespace {

// Beyond this many units of any tenor, every end date lies past 9999-12-31; the
// bound keeps the counts within an int.
constexpr std::int64_t max_tenor_count = 4'000'000;

std::optional<std::int32_t> tenor_after(std::int32_t date, std::int64_t count, tenor_unit unit,
                                        const curve_conventions &conventions) {
    if (count > max_tenor_count || count < -max_tenor_count) {
        return std::nullopt;
    }
    const business_calendar calendar = conventions.calendar();
    if (unit == tenor_unit::days && conventions.holidays.empty() && conventions.weekend_mask == no_weekend) {
        // Every day a business day: plain arithmetic rather than a walk of the days.
        const std::int64_t end = std::int64_t{date} + count;
        return is_ordinal_in_range(end) ? std::optional<std::int32_t>(static_cast<std::int32_t>(end)) : std::nullopt;
    }
    return advance(date, tenor{static_cast<int>(count), unit}, conventions.business_day, conventions.end_of_month,
                   calendar);
}

}  // namespace

std::optional<std::int32_t> spot_date(std::int32_t today, const curve_conventions &conventions) {
    const business_calendar calendar = conventions.calendar();
    if (conventions.spot_lag_business) {
        const std::optional<int> business_today = calendar.roll_forward(today);
        if (!business_today) {
            return std::nullopt;
        }
        return calendar.advance(*business_today, conventions.spot_lag_days);
    }
    const std::int64_t lagged = std::int64_t{today} + conventions.spot_lag_days;
    if (!is_ordinal_in_range(lagged)) {
        return std::nullopt;
    }
    return adjust(static_cast<int>(lagged), conventions.business_day, calendar);
}

std::optional<accrual_dates> instrument_dates(const instrument &quoted, std::int32_t today, std::int32_t spot,
                                              const curve_conventions &conventions) {
    const business_calendar calendar = conventions.calendar();
    std::optional<std::int32_t> start = spot;
    std::optional<std::int32_t> end;
    switch (quoted.unit) {
        case maturity_unit::days: end = tenor_after(spot, quoted.count, tenor_unit::days, conventions); break;
        case maturity_unit::weeks: end = tenor_after(spot, quoted.count, tenor_unit::weeks, conventions); break;
        case maturity_unit::months: end = tenor_after(spot, quoted.count, tenor_unit::months, conventions); break;
        case maturity_unit::years: end = tenor_after(spot, quoted.count, tenor_unit::years, conventions); break;
        case maturity_unit::end_date:
            if (is_ordinal_in_range(quoted.count)) {
                end = adjust(static_cast<int>(quoted.count), conventions.business_day, calendar);
            }
            break;
        case maturity_unit::overnight:
            start = calendar.roll_forward(today);
            if (start && quoted.count == 1) {
                start = calendar.advance(*start, 1);
            } else if (quoted.count != 0) {
                return std::nullopt;
            }
            if (start) {
                end = calendar.advance(*start, 1);
            }
            break;
        case maturity_unit::forward_months: {
            const std::int64_t first = quoted.count >> 32;
            const std::int64_t last = quoted.count & 0xffffffff;
            start = tenor_after(spot, first, tenor_unit::months, conventions);
            if (start) {
                end = tenor_after(*start, last - first, tenor_unit::months, conventions);
            }
            break;
        }
    }
    if (!start || !end) {
        return std::nullopt;
    }
    return accrual_dates{*start, *end};
}

}  // namespace ostrel::curves
