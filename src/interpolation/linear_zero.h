// The curve's interpolation in date, linear in the zero rate. The stand-in
// curve's value, the bootstrap objectives' blend of a trial rate with the last
// known one and the curve engine's weights all use these two functions, since
// their results must agree to the last bit.
#pragma once

#include "interpolation/gap.h"

namespace ostrel {

// Where `key` lies between `lower` and `upper` (day ordinals), 0 at lower and
// 1 at upper. The differences are exact in 64 bits and in a double.
inline double interpolation_weight(long long key, long long lower, long long upper) {
    return static_cast<double>(key - lower) / static_cast<double>(upper - lower);
}

// The rate at `weight` between `rate_at_lower` (weight 0) and `rate_at_upper` (weight 1);
// on dual numbers too, for the derivative in either rate.
template <typename T>
inline T interpolate_rate(T rate_at_lower, T rate_at_upper, double weight) {
    return (rate_at_upper - rate_at_lower) * weight + rate_at_lower;
}

// The gap policy (interpolation/gap.h): a point t years from today, at
// `weight`, discounts at its rate blended from the last pillar's to r.
struct linear_zero_gap {
    template <typename T>
    static T discount_factor(const gap_ends<T> &ends, T r, double t, double weight) {
        return 1.0 / ends.rate_to_accrual(t, interpolate_rate(ends.last_rate, r, weight));
    }
};

}  // namespace ostrel
