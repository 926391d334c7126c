// Dense LU with partial pivoting for the global solve's small systems (a
// curve's pillars, tens of them): its Newton steps and the quote risk's
// inverse Jacobian.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ostrel::curves {

// Solves A X = B in place: `a` (n x n, row-major) becomes its LU factors and
// `b` (n x m, row-major) the solution. False when A is singular.
inline bool dense_solve(std::vector<double> &a, std::vector<double> &b, std::size_t n, std::size_t m) {
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(a[i * n + k]) > std::fabs(a[pivot * n + k])) {
                pivot = i;
            }
        }
        if (!(std::fabs(a[pivot * n + k]) > 0.0) || !std::isfinite(a[pivot * n + k])) {
            return false;
        }
        if (pivot != k) {
            for (std::size_t j = 0; j < n; ++j) {
                std::swap(a[k * n + j], a[pivot * n + j]);
            }
            for (std::size_t j = 0; j < m; ++j) {
                std::swap(b[k * m + j], b[pivot * m + j]);
            }
        }
        const double diagonal = a[k * n + k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const double factor = a[i * n + k] / diagonal;
            if (factor == 0.0) {
                continue;
            }
            for (std::size_t j = k + 1; j < n; ++j) {
                a[i * n + j] -= factor * a[k * n + j];
            }
            for (std::size_t j = 0; j < m; ++j) {
                b[i * m + j] -= factor * b[k * m + j];
            }
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        for (std::size_t j = 0; j < m; ++j) {
            double sum = b[k * m + j];
            for (std::size_t i = k + 1; i < n; ++i) {
                sum -= a[k * n + i] * b[i * m + j];
            }
            b[k * m + j] = sum / a[k * n + k];
        }
    }
    return true;
}

}  // namespace ostrel::curves
