// Brent's root finder: inverse quadratic interpolation or secant steps where
// they make progress, bisection where they do not. Generic over the objective
// so that each caller's closure is called directly; allocates nothing and calls
// nothing but the objective (at most 202 times).
#pragma once

#include <cmath>
#include <stdexcept>

namespace ostrel {

namespace brent_detail {

// Zero and NaN count as not positive.
inline bool same_side(double x, double y) { return (x > 0) == (y > 0); }

}  // namespace brent_detail

template <typename Objective>
double brent_solve(Objective &&f, double a, double b, double xtol) {
    using brent_detail::same_side;
    double fa = f(a);
    double fb = f(b);
    if (fa == 0) {
        return a;
    }
    if (fb == 0) {
        return b;
    }
    if (same_side(fa, fb)) {
        throw std::runtime_error("brent_solve: f(a) and f(b) must have opposite signs");
    }
    double c = a;
    double fc = fa;
    double d = b - a;
    double e = d;
    const double h = 0.5 * xtol;
    for (int budget = 200;;) {
        if (same_side(fb, fc)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fb) > std::fabs(fc)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = std::fabs(b) * 4.440892098500626e-16 + h;  // twice the machine epsilon
        const double m = (c - b) * 0.5;
        if (tol1 >= std::fabs(m) || fb == 0) {
            return b;
        }
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p;
            double q;
            if (a == c) {  // two distinct points: secant
                p = (m + m) * s;
                q = 1 - s;
            } else {  // inverse quadratic interpolation
                const double g = fa / fc;
                const double r = fb / fc;
                p = s * ((m + m) * g * (g - r) - (b - a) * (r - 1));
                q = (g - 1) * (r - 1) * (s - 1);
            }
            if (p > 0) {
                q = -q;
            } else {
                p = -p;
            }
            const double k1 = std::fabs(e * q);
            const double k2 = (3 * m) * q - std::fabs(tol1 * q);
            const double limit = k1 < k2 ? k1 : k2;
            if (limit > p + p) {
                e = d;
                d = p / q;
            } else {
                d = m;
                e = m;
            }
        } else {
            d = m;
            e = m;
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > tol1) {
            b = b + d;
        } else {
            b = m > 0 ? b + tol1 : b - tol1;
        }
        fb = f(b);
        if (--budget == 0) {
            return b;
        }
    }
}

}  // namespace ostrel
