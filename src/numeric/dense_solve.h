// Dense LU with partial pivoting for the global solve's small systems (a
// curve's pillars, tens of them): its Newton steps, which reuse one
// factorisation over several steps, and the quote risk's inverse Jacobian.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ostrel::curves {

class dense_lu {
public:
    // Factors `a` (n x n, row-major). False when it is singular.
    bool factor(std::vector<double> a, std::size_t n) {
        factors_ = std::move(a);
        n_ = n;
        pivots_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t pivot = k;
            for (std::size_t i = k + 1; i < n; ++i) {
                if (std::fabs(at(i, k)) > std::fabs(at(pivot, k))) {
                    pivot = i;
                }
            }
            if (!(std::fabs(at(pivot, k)) > 0.0) || !std::isfinite(at(pivot, k))) {
                return false;
            }
            pivots_[k] = pivot;
            if (pivot != k) {
                for (std::size_t j = 0; j < n; ++j) {
                    std::swap(at(k, j), at(pivot, j));
                }
            }
            const double diagonal = at(k, k);
            for (std::size_t i = k + 1; i < n; ++i) {
                const double factor = at(i, k) / diagonal;
                at(i, k) = factor;  // L below the diagonal
                if (factor == 0.0) {
                    continue;
                }
                for (std::size_t j = k + 1; j < n; ++j) {
                    at(i, j) -= factor * at(k, j);
                }
            }
        }
        return true;
    }

    // Solves A X = B in place: `b` (n x m, row-major) becomes the solution.
    void solve(double *b, std::size_t m) const {
        const std::size_t n = n_;
        // The factors' rows were swapped whole, multipliers with them: B's rows swap first.
        for (std::size_t k = 0; k < n; ++k) {
            if (pivots_[k] != k) {
                for (std::size_t j = 0; j < m; ++j) {
                    std::swap(b[k * m + j], b[pivots_[k] * m + j]);
                }
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t i = k + 1; i < n; ++i) {
                const double factor = at(i, k);
                if (factor == 0.0) {
                    continue;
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
                    sum -= at(k, i) * b[i * m + j];
                }
                b[k * m + j] = sum / at(k, k);
            }
        }
    }

private:
    double &at(std::size_t i, std::size_t j) { return factors_[i * n_ + j]; }
    double at(std::size_t i, std::size_t j) const { return factors_[i * n_ + j]; }

    std::vector<double> factors_;  // U on and above the diagonal, L's multipliers below
    std::vector<std::size_t> pivots_;  // the row swapped with row k at step k
    std::size_t n_ = 0;
};

// Solves A X = B: `b` (n x m, row-major) becomes the solution. False when A is singular.
inline bool dense_solve(std::vector<double> a, std::vector<double> &b, std::size_t n, std::size_t m) {
    dense_lu lu;
    if (!lu.factor(std::move(a), n)) {
        return false;
    }
    lu.solve(b.data(), m);
    return true;
}

}  // namespace ostrel::curves
