/*
 * Rejects curve conventions with a field out of its range, throwing std::invalid_argument at the
 * first one found. check_conventions tests the codes first, then leg months, payment lag, weekend
 * mask and holidays, and last the solver's bracket and the jumps. The order matters at the end:
 * the jump loop indexes both vectors with one counter, so their sizes are compared before it runs.
 * Nothing is changed or recorded, so conventions altered afterwards need checking again.
 */
#include "scheduling/curve_conventions.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace ostrel::curves {

namespace {

// Valid codes run from 0 to count - 1, so an enum checked here must number its values from 0
// without gaps: with a count of 6, code 5 passes and 6 throws. The typed fields need this because
// an enum class can hold an int cast into it that matches no enumerator.
void check_code(int value, int count, const char *field) {
    if (value < 0 || value >= count) {
        throw std::invalid_argument(std::string(field) + " code " + std::to_string(value) + " is outside 0 to "
                                    + std::to_string(count - 1));
    }
}

}  // namespace

void check_holidays(const std::int32_t *holidays, std::size_t count) {
    if (!valid_holidays(holidays, count)) {
        throw std::invalid_argument("holidays must be ascending day ordinals in the years 1 to 9999");
    }
}

void check_conventions(const curve_conventions &conventions) {
    if (conventions.spot_lag_days < 0) {
        throw std::invalid_argument("spot_lag_days must be >= 0, not " + std::to_string(conventions.spot_lag_days));
    }
    checked_compounding_code(conventions.compounding);
    check_code(static_cast<int>(conventions.time_basis), day_count_code_count, "time_basis");
    check_code(static_cast<int>(conventions.deposit_day_count), day_count_code_count, "deposit_day_count");
    check_code(static_cast<int>(conventions.fixed_day_count), day_count_code_count, "fixed_day_count");
    check_code(static_cast<int>(conventions.float_day_count), day_count_code_count, "float_day_count");
    check_code(static_cast<int>(conventions.business_day), business_day_convention_count, "business_day");
    check_code(static_cast<int>(conventions.schedule), date_generation_count, "schedule");
    check_code(static_cast<int>(conventions.end_of_month), end_of_month_rule_count, "end_of_month");
    check_code(static_cast<int>(conventions.interpolation), curve_interpolation_count, "interpolation");
    const int months = conventions.fixed_leg_months;
    // 1200 months is a hundred years. The lower bound matters to make_schedule, which returns
    // false for a step below one month.
    if (months < 1 || months > 1200) {
        throw std::invalid_argument("fixed_leg_months must be 1 to 1200, not " + std::to_string(months));
    }
    if (conventions.float_leg_months < 1 || conventions.float_leg_months > 1200) {
        throw std::invalid_argument("float_leg_months must be 1 to 1200, not "
                                    + std::to_string(conventions.float_leg_months));
    }
    if (conventions.payment_lag < 0 || conventions.payment_lag > max_payment_lag) {
        throw std::invalid_argument("payment_lag must be 0 to " + std::to_string(max_payment_lag)
                                    + " business days, not " + std::to_string(conventions.payment_lag));
    }
    // A calendar with every weekday off has no business day to roll to.
    if (conventions.weekend_mask >= every_weekday) {
        // The mask is unsigned, so only its upper end needs a test: 126 still leaves one weekday
        // open, 127 leaves none.
        throw std::invalid_argument("weekend_mask must leave a business day: 0 to 126, not "
                                    + std::to_string(conventions.weekend_mask));
    }
    check_holidays(conventions.holidays.data(), conventions.holidays.size());
    // Together the three tests bound both years on both sides: last is at least first, hence at
    // least 1, and first is at most last, hence at most 9999. calendar() turns the two years into
    // its first and last day ordinals.
    if (conventions.first_holiday_year < 1 || conventions.first_holiday_year > conventions.last_holiday_year
        || conventions.last_holiday_year > 9999) {
        throw std::invalid_argument("the holiday years must be 1 <= first <= last <= 9999, not "
                                    + std::to_string(conventions.first_holiday_year) + " to "
                                    + std::to_string(conventions.last_holiday_year));
    }
    // Negating the less-than also refuses a NaN bound, for which lo >= hi would be false and let
    // it through.
    if (!(conventions.lo < conventions.hi)) {
        throw std::invalid_argument("the bracket [lo, hi] is empty");
    }
    if (conventions.jump_dates.size() != conventions.jump_factors.size()) {
        throw std::invalid_argument("jump_dates and jump_factors must be of one length");
    }
    for (std::size_t i = 0; i < conventions.jump_dates.size(); ++i) {
        // The order is strict, so a repeated date fails: two jumps on one day have to be given as
        // one factor, their product.
        if (!is_ordinal_in_range(conventions.jump_dates[i])
            || (i > 0 && conventions.jump_dates[i] <= conventions.jump_dates[i - 1])) {
            throw std::invalid_argument("jump_dates must be ascending day ordinals, one per date");
        }
        const double factor = conventions.jump_factors[i];
        // Infinity passes the > 0 test, hence isfinite as well. Zero or a negative factor would
        // leave a discount factor with no logarithm.
        if (!(std::isfinite(factor) && factor > 0)) {
            throw std::invalid_argument("a jump factor must be finite and positive, not " + std::to_string(factor));
        }
    }
}

}  // namespace ostrel::curves
