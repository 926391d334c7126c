// Conversion between an annual rate and an accrual factor over t years, under
// seven compounding conventions, in both directions. The operation order of
// each formula fixes its rounding and is part of the contract.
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
using conversion_fn = double (*)(double t, double v);

namespace compounding {

inline double simple_accrual(double t, double r) { return t * r + 1.0; }
inline double simple_rate(double t, double a) { return t == 0.0 ? 0.0 : (a - 1.0) / t; }

inline double annual_accrual(double t, double r) { return std::pow(1.0 + r, t); }
inline double annual_rate(double t, double a) { return t == 0.0 ? 0.0 : std::pow(a, 1.0 / t) - 1.0; }

inline double semi_annual_accrual(double t, double r) { return std::pow(1.0 + r * 0.5, t + t); }
inline double semi_annual_rate(double t, double a) {
    return t == 0.0 ? 0.0 : (std::pow(a, 1.0 / (t + t)) - 1.0) * 2;
}

inline double quarterly_accrual(double t, double r) { return std::pow(1.0 + r * 0.25, t * 4.0); }
inline double quarterly_rate(double t, double a) {
    return t == 0.0 ? 0.0 : (std::pow(a, 1.0 / (t * 4.0)) - 1.0) * 4.0;
}

// Monthly and weekly divide by the periods per year: a true division, not a
// multiplication by a rounded reciprocal.
inline double monthly_accrual(double t, double r) { return std::pow(1.0 + r / 12.0, t * 12.0); }
inline double monthly_rate(double t, double a) {
    return t == 0.0 ? 0.0 : (std::pow(a, 1.0 / (t * 12.0)) - 1.0) * 12.0;
}

inline double weekly_accrual(double t, double r) { return std::pow(1.0 + r / 52.0, t * 52.0); }
inline double weekly_rate(double t, double a) {
    return t == 0.0 ? 0.0 : (std::pow(a, 1.0 / (t * 52.0)) - 1.0) * 52.0;
}

inline double continuous_accrual(double t, double r) { return std::exp(t * r); }
inline double continuous_rate(double t, double a) { return t == 0.0 ? 0.0 : std::log(a) / t; }

}  // namespace compounding

// Indexed by compounding code * 2 + transform code.
inline constexpr conversion_fn compounding_table[compounding_code_count * transform_code_count] = {
    compounding::simple_accrual,      compounding::simple_rate,       //
    compounding::annual_accrual,      compounding::annual_rate,       //
    compounding::semi_annual_accrual, compounding::semi_annual_rate,  //
    compounding::quarterly_accrual,   compounding::quarterly_rate,    //
    compounding::monthly_accrual,     compounding::monthly_rate,      //
    compounding::weekly_accrual,      compounding::weekly_rate,       //
    compounding::continuous_accrual,  compounding::continuous_rate,
};

// Codes outside the table throw std::invalid_argument (a ValueError in
// Python) instead of indexing it.
inline int checked_compounding_code(int comp) {
    if (comp < 0 || comp >= compounding_code_count) {
        throw std::invalid_argument("compounding code " + std::to_string(comp) + " is outside 0 to 6");
    }
    return comp;
}

inline conversion_fn conversion(int comp, int transform) {
    checked_compounding_code(comp);
    if (transform < 0 || transform >= transform_code_count) {
        throw std::invalid_argument("compounding transform code " + std::to_string(transform)
                                    + " is outside 0 to 1");
    }
    return compounding_table[comp * 2 + transform];
}

inline double compounding_apply(int comp, int transform, double t, double v) {
    return conversion(comp, transform)(t, v);
}

}  // namespace ostrel
