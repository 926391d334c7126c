// The point storage shared by the stand-in core library's curve and the curve
// engine's zero curve: inserts in any order keep keys ascending and values
// beside their keys, and reads interpolate between the right two points.
#include "interpolation/curve_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace ostrel;

TEST(CurvePoints, InsertsInAnyOrderKeepKeysSortedAndValuesBesideThem) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key_of(1, 400);
    std::vector<int> keys;
    std::vector<double> values;
    std::map<int, double> expected;
    for (int i = 0; i < 1000; ++i) {
        const int key = key_of(random);
        const double value = i * 0.5;
        set_curve_point(keys, values, key, value);
        expected[key] = value;  // a key already there takes the new value
        ASSERT_EQ(keys.size(), values.size());
    }
    ASSERT_EQ(keys.size(), expected.size());
    std::size_t index = 0;
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(keys[index], key);
        EXPECT_EQ(values[index], value);
        EXPECT_EQ(point_position(keys, key), index);
        ++index;
    }
}

TEST(CurvePoints, ReadsAreFlatOutsideThePointsAndLinearInTheDateBetween) {
    const std::vector<int> keys = {100, 110, 140};
    const std::vector<double> values = {0.01, 0.02, 0.05};
    const struct {
        long long key;
        std::size_t lower;
        std::size_t upper;
        double value;
    } cases[] = {
        {-5, 0, 0, 0.01}, {100, 0, 0, 0.01}, {105, 0, 1, 0.015}, {110, 1, 2, 0.02},
        {130, 1, 2, 0.04}, {140, 2, 2, 0.05}, {1LL << 40, 2, 2, 0.05},
    };
    for (const auto &c : cases) {
        const point_bracket at = bracket_of(keys, c.key);
        EXPECT_EQ(at.lower, c.lower) << c.key;
        EXPECT_EQ(at.upper, c.upper) << c.key;
        EXPECT_EQ(at.weight, at.lower == at.upper ? 0.0 : interpolation_weight(c.key, keys[at.lower], keys[at.upper]));
        EXPECT_NEAR(linear_value(keys, values, c.key), c.value, 1e-17) << c.key;
    }
    // One point: flat everywhere.
    EXPECT_EQ(linear_value(std::vector<int>{7}, std::vector<double>{0.03}, 1'000'000), 0.03);
}
