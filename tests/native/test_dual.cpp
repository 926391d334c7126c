// Dual numbers: exact derivatives of the arithmetic and of every compounding
// conversion, against closed forms, with values to the same bits as on doubles.
#include "conventions/compounding.h"
#include "numeric/dual.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;

// x moves at rate 1 and y at -2, so both halves of each rule contribute: the product gives 0.75 -
// 3.0 = -2.25. EXPECT_EQ is used where these binary fractions make the result exact,
// EXPECT_DOUBLE_EQ where a division or a library function may round.
TEST(Dual, ArithmeticFollowsTheRulesOfDifferentiation) {
    const dual x = dual::variable(1.5);
    const dual y{0.75, -2.0};  // some other function of the variable
    EXPECT_EQ((x * y).derivative, 1.0 * 0.75 + 1.5 * -2.0);
    EXPECT_DOUBLE_EQ((x / y).derivative, (1.0 * 0.75 - 1.5 * -2.0) / (0.75 * 0.75));
    EXPECT_EQ((x - y).derivative, 3.0);
    EXPECT_EQ((-x).derivative, -1.0);
    EXPECT_DOUBLE_EQ((2.0 / x).derivative, -2.0 / (1.5 * 1.5));
    EXPECT_EQ((x * 3.0 + 1.0).derivative, 3.0);
    EXPECT_EQ((4.0 - x).derivative, -1.0);
    EXPECT_DOUBLE_EQ(exp(x * 2.0).derivative, 2.0 * std::exp(3.0));
    EXPECT_DOUBLE_EQ(log(x).derivative, 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(pow(x, 2.5).derivative, 2.5 * std::pow(1.5, 1.5));
    // A constant does not move.
    EXPECT_EQ((dual(2.0) * dual(3.0)).derivative, 0.0);
}

TEST(Dual, ValuesAreTheBitsOfTheDoubleOperations) {
    // Neither 0.1 nor 0.7 is exact in binary, so a dual operation that rounded differently from
    // the double one could show up in these equality checks.
    const double a = 0.1;
    const double b = 0.7;
    const dual x = dual::variable(a);
    EXPECT_EQ((x * b + 1.0).value, a * b + 1.0);
    EXPECT_EQ((x / b - 0.3).value, a / b - 0.3);
    EXPECT_EQ((1.0 / x).value, 1.0 / a);
    EXPECT_EQ(exp(x).value, std::exp(a));
    EXPECT_EQ(log(x).value, std::log(a));
    EXPECT_EQ(pow(1.0 + x, 7.3).value, std::pow(1.0 + a, 7.3));
}

// d accrual / d rate and d rate / d accrual in closed form, per compounding.
double accrual_derivative(int comp, double t, double r) {
    // Compounding periods a year, indexed by compounding code. SIMPLE and CONTINUOUS return before
    // it is read, so m is not taken from their entries.
    const int periods[] = {0, 1, 2, 4, 12, 52, 0};
    if (comp == SIMPLE) {
        return t;
    }
    if (comp == CONTINUOUS) {
        return t * std::exp(t * r);
    }
    const double m = periods[comp];
    // The accrual is (1 + r/m)^(t*m). Its derivative brings down t*m and the inner 1/m cancels the
    // m, leaving t. At t = 0.5 and m = 2 the exponent is 0, so the result is 0.5 at any rate.
    return t * std::pow(1.0 + r / m, t * m - 1.0);
}

class DualCompounding : public ::testing::TestWithParam<int> {};

TEST_P(DualCompounding, ConversionsGiveTheirExactDerivatives) {
    const int comp = GetParam();
    for (double t : {0.02, 0.5, 3.0, 30.0}) {
        for (double r : {-0.02, 0.0, 0.035, 0.12}) {
            // The table holds two entries per compounding code, picked by the transform.
            const dual accrual = basic_compounding_table<dual>[comp * 2 + RATE_TO_ACCRUAL](t, dual::variable(r));
            EXPECT_EQ(accrual.value, compounding_apply(comp, RATE_TO_ACCRUAL, t, r));
            EXPECT_NEAR(accrual.derivative, accrual_derivative(comp, t, r),
                        1e-14 * std::fabs(accrual_derivative(comp, t, r)));
            // The inverse conversion's derivative is the reciprocal.
            const dual rate = basic_compounding_table<dual>[comp * 2 + ACCRUAL_TO_RATE](t, dual::variable(accrual.value));
            EXPECT_EQ(rate.value, compounding_apply(comp, ACCRUAL_TO_RATE, t, accrual.value));
            // The tolerance scales with the expected reciprocal, which is near 50 at t = 0.02, so
            // the check is relative.
            EXPECT_NEAR(rate.derivative, 1.0 / accrual.derivative, 1e-12 / accrual.derivative);
        }
    }
}

TEST_P(DualCompounding, ConversionOnDualsIsTheSameConvention) {
    const int comp = GetParam();
    for (int transform : {RATE_TO_ACCRUAL, ACCRUAL_TO_RATE}) {
        // Compares function pointers: the double conversion must map to the dual entry in the same
        // slot.
        EXPECT_EQ(conversion_on<dual>(conversion(comp, transform)), basic_compounding_table<dual>[comp * 2 + transform]);
    }
}

// The range follows the code count, so a new compounding code is tested at once and needs its own
// entry in accrual_derivative.
INSTANTIATE_TEST_SUITE_P(EveryCompounding, DualCompounding, ::testing::Range(0, compounding_code_count));

TEST(Dual, ConversionOnRefusesAFunctionOutsideTheTable) {
    // It has the right signature but is no table entry, so there is no dual counterpart to return
    // and the lookup must throw.
    const conversion_fn other = [](double, double v) { return v; };
    EXPECT_THROW(conversion_on<dual>(other), std::invalid_argument);
}
