// A natural cubic spline (second derivative zero at both ends) through knots
// at increasing abscissae, on any scalar: on doubles it reads a curve, on dual
// numbers (numeric/dual.h) it carries the derivative in the knot values,
// which the global solve's Jacobian and exact quote risk take. The two smooth
// cubic interpolations (natural_cubic_zero.h, natural_log_cubic_discount.h)
// fit one each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostrel {

template <typename T>
class natural_cubic_spline {
public:
    // Fits the spline through (x[i], y[i]), i < count, count >= 2, x increasing.
    // The arrays are copied: the spline outlives them.
    void fit(const double *x, const T *y, std::size_t count) {
        x_.assign(x, x + count);
        y_.assign(y, y + count);
        m_.assign(count, T(0.0));
        if (count < 3) {
            return;  // a straight line: no interior second derivative
        }
        // The tridiagonal system of the interior second derivatives, by the
        // Thomas algorithm: the matrix is diagonally dominant, so no pivoting.
        const std::size_t interior = count - 2;
        diagonal_.assign(interior, 0.0);
        rhs_.assign(interior, T(0.0));
        for (std::size_t k = 0; k < interior; ++k) {
            const std::size_t i = k + 1;
            const double h0 = x_[i] - x_[i - 1];
            const double h1 = x_[i + 1] - x_[i];
            diagonal_[k] = 2.0 * (h0 + h1);
            rhs_[k] = 6.0 * ((y_[i + 1] - y_[i]) / h1 - (y_[i] - y_[i - 1]) / h0);
            if (k > 0) {
                const double factor = h0 / diagonal_[k - 1];
                diagonal_[k] = diagonal_[k] - factor * h0;
                rhs_[k] = rhs_[k] - factor * rhs_[k - 1];
            }
        }
        for (std::size_t k = interior; k-- > 0;) {
            const std::size_t i = k + 1;
            T numerator = rhs_[k];
            if (k + 1 < interior) {
                numerator = numerator - (x_[i + 1] - x_[i]) * m_[i + 1];
            }
            m_[i] = numerator / diagonal_[k];
        }
    }

    // The spline's value at t; past the ends, the end pieces' cubics continue
    // (callers extrapolate on their own terms and read only inside).
    T value(double t) const {
        const std::size_t i = piece(t);
        const double h = x_[i + 1] - x_[i];
        const double a = (x_[i + 1] - t) / h;
        const double b = (t - x_[i]) / h;
        return a * y_[i] + b * y_[i + 1] + ((a * a * a - a) * m_[i] + (b * b * b - b) * m_[i + 1]) * (h * h / 6.0);
    }

    // The first derivative at the last knot, where the natural spline's second derivative is zero.
    T end_slope() const {
        const std::size_t n = x_.size() - 1;
        const double h = x_[n] - x_[n - 1];
        return (y_[n] - y_[n - 1]) / h + m_[n - 1] * (h / 6.0);
    }

    double first() const { return x_.front(); }
    double last() const { return x_.back(); }
    const T &last_value() const { return y_.back(); }

private:
    // The piece holding t: the first or last one outside the knots.
    std::size_t piece(double t) const {
        auto upper = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), t) - x_.begin());
        upper = std::clamp<std::size_t>(upper, 1, x_.size() - 1);
        return upper - 1;
    }

    std::vector<double> x_;
    std::vector<T> y_;
    std::vector<T> m_;  // second derivatives at the knots, zero at both ends
    std::vector<double> diagonal_;
    std::vector<T> rhs_;
};

}  // namespace ostrel
