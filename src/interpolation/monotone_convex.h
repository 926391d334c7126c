// Monotone-convex interpolation of the forward rate (the basic method of
// Hagan and West, with neither the quadratic blend nor positivity forcing).
// The unknowns are the discrete forwards fd[i] over (t[i-1], t[i]], so ln DF at
// each pillar is minus the sum of fd * dt up to it. Instantaneous forwards at
// the nodes are weighted averages of the neighbouring discrete forwards (the
// ends extrapolated), and within each interval the forward is fd plus a
// correction g that integrates to zero, of the shape the signs and ratio of
// its end values select, so that a monotone run of discrete forwards gives
// monotone, positive forwards without overshoot. Beyond the last pillar the
// last discrete forward is held flat. On any scalar; branches follow the
// values, so on dual numbers the derivative is that of the piece in use.
#pragma once

#include "numeric/dual.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostrel {

template <typename T>
class monotone_convex {
public:
    // times[0] = 0 is today; forwards[i] is the discrete forward over
    // (times[i-1], times[i]] for i >= 1 (forwards[0] is ignored).
    void fit(const double *times, const T *forwards, std::size_t count) {
        t_.assign(times, times + count);
        fd_.assign(forwards, forwards + count);
        fd_[0] = fd_[1];
        const std::size_t n = count - 1;  // intervals
        f_.assign(count, T(0.0));
        cumulative_.assign(count, T(0.0));
        for (std::size_t i = 1; i <= n; ++i) {
            cumulative_[i] = cumulative_[i - 1] + fd_[i] * (t_[i] - t_[i - 1]);
        }
        if (n == 1) {
            f_[0] = fd_[1];
            f_[1] = fd_[1];
            return;
        }
        for (std::size_t i = 1; i < n; ++i) {
            const double before = t_[i] - t_[i - 1];
            const double after = t_[i + 1] - t_[i];
            f_[i] = (before / (before + after)) * fd_[i + 1] + (after / (before + after)) * fd_[i];
        }
        f_[0] = fd_[1] - 0.5 * (f_[1] - fd_[1]);
        f_[n] = fd_[n] - 0.5 * (f_[n - 1] - fd_[n]);
    }

    // ln DF at time t >= 0 from today.
    T log_df(double t) const {
        const std::size_t n = t_.size() - 1;
        if (t >= t_[n]) {
            return -(cumulative_[n] + fd_[n] * (t - t_[n]));
        }
        const auto upper = std::max<std::size_t>(
            1, static_cast<std::size_t>(std::upper_bound(t_.begin(), t_.end(), t) - t_.begin()));
        const std::size_t i = upper;  // t in [t[i-1], t[i])
        const double dt = t_[i] - t_[i - 1];
        const double x = (t - t_[i - 1]) / dt;
        const T g0 = f_[i - 1] - fd_[i];
        const T g1 = f_[i] - fd_[i];
        return -(cumulative_[i - 1] + fd_[i] * (t - t_[i - 1]) + correction_integral(g0, g1, x) * dt);
    }

    // The instantaneous forward at t, for plots and checks.
    T forward(double t) const {
        const std::size_t n = t_.size() - 1;
        if (t >= t_[n]) {
            return fd_[n];
        }
        const auto i = std::max<std::size_t>(
            1, static_cast<std::size_t>(std::upper_bound(t_.begin(), t_.end(), t) - t_.begin()));
        const double x = (t - t_[i - 1]) / (t_[i] - t_[i - 1]);
        return fd_[i] + correction(f_[i - 1] - fd_[i], f_[i] - fd_[i], x);
    }

private:
    enum class sector { zero, quadratic, flat_then_rising, falling_then_flat, two_pieces };

    // Which shape g takes for end values g0 and g1 (the method's four sectors).
    static sector sector_of(double g0, double g1) {
        if (g0 == 0.0 && g1 == 0.0) {
            return sector::zero;
        }
        if ((g0 < 0 && -0.5 * g0 <= g1 && g1 <= -2.0 * g0) || (g0 > 0 && -0.5 * g0 >= g1 && g1 >= -2.0 * g0)) {
            return sector::quadratic;
        }
        if ((g0 < 0 && g1 > -2.0 * g0) || (g0 > 0 && g1 < -2.0 * g0)) {
            return sector::flat_then_rising;
        }
        if ((g0 > 0 && 0 > g1 && g1 > -0.5 * g0) || (g0 < 0 && 0 < g1 && g1 < -0.5 * g0)) {
            return sector::falling_then_flat;
        }
        return sector::two_pieces;  // g0 and g1 of one sign (or one of them zero)
    }

    static T correction(const T &g0, const T &g1, double x) {
        switch (sector_of(plain_value(g0), plain_value(g1))) {
            case sector::zero: return T(0.0);
            case sector::quadratic: return g0 * (1.0 - 4.0 * x + 3.0 * x * x) + g1 * (-2.0 * x + 3.0 * x * x);
            case sector::flat_then_rising: {
                const T eta = (g1 + 2.0 * g0) / (g1 - g0);
                if (x <= plain_value(eta)) {
                    return g0;
                }
                const T s = (x - eta) / (1.0 - eta);
                return g0 + (g1 - g0) * s * s;
            }
            case sector::falling_then_flat: {
                const T eta = 3.0 * g1 / (g1 - g0);
                if (x >= plain_value(eta)) {
                    return g1;
                }
                const T s = (eta - x) / eta;
                return g1 + (g0 - g1) * s * s;
            }
            case sector::two_pieces: {
                const T eta = g1 / (g1 + g0);
                const T a = -g0 * g1 / (g0 + g1);
                if (x < plain_value(eta)) {
                    const T s = (eta - x) / eta;
                    return a + (g0 - a) * s * s;
                }
                const T s = (x - eta) / (1.0 - eta);
                return a + (g1 - a) * s * s;
            }
        }
        return T(0.0);
    }

    // The integral of g from 0 to x, in units of the interval: zero at x = 1.
    static T correction_integral(const T &g0, const T &g1, double x) {
        switch (sector_of(plain_value(g0), plain_value(g1))) {
            case sector::zero: return T(0.0);
            case sector::quadratic:
                return g0 * (x - 2.0 * x * x + x * x * x) + g1 * (x * x * x - x * x);
            case sector::flat_then_rising: {
                const T eta = (g1 + 2.0 * g0) / (g1 - g0);
                if (x <= plain_value(eta)) {
                    return g0 * x;
                }
                const T s = x - eta;
                const T w = 1.0 - eta;
                return g0 * x + (g1 - g0) * s * s * s / (3.0 * w * w);
            }
            case sector::falling_then_flat: {
                const T eta = 3.0 * g1 / (g1 - g0);
                if (x >= plain_value(eta)) {
                    return g1 * x + (g0 - g1) * eta / 3.0;
                }
                const T s = eta - x;
                return g1 * x + (g0 - g1) * (eta * eta * eta - s * s * s) / (3.0 * eta * eta);
            }
            case sector::two_pieces: {
                const T eta = g1 / (g1 + g0);
                const T a = -g0 * g1 / (g0 + g1);
                if (x < plain_value(eta)) {
                    const T s = eta - x;
                    return a * x + (g0 - a) * (eta * eta * eta - s * s * s) / (3.0 * eta * eta);
                }
                const T s = x - eta;
                const T w = 1.0 - eta;
                return a * x + (g0 - a) * eta / 3.0 + (g1 - a) * s * s * s / (3.0 * w * w);
            }
        }
        return T(0.0);
    }

    std::vector<double> t_;
    std::vector<T> fd_;
    std::vector<T> f_;
    std::vector<T> cumulative_;  // sum of fd * dt up to each node
};

}  // namespace ostrel
