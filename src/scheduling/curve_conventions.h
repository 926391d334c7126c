// Everything but the quotes and the date that a curve build depends on: day
// counts, the holiday calendar (sorted day ordinals resolved by the caller for
// the years the curve needs), the business-day rule, the spot lag, the swap
// schedule and the interpolation. The defaults, unadjusted calendar days with
// linear zero rates, are the member initialisers below and nowhere else: the
// engine's Python binding reads them from a default-constructed value.
#pragma once

#include "conventions/compounding.h"
#include "scheduling/day_count.h"
#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/schedule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

enum class curve_interpolation : int {
    linear_zero,          // zero rates linear in the date, flat outside the pillars
    log_linear_discount,  // ln DF linear in time from 1 at today, the last forward held beyond
    // Smooth, non-local interpolations, solved for all pillars at once (builders/global_solve.cpp):
    natural_cubic_zero,          // interpolation/natural_cubic_zero.h
    natural_log_cubic_discount,  // interpolation/natural_log_cubic_discount.h
    monotone_convex,             // interpolation/monotone_convex.h
};
constexpr int curve_interpolation_count = 5;

// Whether an interpolation is non-local: each pillar moves the curve before it,
// so the pillars are solved together rather than one by one.
constexpr bool is_smooth(curve_interpolation interpolation) {
    return interpolation == curve_interpolation::natural_cubic_zero
           || interpolation == curve_interpolation::natural_log_cubic_discount
           || interpolation == curve_interpolation::monotone_convex;
}

// The longest payment lag taken, in business days: markets pay a few days
// late; a lag beyond a month of business days is a mistake, not a market.
constexpr int max_payment_lag = 30;

struct curve_conventions {
    std::int64_t spot_lag_days = 2;  // from today to spot
    bool spot_lag_business = false;  // counted in business days of the calendar, else calendar days
    compounding_code compounding = CONTINUOUS;  // of the curve's zero rates
    day_count time_basis = day_count::act365;  // the curve's times from today
    day_count deposit_day_count = day_count::act360;
    day_count fixed_day_count = day_count::bb30360;
    int fixed_leg_months = 12;  // months between a swap's fixed payments
    // The term index of a forecast curve (built on a separate discount curve):
    // its tenor in months, the floating leg's period, and its day count.
    int float_leg_months = 6;
    day_count float_day_count = day_count::act360;
    // Business days of the calendar after each period's end that both legs of
    // a swap or OIS pay, rolled following; 0 pays at the period's end.
    int payment_lag = 0;
    business_day_convention business_day = business_day_convention::unadjusted;
    end_of_month_rule end_of_month = end_of_month_rule::never;
    date_generation schedule = date_generation::backward;
    curve_interpolation interpolation = curve_interpolation::linear_zero;
    std::vector<std::int32_t> holidays;  // ascending day ordinals, weekend days left out
    // Jumps of the discount factor: every date strictly after jump_dates[i]
    // (ascending ordinals, none before today) has its discount factor times
    // jump_factors[i]. The pillars hold the smooth part.
    std::vector<std::int32_t> jump_dates;
    std::vector<double> jump_factors;
    unsigned weekend_mask = no_weekend;  // as business_calendar's
    // The years whose holidays are given: the engine steps onto no day outside them.
    int first_holiday_year = 1;
    int last_holiday_year = 9999;
    double lo = -1.0;  // bracket of the zero rate solved for
    double hi = 1.0;
    double xtol = 1e-15;

    // A view of the holidays: valid while the conventions live unchanged. A day
    // outside the holiday years that a query steps onto is noted in `notes`.
    business_calendar calendar(calendar_notes *notes = nullptr) const {
        return {holidays.data(), holidays.size(), weekend_mask, date_ordinal(first_holiday_year, 1, 1),
                date_ordinal(last_holiday_year, 12, 31), notes};
    }
};

// Throws std::invalid_argument naming the first field out of its range.
void check_conventions(const curve_conventions &conventions);

// Throws std::invalid_argument unless the holidays are valid_holidays.
void check_holidays(const std::int32_t *holidays, std::size_t count);

}  // namespace ostrel::curves
