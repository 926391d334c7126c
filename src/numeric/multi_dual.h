// A forward-mode dual number along N directions at once: a value and its N
// directional derivatives. One evaluation of a formula on these, each input
// seeded along its own direction, gives as many partial derivatives as N
// evaluations on plain duals (numeric/dual.h) and the same bits in each:
// every lane follows the dual's formula, and the value part is computed once.
// The global solve takes its Jacobians this way, a block of N columns a pass.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace ostrel {

template <std::size_t N>
struct multi_dual {
    double value = 0.0;
    std::array<double, N> derivative{};

    multi_dual() = default;
    // A constant: a number that moves along no direction.
    multi_dual(double constant) : value(constant) {}  // NOLINT(google-explicit-constructor): formulas mix doubles in

    // The value with each lane's derivative from `lane(i)`.
    template <typename Lane>
    static multi_dual from(double v, Lane &&lane) {
        multi_dual result(v);
        for (std::size_t i = 0; i < N; ++i) {
            result.derivative[i] = lane(i);
        }
        return result;
    }
};

template <std::size_t N>
inline double plain_value(const multi_dual<N> &x) {
    return x.value;
}

template <std::size_t N>
inline multi_dual<N> operator-(const multi_dual<N> &a) {
    return multi_dual<N>::from(-a.value, [&](std::size_t i) { return -a.derivative[i]; });
}

template <std::size_t N>
inline multi_dual<N> operator+(const multi_dual<N> &a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a.value + b.value, [&](std::size_t i) { return a.derivative[i] + b.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator-(const multi_dual<N> &a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a.value - b.value, [&](std::size_t i) { return a.derivative[i] - b.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator*(const multi_dual<N> &a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a.value * b.value, [&](std::size_t i) {
        return a.derivative[i] * b.value + a.value * b.derivative[i];
    });
}
template <std::size_t N>
inline multi_dual<N> operator/(const multi_dual<N> &a, const multi_dual<N> &b) {
    const double square = b.value * b.value;
    return multi_dual<N>::from(a.value / b.value, [&](std::size_t i) {
        return (a.derivative[i] * b.value - a.value * b.derivative[i]) / square;
    });
}

// Mixed with a double constant: the same value bits as the double operation.
template <std::size_t N>
inline multi_dual<N> operator+(const multi_dual<N> &a, double b) {
    return multi_dual<N>::from(a.value + b, [&](std::size_t i) { return a.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator+(double a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a + b.value, [&](std::size_t i) { return b.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator-(const multi_dual<N> &a, double b) {
    return multi_dual<N>::from(a.value - b, [&](std::size_t i) { return a.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator-(double a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a - b.value, [&](std::size_t i) { return -b.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator*(const multi_dual<N> &a, double b) {
    return multi_dual<N>::from(a.value * b, [&](std::size_t i) { return a.derivative[i] * b; });
}
template <std::size_t N>
inline multi_dual<N> operator*(double a, const multi_dual<N> &b) {
    return multi_dual<N>::from(a * b.value, [&](std::size_t i) { return a * b.derivative[i]; });
}
template <std::size_t N>
inline multi_dual<N> operator/(const multi_dual<N> &a, double b) {
    return multi_dual<N>::from(a.value / b, [&](std::size_t i) { return a.derivative[i] / b; });
}
template <std::size_t N>
inline multi_dual<N> operator/(double a, const multi_dual<N> &b) {
    const double square = b.value * b.value;
    return multi_dual<N>::from(a / b.value, [&](std::size_t i) { return -a * b.derivative[i] / square; });
}

template <std::size_t N>
inline multi_dual<N> &operator+=(multi_dual<N> &a, const multi_dual<N> &b) {
    return a = a + b;
}

template <std::size_t N>
inline multi_dual<N> exp(const multi_dual<N> &a) {
    const double value = std::exp(a.value);
    return multi_dual<N>::from(value, [&](std::size_t i) { return value * a.derivative[i]; });
}

template <std::size_t N>
inline multi_dual<N> log(const multi_dual<N> &a) {
    return multi_dual<N>::from(std::log(a.value), [&](std::size_t i) { return a.derivative[i] / a.value; });
}

// A base to a constant power: d(a^p) = p a^(p-1) da.
template <std::size_t N>
inline multi_dual<N> pow(const multi_dual<N> &a, double p) {
    const double slope = p * std::pow(a.value, p - 1.0);
    return multi_dual<N>::from(std::pow(a.value, p), [&](std::size_t i) { return slope * a.derivative[i]; });
}

}  // namespace ostrel
