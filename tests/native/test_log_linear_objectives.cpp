// Bootstrapping a curve log-linear in discount factor: each solved pillar must
// let its instrument reprice, to 1e-14, on the finished curve, whose discount
// factors the test interpolates on its own (ln DF linear in time between nodes).
#include "bootstrap/log_linear_deposit.h"
#include "interpolation/log_linear_discount.h"
#include "bootstrap/log_linear_swap.h"
#include "conventions/compounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ostrel;

namespace {

constexpr double xtol = 1e-15;
constexpr double reprice_tolerance = 1e-14;
constexpr double day = 1.0 / 365.0;
const double on_the_curve = std::nan("");  // a weight that says a date is on the curve

struct node {
    double t;
    double log_df;
};

struct deposit_quote {
    double t_start;
    double t_end;
    double accrual;  // day-count fraction of start to end
    double quote;
};

struct swap_quote {
    double t_spot;
    std::vector<double> t_payments;
    std::vector<double> accruals;  // of each fixed period
    double quote;
};

class curve {
public:
    double log_df(double t) const {
        for (std::size_t i = 1; i < nodes_.size(); ++i) {
            if (t <= nodes_[i].t) {
                const node &a = nodes_[i - 1];
                const node &b = nodes_[i];
                return a.log_df + (t - a.t) / (b.t - a.t) * (b.log_df - a.log_df);
            }
        }
        ADD_FAILURE() << "t = " << t << " is beyond the curve";
        return 0.0;
    }

    double df(double t) const { return std::exp(log_df(t)); }

    double implied_rate(const deposit_quote &d) const { return (df(d.t_start) / df(d.t_end) - 1.0) / d.accrual; }

    double implied_rate(const swap_quote &s) const {
        double annuity = 0.0;
        for (std::size_t i = 0; i < s.t_payments.size(); ++i) {
            annuity += s.accruals[i] * df(s.t_payments[i]);
        }
        return (df(s.t_spot) - df(s.t_payments.back())) / annuity;
    }

    // Solves for the zero rate at the deposit's end and adds the pillar.
    double add(const deposit_quote &d) {
        const node last = nodes_.back();
        const bool start_on_curve = d.t_start <= last.t;
        const log_linear_deposit objective{conversion(SIMPLE, ACCRUAL_TO_RATE),
                                           d.t_end,
                                           d.accrual,
                                           d.quote,
                                           last.log_df,
                                           start_on_curve ? on_the_curve : gap_weight(d.t_start, last.t, d.t_end),
                                           start_on_curve ? log_df(d.t_start) : 0.0};
        const double r = objective.solve(-1.0, 1.0, xtol);
        nodes_.push_back({d.t_end, -r * d.t_end});
        return r;
    }

    // Solves for the zero rate at the swap's last payment and adds the pillar.
    double add(const swap_quote &s) {
        const node last = nodes_.back();
        const double t_end = s.t_payments.back();
        double annuity_const = 0.0;
        std::vector<double> gap_accruals;
        std::vector<double> gap_weights;
        for (std::size_t i = 0; i + 1 < s.t_payments.size(); ++i) {
            if (s.t_payments[i] <= last.t) {
                annuity_const += s.accruals[i] * df(s.t_payments[i]);
            } else {
                gap_accruals.push_back(s.accruals[i]);
                gap_weights.push_back(gap_weight(s.t_payments[i], last.t, t_end));
            }
        }
        const bool spot_on_curve = s.t_spot <= last.t;
        const log_linear_swap objective{t_end,
                                        annuity_const,
                                        s.accruals.back(),
                                        s.quote,
                                        last.log_df,
                                        spot_on_curve ? -1.0 : gap_weight(s.t_spot, last.t, t_end),
                                        spot_on_curve ? df(s.t_spot) : 0.0,
                                        gap_accruals.data(),
                                        gap_weights.data(),
                                        gap_accruals.size()};
        const double r = objective.solve(-1.0, 1.0, xtol);
        nodes_.push_back({t_end, -r * t_end});
        return r;
    }

private:
    std::vector<node> nodes_{{0.0, 0.0}};  // today: a discount factor of 1
};

}  // namespace

TEST(LogLinearObjectives, ADepositInTheGapHasItsClosedForm) {
    // ln DF(start) - ln DF(end) = (1 - w) (ln DF0 + r t1) = ln(1 + q a), with w the start's weight.
    const struct {
        double log_df0;
        double t0;
        double t_start;
        double quote;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.05},        // from today, the first pillar
        {0.0, 0.0, 2 * day, -0.004},  // from spot, before the first pillar, at a negative rate
        {-0.0131, 0.25, 0.3, 0.051},  // a FRA starting after the last pillar
        {-0.0131, 0.25, 0.25, 0.0},   // ... on it, at a zero rate
    };
    for (const auto &c : cases) {
        const double t1 = c.t_start + 0.5;
        const double accrual = 0.5 * 365.0 / 360.0;
        const double weight = gap_weight(c.t_start, c.t0, t1);
        const log_linear_deposit deposit{conversion(SIMPLE, ACCRUAL_TO_RATE), t1, accrual, c.quote, c.log_df0, weight,
                                         0.0};
        const double expected = (std::log1p(c.quote * accrual) / (1.0 - weight) - c.log_df0) / t1;
        EXPECT_NEAR(deposit.solve(-1.0, 1.0, xtol), expected, 1e-15) << c.t_start;
    }
}

TEST(LogLinearObjectives, DepositsFrasAndSwapsRepriceOnTheFinishedCurve) {
    const double spot = 2 * day;
    const auto year = [spot](int n) { return spot + n * 365 * day; };
    const std::vector<deposit_quote> deposits = {
        {spot, spot + 91 * day, 91 / 360.0, 0.0530},              // the spot date in the first gap
        {spot + 91 * day, spot + 182 * day, 91 / 360.0, 0.0525},  // a FRA from the last pillar
        {spot + 122 * day, spot + 243 * day, 121 / 360.0, 0.0518},  // ... from between two pillars
        {spot + 273 * day, spot + 334 * day, 61 / 360.0, 0.0510},   // ... from inside its gap
    };
    const std::vector<swap_quote> swaps = {
        {spot, {year(1), year(2)}, {1.0, 1.0}, 0.0480},                 // the first payment in the gap
        {spot, {year(1), year(2), year(3)}, {1.0, 1.0, 1.0}, 0.0455},  // all but the last on the curve
        {spot, {year(1), year(2), year(3), year(4), year(5)}, {1.0, 1.0, 1.0, 1.0, 1.0}, 0.0430},
    };
    curve built;
    for (const deposit_quote &d : deposits) {
        built.add(d);
    }
    for (const swap_quote &s : swaps) {
        built.add(s);
    }
    for (const deposit_quote &d : deposits) {
        EXPECT_NEAR(built.implied_rate(d), d.quote, reprice_tolerance) << d.t_end;
    }
    for (const swap_quote &s : swaps) {
        EXPECT_NEAR(built.implied_rate(s), s.quote, reprice_tolerance) << s.t_payments.back();
    }
    // Flat forwards: the instantaneous forward rate is constant between pillars.
    const double forward_early = built.log_df(year(3) + 0.1) - built.log_df(year(3) + 0.2);
    const double forward_late = built.log_df(year(5) - 0.2) - built.log_df(year(5) - 0.1);
    EXPECT_NEAR(forward_early, forward_late, 1e-15);
}

TEST(LogLinearObjectives, AFirstSwapWithItsSpotAndPaymentsInTheGapReprices) {
    const double spot = 3 * day;
    const swap_quote quarterly{spot,
                               {spot + 91 * day, spot + 182 * day, spot + 273 * day, spot + 365 * day},
                               {0.25, 0.25, 0.25, 0.25},
                               -0.0025};
    curve built;
    const double r = built.add(quarterly);
    EXPECT_LT(r, 0.0);
    EXPECT_NEAR(built.implied_rate(quarterly), quarterly.quote, reprice_tolerance);
    const swap_quote two_years{spot, {spot + 365 * day, spot + 730 * day}, {1.0, 1.0}, 0.0010};
    built.add(two_years);
    EXPECT_NEAR(built.implied_rate(quarterly), quarterly.quote, reprice_tolerance);
    EXPECT_NEAR(built.implied_rate(two_years), two_years.quote, reprice_tolerance);
}
