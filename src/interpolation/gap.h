// The gap of a pillar-by-pillar bootstrap: the dates between the last pillar
// so far (today before the first) and the new pillar, whose unknown is its
// zero rate r. A local interpolation reads a point of the gap from its gap
// weight (0 at the last pillar, 1 at the new one, above 1 past it) and these
// ends; each such interpolation's file gives the same policy,
// discount_factor(ends, r, t, weight), so that an objective is written once
// for either (bootstrap/terms_objective.h).
#pragma once

#include "conventions/compounding.h"

namespace ostrel {

template <typename T>
struct gap_ends {
    basic_conversion_fn<T> rate_to_accrual;  // linear zero: the curve's rate to accrual
    double t_pillar;                         // the new pillar's time
    T last_rate;                             // linear zero: the last pillar's rate
    T log_df_last_pillar;                    // log-linear: ln DF at the last pillar; 0 (today) before the first
};

}  // namespace ostrel
