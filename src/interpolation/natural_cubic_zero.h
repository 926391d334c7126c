// Natural cubic spline in the continuously compounded zero rate over today and
// the pillars, today's node holding the first pillar's zero rate (the rate has
// no value of its own at t = 0). Beyond the last pillar the last instantaneous
// forward, z(T) + T z'(T), is held flat. Its unknowns are the pillars' zero
// rates; on any scalar, for the global solve and exact quote risk.
#pragma once

#include "interpolation/natural_cubic_spline.h"

#include <cstddef>
#include <vector>

namespace ostrel {

template <typename T>
class natural_cubic_zero {
public:
    // times[0] = 0 is today; rates[i] is the zero rate at times[i] for i >= 1
    // (rates[0] is ignored: today's node takes rates[1]).
    void fit(const double *times, const T *rates, std::size_t count) {
        nodes_.assign(rates, rates + count);
        nodes_[0] = nodes_[1];
        spline_.fit(times, nodes_.data(), count);
        const double t_last = spline_.last();
        last_log_df_ = -spline_.last_value() * t_last;
        last_forward_ = spline_.last_value() + t_last * spline_.end_slope();
    }

    // ln DF at time t >= 0 from today.
    T log_df(double t) const {
        if (t <= spline_.last()) {
            return -spline_.value(t) * t;
        }
        return last_log_df_ - last_forward_ * (t - spline_.last());
    }

private:
    natural_cubic_spline<T> spline_;
    std::vector<T> nodes_;
    T last_log_df_{};
    T last_forward_{};
};

}  // namespace ostrel
