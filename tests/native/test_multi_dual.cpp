// Duals along several directions at once: each lane is the plain dual's
// derivative along that direction to the same bits, and the value the
// double's, through every operation and through a whole curve fit and read.
#include "interpolation/monotone_convex.h"
#include "numeric/dual.h"
#include "numeric/multi_dual.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

using namespace ostrel;

namespace {

// Every operation of the dual types, mixed with doubles on both sides.
template <typename T>
T every_operation(const T &x, const T &y, const T &z) {
    T sum = -x + y * z - x / y;
    sum += 2.0 + x * 3.0 - 1.5 / z + z / 4.0 - (1.0 - y) + (y - 0.5) + 3.0 * x;
    return exp(sum * 0.1) + log(y * y + 1.0) + pow(z + 2.0, 2.7);
}

constexpr std::size_t inputs = 3;
constexpr std::array<double, inputs> at = {0.3, -1.7, 0.45};

}  // namespace

TEST(MultiDual, EachLaneIsThePlainDualsDerivativeToTheBit) {
    // Four lanes for three inputs: the spare lane stays zero.
    std::array<multi_dual<4>, inputs> seeded{};
    for (std::size_t i = 0; i < inputs; ++i) {
        seeded[i] = multi_dual<4>(at[i]);
        seeded[i].derivative[i] = 1.0;
    }
    const multi_dual<4> all = every_operation(seeded[0], seeded[1], seeded[2]);
    EXPECT_EQ(all.value, every_operation(at[0], at[1], at[2]));
    for (std::size_t i = 0; i < inputs; ++i) {
        std::array<dual, inputs> one{dual(at[0]), dual(at[1]), dual(at[2])};
        one[i].derivative = 1.0;
        EXPECT_EQ(all.derivative[i], every_operation(one[0], one[1], one[2]).derivative) << "input " << i;
    }
    EXPECT_EQ(all.derivative[3], 0.0);
}

TEST(MultiDual, AMonotoneConvexCurvesGradientIsTheDualPassesToTheBit) {
    // Forwards whose corrections fall in several of the method's sectors.
    const std::vector<double> times = {0.0, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0};
    const std::vector<double> forwards = {0.0, 0.05, 0.052, 0.049, 0.047, 0.047, 0.05};
    constexpr std::size_t lanes = 8;
    std::vector<multi_dual<lanes>> seeded(forwards.begin(), forwards.end());
    for (std::size_t node = 1; node < times.size(); ++node) {
        seeded[node].derivative[node - 1] = 1.0;
    }
    monotone_convex<multi_dual<lanes>> together;
    together.fit(times.data(), seeded.data(), times.size());
    for (double t : {0.1, 0.4, 0.75, 1.5, 3.3, 7.0, 12.0}) {
        const multi_dual<lanes> read = together.log_df(t);
        monotone_convex<double> plain;
        plain.fit(times.data(), forwards.data(), times.size());
        EXPECT_EQ(read.value, plain.log_df(t)) << t;
        for (std::size_t node = 1; node < times.size(); ++node) {
            std::vector<dual> one(forwards.begin(), forwards.end());
            one[node].derivative = 1.0;
            monotone_convex<dual> single;
            single.fit(times.data(), one.data(), times.size());
            EXPECT_EQ(read.derivative[node - 1], single.log_df(t).derivative) << t << " node " << node;
        }
    }
}
