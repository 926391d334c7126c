// Conversion between an annual rate and an accrual factor over t years, under
// seven compounding conventions, in both directions. The operation order of
// each formula fixes its rounding and is part of the contract. Each formula is
// written once for a generic scalar: on doubles it is the contract, on dual
// numbers (numeric/dual.h) it also gives the derivative in the rate or the
// accrual.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace ostrel {

enum compounding_code : int { SIMPLE, ANNUAL, SEMI_ANNUAL, QUARTERLY, MONTHLY, WEEKLY, CONTINUOUS };
constexpr int compounding_code_count = 7;

enum transform_code : int { RATE_TO_ACCRUAL, ACCRUAL_TO_RATE };
constexpr int transform_code_count = 2;

// (t, v) -> accrual factor or rate; never raises, clamps nothing.
template <typename Scalar>
using basic_conversion_fn = Scalar (*)(double t, Scalar v);
using conversion_fn = basic_conversion_fn<double>;

namespace compounding {

// Unqualified pow, exp and log: the standard ones for doubles, the dual ones by
// argument-dependent lookup for duals.
using std::exp;
using std::log;
using std::pow;

template <typename T>
inline T simple_accrual(double t, T r) { return t * r + 1.0; }
template <typename T>
inline T simple_rate(double t, T a) { return t == 0.0 ? T(0.0) : (a - 1.0) / t; }

template <typename T>
inline T annual_accrual(double t, T r) { return pow(1.0 + r, t); }
template <typename T>
inline T annual_rate(double t, T a) { return t == 0.0 ? T(0.0) : pow(a, 1.0 / t) - 1.0; }

template <typename T>
inline T semi_annual_accrual(double t, T r) { return pow(1.0 + r * 0.5, t + t); }
template <typename T>
inline T semi_annual_rate(double t, T a) {
    return t == 0.0 ? T(0.0) : (pow(a, 1.0 / (t + t)) - 1.0) * 2;
}

template <typename T>
inline T quarterly_accrual(double t, T r) { return pow(1.0 + r * 0.25, t * 4.0); }
template <typename T>
inline T quarterly_rate(double t, T a) {
    return t == 0.0 ? T(0.0) : (pow(a, 1.0 / (t * 4.0)) - 1.0) * 4.0;
}

// Monthly and weekly divide by the periods per year: a true division, not a
// multiplication by a rounded reciprocal.
template <typename T>
inline T monthly_accrual(double t, T r) { return pow(1.0 + r / 12.0, t * 12.0); }
template <typename T>
inline T monthly_rate(double t, T a) {
    return t == 0.0 ? T(0.0) : (pow(a, 1.0 / (t * 12.0)) - 1.0) * 12.0;
}

template <typename T>
inline T weekly_accrual(double t, T r) { return pow(1.0 + r / 52.0, t * 52.0); }
template <typename T>
inline T weekly_rate(double t, T a) {
    return t == 0.0 ? T(0.0) : (pow(a, 1.0 / (t * 52.0)) - 1.0) * 52.0;
}

template <typename T>
inline T continuous_accrual(double t, T r) { return exp(t * r); }
template <typename T>
inline T continuous_rate(double t, T a) { return t == 0.0 ? T(0.0) : log(a) / t; }

}  // namespace compounding

// Indexed by compounding code * 2 + transform code.
template <typename T>
inline constexpr basic_conversion_fn<T> basic_compounding_table[compounding_code_count * transform_code_count] = {
    compounding::simple_accrual<T>,      compounding::simple_rate<T>,       //
    compounding::annual_accrual<T>,      compounding::annual_rate<T>,       //
    compounding::semi_annual_accrual<T>, compounding::semi_annual_rate<T>,  //
    compounding::quarterly_accrual<T>,   compounding::quarterly_rate<T>,    //
    compounding::monthly_accrual<T>,     compounding::monthly_rate<T>,      //
    compounding::weekly_accrual<T>,      compounding::weekly_rate<T>,       //
    compounding::continuous_accrual<T>,  compounding::continuous_rate<T>,
};
inline constexpr const conversion_fn *compounding_table = basic_compounding_table<double>;

// The same conventions in log space: ln of the accrual factor over t years at
// rate r, and the rate whose accrual over t years has the log g. For accruals
// beyond the range of a double (thousands of years of compounding), where the
// table's formulas overflow or underflow; on duals too.
inline double periods_of_compounding(int comp) {
    switch (comp) {
        case SEMI_ANNUAL: return 2.0;
        case QUARTERLY: return 4.0;
        case MONTHLY: return 12.0;
        case WEEKLY: return 52.0;
        default: return 1.0;
    }
}

template <typename T>
inline T log_accrual(int comp, double t, T r) {
    using std::log;
    if (comp == CONTINUOUS) {
        return t * r;
    }
    if (comp == SIMPLE) {
        return log(t * r + 1.0);
    }
    const double n = periods_of_compounding(comp);
    return (t * n) * log(r / n + 1.0);
}

template <typename T>
inline T rate_of_log_accrual(int comp, double t, T g) {
    using std::exp;
    if (t == 0.0) {
        return T(0.0);
    }
    if (comp == CONTINUOUS) {
        return g / t;
    }
    if (comp == SIMPLE) {
        return (exp(g) - 1.0) / t;
    }
    const double n = periods_of_compounding(comp);
    return (exp(g / (t * n)) - 1.0) * n;
}

// Codes outside the table throw std::invalid_argument (a ValueError in
// Python) instead of indexing it.
inline int checked_compounding_code(int comp) {
    if (comp < 0 || comp >= compounding_code_count) {
        throw std::invalid_argument("compounding code " + std::to_string(comp) + " is outside 0 to "
                                    + std::to_string(compounding_code_count - 1));
    }
    return comp;
}

inline conversion_fn conversion(int comp, int transform) {
    checked_compounding_code(comp);
    if (transform < 0 || transform >= transform_code_count) {
        throw std::invalid_argument("compounding transform code " + std::to_string(transform) + " is outside 0 to "
                                    + std::to_string(transform_code_count - 1));
    }
    return compounding_table[comp * 2 + transform];
}

// The same conversion as `to_double` on another scalar: objectives made on
// doubles are evaluated again on dual numbers for their derivatives.
template <typename T>
basic_conversion_fn<T> conversion_on(conversion_fn to_double) {
    for (int i = 0; i < compounding_code_count * transform_code_count; ++i) {
        if (compounding_table[i] == to_double) {
            return basic_compounding_table<T>[i];
        }
    }
    throw std::invalid_argument("not a compounding conversion");
}

inline double compounding_apply(int comp, int transform, double t, double v) {
    return conversion(comp, transform)(t, v);
}

}  // namespace ostrel
