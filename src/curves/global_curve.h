// A curve read through all its nodes at once, on any scalar: the smooth
// interpolations, whose every read can move with every pillar, and any curve
// with jumps, whose pillars are solved together (global_solve.cpp). The node
// values are the pillars' unknowns: zero rates (in the curve's compounding
// under linear zero, else continuously compounded) or, for monotone convex,
// discrete forwards. Node 0 is today's; its value is not an unknown. On dual
// numbers the reads carry the derivative in the node values that the global
// solve's Jacobian and the exact quote risk take.
#pragma once

#include "interpolation/curve_points.h"
#include "interpolation/log_linear_discount.h"
#include "interpolation/monotone_convex.h"
#include "interpolation/natural_cubic_zero.h"
#include "interpolation/natural_log_cubic_discount.h"
#include "conventions/compounding.h"
#include "numeric/multi_dual.h"
#include "scheduling/curve_conventions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

// The jumps of a curve as ln of their factors, applied strictly after their dates.
struct curve_jumps {
    std::vector<std::int32_t> dates;
    std::vector<double> log_factors;

    void assign(const curve_conventions &conventions) {
        dates = conventions.jump_dates;
        log_factors.resize(conventions.jump_factors.size());
        std::transform(conventions.jump_factors.begin(), conventions.jump_factors.end(), log_factors.begin(),
                       [](double factor) { return std::log(factor); });
    }
    bool empty() const { return dates.empty(); }
    // ln of the product of the factors of the jumps before `ordinal`.
    double log_factor(std::int64_t ordinal) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < dates.size() && dates[i] < ordinal; ++i) {
            sum += log_factors[i];
        }
        return sum;
    }
};

// The gradients of the reads in the node values are taken this many nodes a
// pass (the last block padded): wide enough to share each pass's value part
// and branches among many directions, narrow enough to waste little on a
// short curve's padding.
constexpr std::size_t node_block = 16;
using node_dual = multi_dual<node_block>;

// The most pillars solved at once. The solve's time grows with the cube of
// the pillars (its dense Jacobian's factors) and its memory with their square:
// about a second at this many here, where real curves have under a hundred.
// A build with more is refused before any work.
constexpr std::size_t max_global_pillars = 500;

template <typename T>
class global_curve {
public:
    // keys[0] is today, times[0] = 0; values[0] is ignored.
    void fit(curve_interpolation interpolation, int compounding, const std::int32_t *keys, const double *times,
             const T *values, std::size_t count) {
        interpolation_ = interpolation;
        compounding_ = compounding;
        keys_.assign(keys, keys + count);
        times_.assign(times, times + count);
        values_.assign(values, values + count);
        values_[0] = values_[1];  // today's node: the first pillar's, where a rate is meant
        switch (interpolation) {
            case curve_interpolation::natural_cubic_zero: cubic_zero_.fit(times, values, count); break;
            case curve_interpolation::natural_log_cubic_discount: log_cubic_.fit(times, values, count); break;
            case curve_interpolation::monotone_convex: convex_.fit(times, values, count); break;
            default: break;
        }
    }

    // ln DF, jumps left out, at `ordinal`, `t` years from today on the time basis.
    T log_df(std::int64_t ordinal, double t) const {
        if (ordinal == keys_.front()) {
            return T(0.0);
        }
        if (t < 0.0 && is_smooth(interpolation_)) {
            return -values_[1] * t;  // before today: the first pillar's zero rate, held
        }
        switch (interpolation_) {
            case curve_interpolation::natural_cubic_zero: return cubic_zero_.log_df(t);
            case curve_interpolation::natural_log_cubic_discount: return log_cubic_.log_df(t);
            case curve_interpolation::monotone_convex: return convex_.log_df(t);
            case curve_interpolation::log_linear_discount: {
                // ln DF linear in time between nodes, the last segment continued beyond.
                auto upper = static_cast<std::size_t>(std::upper_bound(keys_.begin(), keys_.end(), ordinal)
                                                      - keys_.begin());
                upper = std::clamp<std::size_t>(upper, 1, keys_.size() - 1);
                const std::size_t lower = upper - 1;
                const T lower_log = lower == 0 ? T(0.0) : -values_[lower] * times_[lower];
                return gap_log_df(lower_log, -values_[upper] * times_[upper],
                                  gap_weight(t, times_[lower], times_[upper]));
            }
            case curve_interpolation::linear_zero:
            default: {
                // Linear in the date between nodes, flat outside them, in the curve's compounding.
                const point_bracket at = bracket_of(keys_, ordinal);
                return -log_accrual(compounding_, t, bracket_value(at, values_[at.lower], values_[at.upper]));
            }
        }
    }

private:
    curve_interpolation interpolation_ = curve_interpolation::linear_zero;
    int compounding_ = CONTINUOUS;
    std::vector<std::int32_t> keys_;
    std::vector<double> times_;
    std::vector<T> values_;
    natural_cubic_zero<T> cubic_zero_;
    natural_log_cubic_discount<T> log_cubic_;
    monotone_convex<T> convex_;
};

}  // namespace ostrel::curves
