// Interpolation log-linear in discount factor (flat forwards): between two
// nodes at times t0 and t1, ln DF is linear in time. The log-linear objectives
// use it for the gap between the last pillar so far (today, with t0 = 0 and
// ln DF0 = 0, before the first) and the new pillar at t1, whose unknown is its
// continuously compounded zero rate r, ln DF(t1) = -r t1: a rate keeps the
// solver's bracket the same for every pillar, where ln DF would scale with t1.
// The engine's zero curve reads between its nodes with the same two
// functions, so a built curve reproduces what its objectives solved.
#pragma once

#include "interpolation/gap.h"

#include <cmath>

namespace ostrel {

// A point's weight of the upper node: 0 at t0, 1 at t1.
inline double gap_weight(double t, double t0, double t1) { return (t - t0) / (t1 - t0); }

// ln DF at a point of the gap with that weight; on dual numbers too.
template <typename T>
inline T gap_log_df(T log_df0, T log_df1, double weight) {
    return log_df0 + weight * (log_df1 - log_df0);
}

// The gap policy (interpolation/gap.h): ln DF at `weight` from the last
// pillar's to the new pillar's, -r t_pillar.
struct log_linear_discount_gap {
    template <typename T>
    static T discount_factor(const gap_ends<T> &ends, T r, double, double weight) {
        using std::exp;
        return exp(gap_log_df(ends.log_df_last_pillar, -r * ends.t_pillar, weight));
    }
};

}  // namespace ostrel
