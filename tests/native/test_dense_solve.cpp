// The global solve's dense LU: factors kept for several right-hand sides (its
// chord steps), pivoting past a zero on the diagonal, and singular systems.
#include "numeric/dense_solve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

using namespace ostrel::curves;

namespace {

// A x for row-major a (n x n) and one column x.
std::vector<double> times(const std::vector<double> &a, const std::vector<double> &x) {
    const std::size_t n = x.size();
    std::vector<double> product(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            product[i] += a[i * n + j] * x[j];
        }
    }
    return product;
}

// A zero first pivot and rows that need swapping more than once.
const std::vector<double> needs_pivoting = {0.0, 2.0, 1.0, 0.5,  //
                                            1.0, 1.0, 0.0, 2.0,  //
                                            4.0, 0.5, 3.0, 1.0,  //
                                            2.0, 6.0, 1.0, 0.0};

}  // namespace

TEST(DenseLu, OneFactorisationSolvesEveryRightHandSide) {
    dense_lu factors;
    ASSERT_TRUE(factors.factor(needs_pivoting, 4));
    for (const std::vector<double> &expected : {std::vector<double>{1.0, -2.0, 0.5, 3.0},
                                                std::vector<double>{0.0, 0.0, 1.0, 0.0}}) {
        std::vector<double> x = times(needs_pivoting, expected);
        factors.solve(x.data(), 1);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(x[i], expected[i], 1e-14);
        }
    }
}

TEST(DenseLu, SeveralColumnsAtOnceAreTheColumnsOneByOne) {
    // The identity as B: the inverse, column by column the single solves.
    std::vector<double> inverse(16, 0.0);
    for (std::size_t k = 0; k < 4; ++k) {
        inverse[k * 4 + k] = 1.0;
    }
    ASSERT_TRUE(dense_solve(needs_pivoting, inverse, 4, 4));
    dense_lu factors;
    ASSERT_TRUE(factors.factor(needs_pivoting, 4));
    for (std::size_t column = 0; column < 4; ++column) {
        std::vector<double> unit(4, 0.0);
        unit[column] = 1.0;
        factors.solve(unit.data(), 1);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(inverse[i * 4 + column], unit[i]);
        }
    }
}

TEST(DenseLu, RefusesSingularAndNonFiniteMatrices) {
    dense_lu factors;
    EXPECT_FALSE(factors.factor({1.0, 2.0, 2.0, 4.0}, 2));
    EXPECT_FALSE(factors.factor({1.0, 0.0, 0.0, 0.0}, 2));
    EXPECT_FALSE(factors.factor({std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, 1.0}, 2));
    std::vector<double> b = {1.0, 1.0};
    EXPECT_FALSE(dense_solve({0.0, 0.0, 1.0, 1.0}, b, 2, 1));
}
