// The terms objective against the three dedicated objectives it replaced (a
// lagged swap, a future, a forecast or basis swap, kept in oracles/): the same
// bits on doubles and on duals, in r, in each input, in each known point and
// in a future's seeded factor, over random points and both interpolations.
#include "bootstrap/terms_objective.h"
#include "numeric/dual.h"
#include "oracles/forecast_swap.h"
#include "oracles/lagged_swap.h"
#include "oracles/overnight_future.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <type_traits>
#include <tuple>
#include <vector>

using namespace ostrel;

namespace {

// Random points: the first `known` known discount factors, the rest in the gap
// (weights in (0, 1], or above 1 for a point past the pillar).
struct random_points {
    std::vector<double> points;
    random_points(std::mt19937_64 &random, std::size_t known, std::size_t gap, bool past = false) {
        std::uniform_real_distribution<double> df(0.8, 1.0);
        std::uniform_real_distribution<double> weight(0.01, 1.0);
        for (std::size_t i = 0; i < known; ++i) {
            points.insert(points.end(), {df(random), -1.0});
        }
        for (std::size_t i = 0; i < gap; ++i) {
            const double w = past && i + 1 == gap ? 1.0 + weight(random) / 10 : weight(random);
            points.insert(points.end(), {1.0 + 4.0 * w, w});
        }
    }
    std::size_t count() const { return points.size() / 2; }
};

// Every value the two objectives give at r: on doubles, then on duals in r,
// in each input and in each known point; `seed` adds the oracle's own seeds.
template <typename Oracle, typename Seed>
std::vector<double> readings(const Oracle &objective, std::size_t points, double r, Seed &&seed) {
    std::vector<double> out{objective.objective(r)};
    auto on_duals = objective.template on<dual>();
    const dual in_r = on_duals.objective(dual::variable(r));
    out.insert(out.end(), {in_r.value, in_r.derivative});
    for (std::size_t i = 0; i < on_duals.inputs().size(); ++i) {
        auto seeded = on_duals;
        seeded.inputs()[i]->derivative = 1.0;
        out.push_back(seeded.objective(dual(r)).derivative);
    }
    for (std::size_t i = 0; i < points; ++i) {
        auto seeded = on_duals;
        seeded.seeded_point = static_cast<std::ptrdiff_t>(i);
        seeded.point_seed = dual(0.0, 1.0);
        out.push_back(seeded.objective(dual(r)).derivative);
    }
    seed(on_duals, out);
    return out;
}

template <typename Objective>
std::vector<double> no_seeds(const Objective &objective, std::size_t points, double r) {
    return readings(objective, points, r, [](const auto &, std::vector<double> &) {});
}

// Bits, not values: a NaN or a signed zero must agree too.
void expect_same_bits(const std::vector<double> &terms, const std::vector<double> &oracle) {
    ASSERT_EQ(terms.size(), oracle.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        EXPECT_EQ(std::signbit(terms[i]), std::signbit(oracle[i])) << "reading " << i;
        if (std::isnan(oracle[i])) {
            EXPECT_TRUE(std::isnan(terms[i])) << "reading " << i;
        } else {
            EXPECT_EQ(terms[i], oracle[i]) << "reading " << i;
        }
    }
}

class TermsObjective : public ::testing::TestWithParam<std::tuple<bool, int>> {
protected:
    bool log_linear() const { return std::get<0>(GetParam()); }
    conversion_fn to_accrual() const {
        return conversion(log_linear() ? CONTINUOUS : std::get<1>(GetParam()), RATE_TO_ACCRUAL);
    }
};

// Periods over points 0 (start, known), then each period's end and payment.
TEST_P(TermsObjective, AgreesWithTheLaggedSwap) {
    std::mt19937_64 random(11 + static_cast<unsigned>(std::get<1>(GetParam())));
    for (int round = 0; round < 20; ++round) {
        // The last round has more points than the objective keeps on the stack.
        const std::size_t periods = round == 19 ? 80 : 1 + round % 5;
        const random_points data(random, 1 + 2 * (round % 2), 2 * periods);
        std::uniform_real_distribution<double> fraction(0.2, 1.1);
        std::vector<double> oracle_periods;
        std::vector<double> terms;
        std::vector<double> annuity;
        const std::size_t first_gap = data.count() - 2 * periods;
        for (std::size_t k = 0; k < periods; ++k) {
            const double start = k == 0 ? 0.0 : static_cast<double>(first_gap + 2 * (k - 1));
            const double end = static_cast<double>(first_gap + 2 * k);
            const double pay = end + 1;
            const double f = fraction(random);
            oracle_periods.insert(oracle_periods.end(), {start, end, pay, f});
            terms.insert(terms.end(), {start, end, pay, 1.0, 1.0});
            annuity.insert(annuity.end(), {pay, f});
        }
        const double t_pillar = 5.0;
        const lagged_swap oracle{to_accrual(), log_linear(), t_pillar, 0.03, 0.025, -0.04, 0.0,
                                 data.points.data(), data.count(), oracle_periods.data(), periods};
        const terms_objective generic{to_accrual(), log_linear(), t_pillar, 0.03, 0.025, -0.04, 0.0,
                                      data.points.data(), data.count(), terms.data(), periods, 0,
                                      annuity.data(), periods};
        for (const double r : {-0.01, 0.0, 0.031, 0.2}) {
            expect_same_bits(no_seeds(generic, data.count(), r), no_seeds(oracle, data.count(), r));
        }
    }
}

// Daily terms over a chain of points, no payment, no annuity; the last term
// past the pillar with a factor not 1, and seeded.
TEST_P(TermsObjective, AgreesWithTheFuture) {
    std::mt19937_64 random(23 + static_cast<unsigned>(std::get<1>(GetParam())));
    for (int round = 0; round < 20; ++round) {
        const std::size_t days = 1 + round % 7;
        const bool past = round % 3 == 0;
        const random_points data(random, 1, days, past);
        std::uniform_real_distribution<double> coefficient(0.5, 400.0);
        std::vector<double> oracle_terms;
        std::vector<double> terms;
        for (std::size_t k = 0; k < days; ++k) {
            const double c = coefficient(random);
            const double factor = past && k + 1 == days ? 0.9999 : 1.0;
            oracle_terms.insert(oracle_terms.end(), {static_cast<double>(k), static_cast<double>(k + 1), c, factor});
            terms.insert(terms.end(), {static_cast<double>(k), static_cast<double>(k + 1), -1.0, c, factor});
        }
        const double t_pillar = 5.0;
        const overnight_future oracle{to_accrual(), log_linear(), t_pillar, 0.03, 0.025, -0.04, 0.0,
                                      data.points.data(), data.count(), oracle_terms.data(), days};
        const terms_objective generic{to_accrual(), log_linear(), t_pillar, 0.03, 0.025, -0.04, 0.0,
                                      data.points.data(), data.count(), terms.data(), days, 0, nullptr, 0};
        const auto seed_last = [&](auto &on_duals, std::vector<double> &out) {
            auto seeded = on_duals;
            seeded.seeded_term = static_cast<std::ptrdiff_t>(days - 1);
            seeded.term_seed = dual(0.0, 1.0);
            out.push_back(seeded.objective(dual(0.03)).derivative);
        };
        for (const double r : {-0.01, 0.0, 0.031, 0.2}) {
            expect_same_bits(readings(generic, data.count(), r, seed_last),
                             readings(oracle, data.count(), r, seed_last));
        }
    }
}

// Coupons on the built curve's points paid at knowns of the discount curve;
// a swap's fixed annuity, or a basis swap's own leg's annuity and the other
// index's coupons on knowns of its curve. The oracle keeps the knowns apart;
// the terms objective holds them as points after the built curve's.
TEST_P(TermsObjective, AgreesWithTheForecastAndBasisSwaps) {
    std::mt19937_64 random(37 + static_cast<unsigned>(std::get<1>(GetParam())));
    for (int round = 0; round < 20; ++round) {
        const bool spread = round % 2 == 1;
        const std::size_t coupons = 1 + round % 4;
        const random_points data(random, 1 + round % 3, coupons);
        const std::size_t built = data.count();
        std::uniform_real_distribution<double> df(0.8, 1.0);
        std::uniform_real_distribution<double> fraction(0.2, 1.1);
        // Knowns: one payment per coupon, then the other leg's coupon dates.
        std::vector<double> known;
        for (std::size_t k = 0; k < coupons + (spread ? coupons + 1 : 0); ++k) {
            known.push_back(df(random));
        }
        std::vector<double> oracle_coupons;
        std::vector<double> oracle_annuity;
        std::vector<double> oracle_other;
        std::vector<double> terms;
        std::vector<double> annuity;
        const auto point_of = [&](std::size_t known_index) { return static_cast<double>(built + known_index); };
        const std::size_t first_gap = built - coupons;
        for (std::size_t k = 0; k < coupons; ++k) {
            const double start = k == 0 ? 0.0 : static_cast<double>(first_gap + k - 1);
            const double end = static_cast<double>(first_gap + k);
            const double f = fraction(random);
            oracle_coupons.insert(oracle_coupons.end(), {start, end, static_cast<double>(k)});
            oracle_annuity.insert(oracle_annuity.end(), {static_cast<double>(k), f});
            terms.insert(terms.end(), {start, end, point_of(k), 1.0, 1.0});
            annuity.insert(annuity.end(), {point_of(k), f});
        }
        if (spread) {
            for (std::size_t k = 0; k < coupons; ++k) {
                const auto from = static_cast<double>(coupons + k);
                oracle_other.insert(oracle_other.end(), {from, from + 1, static_cast<double>(k)});
                terms.insert(terms.end(), {point_of(coupons + k), point_of(coupons + k + 1), point_of(k), 1.0, 1.0});
            }
        }
        std::vector<double> points = data.points;
        for (const double value : known) {
            points.insert(points.end(), {value, -1.0});
        }
        const double t_pillar = 5.0;
        const double quote = spread ? -0.001 : 0.03;
        const forecast_swap oracle{to_accrual(), log_linear(), spread, t_pillar, quote, 0.025, -0.04, 0.0,
                                   data.points.data(), built, known.data(), known.size(), oracle_coupons.data(),
                                   coupons, oracle_annuity.data(), coupons, oracle_other.data(),
                                   spread ? coupons : 0};
        const terms_objective generic{to_accrual(), log_linear(), t_pillar, quote, 0.025, -0.04, 0.0,
                                      points.data(), points.size() / 2, terms.data(), coupons,
                                      spread ? coupons : 0, annuity.data(), coupons};
        const auto seed_knowns = [&](const auto &on_duals, std::vector<double> &out) {
            for (std::size_t k = 0; k < known.size(); ++k) {
                auto seeded = on_duals;
                if constexpr (std::is_same_v<std::decay_t<decltype(on_duals)>, basic_forecast_swap<dual>>) {
                    seeded.seeded_known = static_cast<std::ptrdiff_t>(k);
                    seeded.known_seed = dual(0.0, 1.0);
                } else {
                    seeded.seeded_point = static_cast<std::ptrdiff_t>(built + k);
                    seeded.point_seed = dual(0.0, 1.0);
                }
                out.push_back(seeded.objective(dual(0.03)).derivative);
            }
        };
        for (const double r : {-0.01, 0.0, 0.031, 0.2}) {
            expect_same_bits(readings(generic, built, r, seed_knowns), readings(oracle, built, r, seed_knowns));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothInterpolationsEveryCompounding, TermsObjective,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, compounding_code_count)));

// A term past the pillar reads DF(pillar) * factor; with the factor seeded the
// derivative is the objective's in that factor, against a central difference.
TEST(TermsObjective, DerivativeInASeededFactor) {
    const std::vector<double> points{0.999, -1.0, 0.25, 1.0, 0.26, 1.0};
    std::vector<double> terms{0, 1, -1, 4.0, 1.0, 1, 2, -1, 90.0, 0.9998};
    const conversion_fn to_accrual = conversion(CONTINUOUS, RATE_TO_ACCRUAL);
    const auto at = [&](double factor) {
        terms[9] = factor;
        const terms_objective objective{to_accrual, false, 0.26, 0.04, 0.0, 0.0, 0.0, points.data(), 3,
                                        terms.data(), 2, 0, nullptr, 0};
        return objective;
    };
    auto seeded = at(0.9998).on<dual>();
    seeded.seeded_term = 1;
    seeded.term_seed = dual(0.0, 1.0);
    const double exact = seeded.objective(dual(0.041)).derivative;
    const double step = 1e-7;
    const double central = (at(0.9998 + step).objective(0.041) - at(0.9998 - step).objective(0.041)) / (2 * step);
    EXPECT_NE(exact, 0.0);
    EXPECT_NEAR(exact, central, 1e-6 * (1.0 + std::fabs(central)));
}

}  // namespace
