// A curve log-linear in discount factor (flat forwards between pillars) being
// extended by one pillar. Between the last pillar so far, at time t0 with
// ln DF0 (today, with t0 = 0 and ln DF0 = 0, before the first pillar), and the
// new pillar at t1, ln DF is linear in time. The new pillar's unknown is its
// continuously compounded zero rate r, ln DF(t1) = -r t1: a rate keeps the
// solver's bracket the same for every pillar, where ln DF would scale with t1.
#pragma once

namespace ostrel {

// A point's weight of the new pillar: 0 at the last pillar, 1 at the new one.
inline double gap_weight(double t, double t0, double t1) { return (t - t0) / (t1 - t0); }

// ln DF at a point of the gap with that weight; on dual numbers too.
template <typename T>
inline T gap_log_df(T log_df0, T log_df1, double weight) {
    return log_df0 + weight * (log_df1 - log_df0);
}

}  // namespace ostrel
