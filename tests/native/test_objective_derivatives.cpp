// The bootstrap objectives on dual numbers: the same value bits as on doubles,
// and derivatives in r and in each input (the quote and what was read from the
// curve) that agree with central differences of the objective on doubles.
#include "bootstrap/cash_deposit.h"
#include "bootstrap/log_linear_deposit.h"
#include "bootstrap/log_linear_swap.h"
#include "bootstrap/swap.h"
#include "oracles/forecast_swap.h"
#include "oracles/lagged_swap.h"
#include "numeric/dual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

constexpr double step = 1e-6;
// Central differences of these smooth objectives with a 1e-6 step are good to
// about 1e-9 relative; a wrong derivative is off by far more.
constexpr double tolerance = 1e-8;

// Checks the objective on duals against the objective on doubles at r: its
// value, its derivative in r and its derivative in each input.
template <typename Objective>
void expect_derivatives(const Objective &on_doubles, double r) {
    using dual_objective = decltype(on_doubles.template on<dual>());
    const dual_objective on_duals = on_doubles.template on<dual>();
    EXPECT_EQ(on_duals.objective(dual(r)).value, on_doubles.objective(r));
    EXPECT_EQ(on_duals.objective(dual(r)).derivative, 0.0);  // nothing seeded

    const double in_r = on_duals.objective(dual::variable(r)).derivative;
    const double central_r = (on_doubles.objective(r + step) - on_doubles.objective(r - step)) / (2 * step);
    EXPECT_NEAR(in_r, central_r, tolerance * (1.0 + std::fabs(central_r)));

    const std::size_t count = dual_objective(on_duals).inputs().size();
    for (std::size_t i = 0; i < count; ++i) {
        dual_objective seeded = on_duals;
        seeded.inputs()[i]->derivative = 1.0;
        const double exact = seeded.objective(dual(r)).derivative;
        Objective up = on_doubles;
        Objective down = on_doubles;
        *up.inputs()[i] += step;
        *down.inputs()[i] -= step;
        const double central = (up.objective(r) - down.objective(r)) / (2 * step);
        EXPECT_NEAR(exact, central, tolerance * (1.0 + std::fabs(central))) << "input " << i;
    }
}

class EveryCompounding : public ::testing::TestWithParam<int> {};

TEST_P(EveryCompounding, CashDepositInTheGapAndOnTheCurve) {
    const int comp = GetParam();
    const conversion_fn to_accrual = conversion(comp, RATE_TO_ACCRUAL);
    // The start in the gap blends r with the last pillar's rate.
    const cash_deposit in_gap{to_accrual, conversion(SIMPLE, ACCRUAL_TO_RATE), 1.0, 0.5, 0.25, 0.04, 0.25, 0.5, 0.03};
    expect_derivatives(in_gap, 0.041);
    // The start on the curve reads its accrual there.
    cash_deposit on_curve = in_gap;
    on_curve.gap_frac = -1.0;
    on_curve.acc_start = to_accrual(0.25, 0.035);
    expect_derivatives(on_curve, 0.041);
}

TEST_P(EveryCompounding, SwapWithPaymentsOnTheCurveAndInTheGap) {
    const int comp = GetParam();
    const std::vector<double> dc_fracs(6, 0.5);
    std::vector<double> t_todays;
    for (int i = 1; i <= 6; ++i) {
        t_todays.push_back(2.0 + 0.5 * i);
    }
    const std::vector<double> fracs{1.0 / 7, 2.0 / 7, 3.0 / 7, 4.0 / 7, 5.0 / 7, 6.0 / 7};
    const swap instrument{conversion(comp, RATE_TO_ACCRUAL), 5.5, 1.9, 0.5, 0.995, 0.035,
                          dc_fracs.data(), t_todays.data(), fracs.data(), dc_fracs.size(), 0.03};
    expect_derivatives(instrument, 0.036);
}

TEST_P(EveryCompounding, SwapWithSpotInTheGap) {
    const int comp = GetParam();
    const std::vector<double> dc_fracs(3, 1.0);
    const std::vector<double> t_todays{1.2, 2.2, 3.2};
    const std::vector<double> fracs{0.25, 0.5, 0.75};
    // Spot blended with the last pillar's rate, then flat before a first
    // pillar: df_spot is not read, so its derivative must be zero.
    swap blended{conversion(comp, RATE_TO_ACCRUAL), 4.2, 0.0, 1.0, 0.0, 0.035,
                 dc_fracs.data(), t_todays.data(), fracs.data(), dc_fracs.size(), 0.03, 0.2, 0.05};
    expect_derivatives(blended, 0.036);
    const double unread = blended.objective(0.036);
    blended.df_spot = 0.5;
    EXPECT_EQ(blended.objective(0.036), unread);
    swap first_pillar = blended;
    first_pillar.r_fixed = 0.0;
    first_pillar.spot_frac = 1.0;
    first_pillar.gap_count = 0;
    first_pillar.annuity_const = 0.0;
    first_pillar.t_today_last = 0.03;
    first_pillar.last_dc_frac = 0.02;
    first_pillar.t_today_spot = 0.01;
    // One payment: the quote is (DF(spot) / DF(end) - 1) / fraction on the flat rate r.
    const conversion_fn to_accrual = conversion(comp, RATE_TO_ACCRUAL);
    const double r = 0.036;
    const double implied = (to_accrual(0.03, r) / to_accrual(0.01, r) - 1.0) / 0.02;
    EXPECT_NEAR(first_pillar.objective(r), implied - first_pillar.quote, 1e-13);
    expect_derivatives(first_pillar, r);
}

// A lagged swap of three yearly periods from spot at 0.1, each paid 0.01
// after its end: spot and the first period's end and payment on the curve,
// the rest in the gap before the pillar at 3.11 (linear-zero weights).
struct lagged_points {
    std::vector<double> points{0.9995, -1.0,  0.96, -1.0,  0.9596, -1.0,  2.1, 0.45,  2.11, 0.455,
                               3.1, 0.9955,  3.11, 1.0};
    std::vector<double> periods{0, 1, 2, 1.0,  1, 3, 4, 1.0,  3, 5, 6, 1.0};
};

lagged_swap lagged(const lagged_points &data, conversion_fn to_accrual, bool log_linear) {
    return {to_accrual, log_linear, 3.11, 0.035, 0.03, -0.04, 0.0, data.points.data(), data.points.size() / 2,
            data.periods.data(), data.periods.size() / 4};
}

TEST_P(EveryCompounding, LaggedSwapInRAndInItsInputs) {
    const lagged_points data;
    expect_derivatives(lagged(data, conversion(GetParam(), RATE_TO_ACCRUAL), false), 0.036);
}

INSTANTIATE_TEST_SUITE_P(Conventions, EveryCompounding, ::testing::Range(0, compounding_code_count));

TEST(ObjectiveDerivatives, LogLinearDepositInTheGapAndOnTheCurve) {
    const log_linear_deposit in_gap{conversion(SIMPLE, ACCRUAL_TO_RATE), 0.5, 0.25, 0.04, -0.01, 0.6, 0.0};
    expect_derivatives(in_gap, 0.041);
    log_linear_deposit on_curve = in_gap;
    on_curve.start_weight = std::nan("");
    on_curve.log_df_start = -0.012;
    expect_derivatives(on_curve, 0.041);
}

TEST(ObjectiveDerivatives, LogLinearSwapWithSpotInTheGapAndOnTheCurve) {
    const std::vector<double> dc_fracs(4, 1.0);
    const std::vector<double> weights{0.2, 0.4, 0.6, 0.8};
    const log_linear_swap spot_in_gap{6.0, 0.0, 1.0, 0.035, -0.02, 0.1, 0.0,
                                      dc_fracs.data(), weights.data(), dc_fracs.size()};
    expect_derivatives(spot_in_gap, 0.036);
    log_linear_swap spot_on_curve = spot_in_gap;
    spot_on_curve.spot_weight = -1.0;
    spot_on_curve.df_spot = 0.9995;
    spot_on_curve.annuity_const = 0.97;
    expect_derivatives(spot_on_curve, 0.036);
}

TEST(ObjectiveDerivatives, LaggedSwapLogLinear) {
    lagged_points data;
    // Log-linear weights in time from the last pillar at 1.1 to the pillar at 3.11.
    for (std::size_t i = 6; i < data.points.size(); i += 2) {
        data.points[i + 1] = (data.points[i] - 1.1) / (3.11 - 1.1);
    }
    expect_derivatives(lagged(data, conversion(CONTINUOUS, RATE_TO_ACCRUAL), true), 0.036);
}

// The derivative in a known discount factor, taken by seeding it, against a
// central difference of the objective with that point moved.
TEST(ObjectiveDerivatives, LaggedSwapInEachKnownDiscountFactor) {
    const lagged_points data;
    const lagged_swap on_doubles = lagged(data, conversion(ANNUAL, RATE_TO_ACCRUAL), false);
    for (std::ptrdiff_t point = 0; point < 3; ++point) {
        auto seeded = on_doubles.on<dual>();
        seeded.seeded_point = point;
        seeded.point_seed = dual(0.0, 1.0);
        const double exact = seeded.objective(dual(0.036)).derivative;
        lagged_points up = data;
        lagged_points down = data;
        up.points[2 * point] += step;
        down.points[2 * point] -= step;
        const double central = (lagged(up, conversion(ANNUAL, RATE_TO_ACCRUAL), false).objective(0.036)
                                - lagged(down, conversion(ANNUAL, RATE_TO_ACCRUAL), false).objective(0.036))
                               / (2 * step);
        EXPECT_NE(exact, 0.0) << "point " << point;
        EXPECT_NEAR(exact, central, tolerance * (1.0 + std::fabs(central))) << "point " << point;
    }
}

// A forecast swap of three coupons from spot: spot and the first coupon's end
// on the curve, the rest in the gap before the pillar at 1.5; each paid at a
// discount factor of the discount curve (knowns 0 to 2), with two fixed
// payments (a swap) or the three coupons' fractions (a basis swap's annuity),
// and the other index's two coupons read on its curve (knowns 3 to 5).
struct forecast_points {
    std::vector<double> points{0.9995, -1.0,  0.98, -1.0,  1.0, 0.5,  1.5, 1.0};
    std::vector<double> known{0.985, 0.97, 0.955, 0.999, 0.985, 0.96};
    std::vector<double> coupons{0, 1, 0,  1, 2, 1,  2, 3, 2};
    std::vector<double> fixed_terms{1, 1.0,  2, 0.5};
    std::vector<double> spread_terms{0, 0.5,  1, 0.5,  2, 0.5};
    std::vector<double> other_coupons{3, 4, 1,  4, 5, 2};
};

forecast_swap forecast(const forecast_points &data, bool log_linear, bool spread) {
    const std::vector<double> &annuity = spread ? data.spread_terms : data.fixed_terms;
    return {conversion(ANNUAL, RATE_TO_ACCRUAL), log_linear, spread, 1.5, spread ? -0.001 : 0.035, 0.03, -0.02, 0.0,
            data.points.data(), data.points.size() / 2, data.known.data(), data.known.size(), data.coupons.data(),
            data.coupons.size() / 3, annuity.data(), annuity.size() / 2, data.other_coupons.data(),
            spread ? data.other_coupons.size() / 3 : 0};
}

class ForecastSwaps : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(ForecastSwaps, InRInItsInputsAndInEachKnownDiscountFactor) {
    const bool log_linear = std::get<0>(GetParam());
    const bool spread = std::get<1>(GetParam());
    const forecast_points data;
    const forecast_swap on_doubles = forecast(data, log_linear, spread);
    expect_derivatives(on_doubles, 0.036);
    // Known points of the curve being built, then each known of the other curves.
    const auto central = [&](auto move) {
        forecast_points up = data;
        forecast_points down = data;
        move(up, step);
        move(down, -step);
        return (forecast(up, log_linear, spread).objective(0.036) - forecast(down, log_linear, spread).objective(0.036))
               / (2 * step);
    };
    for (std::ptrdiff_t point = 0; point < 2; ++point) {
        auto seeded = on_doubles.on<dual>();
        seeded.seeded_point = point;
        seeded.point_seed = dual(0.0, 1.0);
        const double exact = seeded.objective(dual(0.036)).derivative;
        const double expected = central([&](forecast_points &d, double by) { d.points[2 * point] += by; });
        EXPECT_NE(exact, 0.0) << "point " << point;
        EXPECT_NEAR(exact, expected, tolerance * (1.0 + std::fabs(expected))) << "point " << point;
    }
    const std::ptrdiff_t knowns = spread ? 6 : 3;
    for (std::ptrdiff_t known = 0; known < knowns; ++known) {
        auto seeded = on_doubles.on<dual>();
        seeded.seeded_known = known;
        seeded.known_seed = dual(0.0, 1.0);
        const double exact = seeded.objective(dual(0.036)).derivative;
        const double expected = central([&](forecast_points &d, double by) { d.known[known] += by; });
        EXPECT_NE(exact, 0.0) << "known " << known;
        EXPECT_NEAR(exact, expected, tolerance * (1.0 + std::fabs(expected))) << "known " << known;
    }
}

INSTANTIATE_TEST_SUITE_P(BothInterpolationsAndQuotes, ForecastSwaps,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// One coupon against one fixed payment on the same date: the discount factor
// cancels, and the par rate is the index's forward, (DF(start) / DF(end) - 1) / fraction.
TEST(ForecastSwap, OneCouponIsTheForward) {
    const std::vector<double> points{0.999, -1.0, 0.5, 1.0};
    const std::vector<double> known{0.97};
    const std::vector<double> coupons{0, 1, 0};
    const std::vector<double> terms{0, 0.5};
    const conversion_fn to_accrual = conversion(CONTINUOUS, RATE_TO_ACCRUAL);
    const forecast_swap one{to_accrual, false, false, 0.5, 0.04, 0.0, 0.0, 0.0, points.data(), 2, known.data(), 1,
                            coupons.data(), 1, terms.data(), 1, nullptr, 0};
    const double root = one.solve(-1.0, 1.0, 1e-15);
    EXPECT_NEAR((0.999 * to_accrual(0.5, root) - 1.0) / 0.5, 0.04, 1e-13);
}

// One period: the payment's discount factor cancels, whatever the lag, and the
// par rate is (DF(start) / DF(end) - 1) / fraction.
TEST(LaggedSwap, OnePeriodIsTheCompoundedRate) {
    const std::vector<double> points{0.999, -1.0, 0.25, 1.0, 0.26, 1.0};
    const std::vector<double> periods{0, 1, 2, 0.25};
    const conversion_fn to_accrual = conversion(CONTINUOUS, RATE_TO_ACCRUAL);
    const lagged_swap one{to_accrual, false, 0.26, 0.04, 0.0, 0.0, 0.0, points.data(), 3, periods.data(), 1};
    const double r = 0.041;
    EXPECT_NEAR(one.objective(r), (0.999 * to_accrual(0.25, r) - 1.0) / 0.25 - 0.04, 1e-14);
    const double root = one.solve(-1.0, 1.0, 1e-15);
    EXPECT_NEAR((0.999 * to_accrual(0.25, root) - 1.0) / 0.25, 0.04, 1e-13);
}

}  // namespace
