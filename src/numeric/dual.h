// A forward-mode dual number: a value and its derivative along one direction.
// Evaluating a formula written for a generic scalar on duals, with one input's
// derivative set to 1, gives the formula's value to the same bits as on
// doubles and its exact partial derivative with respect to that input. The
// curve engine's quote sensitivities take one such derivative per input of
// each pillar's objective at its root, so one direction is all they need.
#pragma once

#include <cmath>

namespace ostrel {

struct dual {
    double value = 0.0;
    double derivative = 0.0;

    dual() = default;
    // A constant: a number that does not move along the direction.
    dual(double constant) : value(constant) {}  // NOLINT(google-explicit-constructor): formulas mix doubles in
    dual(double v, double d) : value(v), derivative(d) {}

    // The input that the derivative is taken with respect to.
    static dual variable(double v) { return {v, 1.0}; }
};

// The value alone, for the branches of a formula written for any scalar.
inline double plain_value(double x) { return x; }
inline double plain_value(const dual &x) { return x.value; }

inline dual operator-(const dual &a) { return {-a.value, -a.derivative}; }

inline dual operator+(const dual &a, const dual &b) { return {a.value + b.value, a.derivative + b.derivative}; }
inline dual operator-(const dual &a, const dual &b) { return {a.value - b.value, a.derivative - b.derivative}; }
inline dual operator*(const dual &a, const dual &b) {
    return {a.value * b.value, a.derivative * b.value + a.value * b.derivative};
}
inline dual operator/(const dual &a, const dual &b) {
    return {a.value / b.value, (a.derivative * b.value - a.value * b.derivative) / (b.value * b.value)};
}

// Mixed with a double constant: the same value bits as the double operation.
inline dual operator+(const dual &a, double b) { return {a.value + b, a.derivative}; }
inline dual operator+(double a, const dual &b) { return {a + b.value, b.derivative}; }
inline dual operator-(const dual &a, double b) { return {a.value - b, a.derivative}; }
inline dual operator-(double a, const dual &b) { return {a - b.value, -b.derivative}; }
inline dual operator*(const dual &a, double b) { return {a.value * b, a.derivative * b}; }
inline dual operator*(double a, const dual &b) { return {a * b.value, a * b.derivative}; }
inline dual operator/(const dual &a, double b) { return {a.value / b, a.derivative / b}; }
inline dual operator/(double a, const dual &b) { return {a / b.value, -a * b.derivative / (b.value * b.value)}; }

inline dual &operator+=(dual &a, const dual &b) { return a = a + b; }

inline dual exp(const dual &a) {
    const double value = std::exp(a.value);
    return {value, value * a.derivative};
}

inline dual log(const dual &a) { return {std::log(a.value), a.derivative / a.value}; }

// A dual base to a constant power: d(a^p) = p a^(p-1) da.
inline dual pow(const dual &a, double p) {
    return {std::pow(a.value, p), p * std::pow(a.value, p - 1.0) * a.derivative};
}

}  // namespace ostrel
