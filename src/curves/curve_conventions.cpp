/*
 * Validates a set of conventions before a curve is built on it, throwing at the first field that
 * fails. The fields are tested one after another in a fixed order, so with several bad values the
 * message names the earliest tested.
 */
#include "curves/curve_conventions.h"

#include <stdexcept>
#include <string>

namespace ostrel::curves {

namespace {

void check_day_count(day_count code, const char *field) {
    // A scoped enum can hold any value of its underlying type, so a code cast from an integer
    // needs this range test.
    const int value = static_cast<int>(code);
    if (value < 0 || value >= day_count_code_count) {
        throw std::invalid_argument(std::string(field) + " code " + std::to_string(value) + " is outside 0 to 5");
    }
}

}  // namespace

void check_conventions(const curve_conventions &conventions) {
    if (conventions.spot_lag_days < 0) {
        throw std::invalid_argument("spot_lag_days must be >= 0, not " + std::to_string(conventions.spot_lag_days));
    }
    checked_compounding_code(conventions.compounding);
    check_day_count(conventions.time_basis, "time_basis");
    check_day_count(conventions.deposit_day_count, "deposit_day_count");
    check_day_count(conventions.fixed_day_count, "fixed_day_count");
    const int months = conventions.fixed_leg_months;
    // The sign test comes first because a zero would divide by zero in the remainder. 5 is refused
    // since 12 % 5 is 2.
    if (months <= 0 || 12 % months != 0) {
        throw std::invalid_argument("fixed_leg_months must be 1, 2, 3, 4, 6 or 12, not " + std::to_string(months));
    }
    // Also refuses lo equal to hi, and a NaN on either side.
    if (!(conventions.lo < conventions.hi)) {
        throw std::invalid_argument("the bracket [lo, hi] is empty");
    }
}

}  // namespace ostrel::curves
