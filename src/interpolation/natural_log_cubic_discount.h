// Natural cubic spline in ln DF through (today, 0) and the pillars, with no
// monotonic filter. Beyond the last pillar the spline continues as a straight
// line: its second derivative is zero there, so the last forward is held. The
// unknowns are the pillars' continuously compounded zero rates r, ln DF = -r t,
// which keeps them on one scale whatever the pillar's time; on any scalar.
#pragma once

#include "interpolation/natural_cubic_spline.h"

#include <cstddef>
#include <vector>

namespace ostrel {

template <typename T>
class natural_log_cubic_discount {
public:
    // times[0] = 0 is today; rates[i] is the zero rate at times[i] for i >= 1.
    void fit(const double *times, const T *rates, std::size_t count) {
        nodes_.assign(count, T(0.0));
        for (std::size_t i = 1; i < count; ++i) {
            nodes_[i] = -rates[i] * times[i];
        }
        spline_.fit(times, nodes_.data(), count);
        end_slope_ = spline_.end_slope();
    }

    T log_df(double t) const {
        if (t <= spline_.last()) {
            return spline_.value(t);
        }
        return spline_.last_value() + end_slope_ * (t - spline_.last());
    }

private:
    natural_cubic_spline<T> spline_;
    std::vector<T> nodes_;
    T end_slope_{};
};

}  // namespace ostrel
