// Why a curve could not be built, as data: the curve package words the message.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel::curves {

enum class failure_code : int {
    no_instruments,        // nothing to build from
    spot_out_of_range,     // today plus the spot lag lies past 9999-12-31
    end_out_of_range,      // `instrument` ends outside the years 1 to 9999, or pays the payment lag after
                           // its period ending on `end_date` (when not 0) past them
    duplicate_end,         // `instrument` and `other` end on `end_date`
    end_not_after_spot,    // `instrument` ends on `end_date`, not after `spot` (its start when it has one)
    empty_bracket,         // the search floor `lo` is not below `hi`
    no_root,               // no rate in [lo, hi] reproduces the quote; the solver's `message`
    bad_discount_factor,   // a pillar's discount factor `value` is not finite and positive
    equal_times,           // log-linear `instrument` ends on `end_date` at the same time on the time basis as
                           // `other` on `other_end_date` (or as today when `other` is -1)
    outside_holidays,      // the dates of `instrument` (-1: the spot date) step onto `end_date`, a day
                           // outside the years whose holidays the conventions carry
    closed_month,          // the dates of `instrument` roll to the month of `end_date` (its first day),
                           // which has no business day
    future_started,        // future `instrument` needs the overnight rate of `end_date`, before today: a
                           // fixing the curve does not have
    start_before_today,    // `instrument` starts on `spot` (its own start), before today
    not_on_forecast_curve,  // `instrument`, an OIS or a future, quotes the overnight rate: a forecast curve
                            // of a term index takes none
    basis_without_curves,  // basis swap `instrument` needs a discount curve and the other index's curve
    not_converged,         // the global solve left `instrument` worst repriced, `value` off its quote
    global_forecast,       // a forecast curve of a term index under a smooth interpolation or with jumps
    too_many_pillars,      // more quotes than max_global_pillars (curves/global_curve.h) for a curve solved
                           // for all pillars at once
    not_repriced,          // `instrument` reads the curve past its pillar, ending on `end_date`, and the
                           // repeat passes left it `value` off its quote
};

struct build_failure {
    failure_code code;
    std::int32_t instrument = -1;  // index into the instruments as given; -1 for none
    std::int32_t other = -1;       // the second instrument of a duplicate end date
    std::int32_t end_date = 0;     // ordinal of the instrument's end date, 0 when it has none
    std::int32_t spot = 0;         // ordinal of the spot date, 0 when it has none
    std::int32_t other_end_date = 0;  // ordinal of `other`'s end date for equal times, 0 otherwise
    // For no_root of a swap paid a lag after its periods' ends, whose pillar
    // `end_date` is its last payment: its last period's end, and the pillar
    // before (0 for none); 0 otherwise.
    std::int32_t period_end = 0;
    std::int32_t previous_pillar = 0;
    double lo = 0.0;               // the bracket searched
    double hi = 0.0;
    double value = 0.0;            // the offending discount factor
    int first_holiday_year = 0;    // the years whose holidays the conventions carry, for outside_holidays
    int last_holiday_year = 0;
    std::string message;           // the solver's own error
};

}  // namespace ostrel::curves
