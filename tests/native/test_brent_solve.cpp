/*
 * Pins down how the bracketing root finder behaves at its edges: zeros at either end, ends of
 * equal sign, NaN values, unusual tolerances and objectives that jump over zero. Most tests send
 * the objective through a recording wrapper, so they can check which points were evaluated, and
 * how many, as well as the root. The counts rest on one budget: both ends are evaluated first,
 * then at most 200 iterates, which makes 202 calls.
 */
#include "numeric/brent_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using ostrel::brent_solve;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Wraps an objective, recording every point it is called at.
template <typename F>
struct recorded {
    F f;
    // A pointer, so copies of the wrapper append to the same caller's vector and the const call
    // operator can still record.
    std::vector<double> *calls;
    double operator()(double x) const {
        calls->push_back(x);
        return f(x);
    }
};

template <typename F>
double solve_recording(F f, double a, double b, double xtol, std::vector<double> &calls) {
    return brent_solve(recorded<F>{f, &calls}, a, b, xtol);
}

// The objective is fa at 0 and fb elsewhere, which sets the two end values freely. Only
// runtime_error is caught, and a solve that returns normally gives "no error".
std::string error_of(double fa, double fb) {
    try {
        brent_solve([&](double x) { return x == 0.0 ? fa : fb; }, 0.0, 1.0, 1e-12);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

TEST(BrentSolve, ZeroAtAReturnsAAfterEvaluatingB) {
    // -0.0 compares equal to 0.0, so either sign of zero must count as a root.
    for (double zero : {0.0, -0.0}) {
        std::vector<double> calls;
        double root = solve_recording([&](double x) { return x == 2.0 ? zero : 5.0; }, 2.0, 7.0, 1e-12, calls);
        EXPECT_EQ(root, 2.0);
        EXPECT_EQ(calls, (std::vector<double>{2.0, 7.0}));
    }
}

TEST(BrentSolve, ZeroAtBReturnsB) {
    std::vector<double> calls;
    double root = solve_recording([](double x) { return x == 7.0 ? -0.0 : 5.0; }, 2.0, 7.0, 1e-12, calls);
    EXPECT_EQ(root, 7.0);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(BrentSolve, SameSideRaisesAfterTwoEvaluations) {
    const std::string message = "brent_solve: f(a) and f(b) must have opposite signs";
    EXPECT_EQ(error_of(-1.0, -2.0), message);
    EXPECT_EQ(error_of(1.0, 2.0), message);
    EXPECT_EQ(error_of(not_a_number, -1.0), message);  // NaN counts as not positive
    EXPECT_EQ(error_of(-1.0, not_a_number), message);
    std::vector<double> calls;
    EXPECT_THROW(solve_recording([](double) { return 1.0; }, 0.0, 1.0, 1e-12, calls), std::runtime_error);
    EXPECT_EQ(calls.size(), 2u);
}

// NaN counts as not positive and f(1) = 0.75 is positive, so the ends pass as opposite signs and
// the solve goes on to find 0.25.
TEST(BrentSolve, NanAtAWithPositiveBRunsTheLoop) {
    std::vector<double> calls;
    double root = solve_recording([](double x) { return x == 0.0 ? not_a_number : x - 0.25; }, 0.0, 1.0, 1e-12, calls);
    EXPECT_NEAR(root, 0.25, 1e-11);
    EXPECT_LE(calls.size(), 202u);
}

// With a equal to b both ends have the same value: 0 at 3 is a root, while 3 - 2 = 1 at both ends
// is a sign failure.
TEST(BrentSolve, EqualEndsReturnAOnlyAtAnExactZero) {
    EXPECT_EQ(brent_solve([](double x) { return x - 3.0; }, 3.0, 3.0, 1e-12), 3.0);
    EXPECT_THROW(brent_solve([](double x) { return x - 2.0; }, 3.0, 3.0, 1e-12), std::runtime_error);
}

TEST(BrentSolve, ConvergesOnSmoothFunctionsEitherBracketOrder) {
    struct smooth_case {
        double (*f)(double);
        double a, b, root;
    };
    // The second case is the first with its ends swapped. The last has a triple root: 1e-4 away
    // from it the function is only 1e-12, so a solver that stopped on a small function value would
    // miss the 1e-11 check on x.
    const smooth_case cases[] = {
        {[](double x) { return x * x - 2.0; }, 0.0, 2.0, std::sqrt(2.0)},
        {[](double x) { return x * x - 2.0; }, 2.0, 0.0, std::sqrt(2.0)},
        {[](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.7390851332151607},
        {[](double x) { return std::exp(x) - 10.0; }, -5.0, 5.0, std::log(10.0)},
        {[](double x) { return std::pow(x - 1.0, 3.0); }, -3.0, 2.0, 1.0},
    };
    for (const auto &c : cases) {
        std::vector<double> calls;
        double root = solve_recording(c.f, c.a, c.b, 1e-12, calls);
        EXPECT_NEAR(root, c.root, 1e-11);
        EXPECT_LE(calls.size(), 202u);
        // The result is always a point the objective was evaluated at.
        EXPECT_NE(std::find(calls.begin(), calls.end(), root), calls.end());
    }
}

TEST(BrentSolve, ZeroToleranceShrinksTheBracketToRounding) {
    std::vector<double> calls;
    double root = solve_recording([](double x) { return x * x - 2.0; }, 0.0, 2.0, 0.0, calls);
    // The bound is twice the width tolerance at the root, which keeps a rounding term even when
    // xtol is 0: about 1.3e-15 here.
    EXPECT_LE(std::fabs(root - std::sqrt(2.0)), 4 * std::sqrt(2.0) * 2.220446049250313e-16);
    EXPECT_LT(calls.size(), 202u);
}

TEST(BrentSolve, NegativeToleranceRunsTheWholeBudget) {
    // tol1 < 0 switches the width test off: only an exact zero or the budget
    // ends the run, and the 200th iterate comes back.
    std::vector<double> calls;
    // The step jumps from -1 to 1 at 0.3 and is never zero, so no exact root can end the run
    // early.
    double root = solve_recording([](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, -1.0, calls);
    EXPECT_EQ(calls.size(), 202u);
    EXPECT_EQ(root, calls.back());
}

TEST(BrentSolve, NanToleranceEndsAtTheBudget) {
    // A NaN tol1 never passes the width test, and stepping by it gives NaN.
    std::vector<double> calls;
    // Comparisons with NaN are false, so the objective returns 1.0 at a NaN point and the loop
    // carries on to its budget.
    double root = solve_recording([](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, not_a_number, calls);
    EXPECT_EQ(calls.size(), 202u);
    EXPECT_TRUE(std::isnan(root));
}

TEST(BrentSolve, JumpWithoutZeroBisectsToTheJump) {
    const double xtol = 1e-9;
    std::vector<double> calls;
    double root = solve_recording([](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, xtol, calls);
    // The solver's tolerance at the root: the rounding term is negligible near 0.3, leaving 5e-10,
    // so the root may lie about 1e-9 from the jump.
    double tol1 = std::fabs(root) * 4.440892098500626e-16 + 0.5 * xtol;
    EXPECT_LE(std::fabs(root - 0.3), 2 * tol1);
    EXPECT_LT(calls.size(), 202u);
}

TEST(BrentSolve, ExactZeroInsideTheLoopIsReturned) {
    std::vector<double> calls;
    // The first bisection lands on 0.5, an exact zero.
    double root = solve_recording([](double x) { return x < 0.5 ? -1.0 : (x == 0.5 ? 0.0 : 1.0); }, 0.0, 1.0, 1e-12,
                                  calls);
    EXPECT_EQ(root, 0.5);
    // The two ends and the midpoint: an exact zero stops the loop at once.
    EXPECT_EQ(calls.size(), 3u);
}
