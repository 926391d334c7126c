// The points of a date-keyed curve: ascending keys and a value for each, in
// two vectors of the same length. The stand-in core library's curve
// (CurveTemplate, which ostrel's bootstrap routines write into) and the curve
// engine's zero_curve store and look up their points with these functions
// alone, so a curve of either reads the same to the last bit.
#pragma once

#include "interpolation/linear_zero.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostrel {

// The index of the first key at or after `key`: the key's own when it is there.
template <typename K>
std::size_t point_position(const std::vector<K> &keys, long long key) {
    return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

// Stores `value` at `key`, replacing the value of a key already there.
template <typename K, typename V>
void set_curve_point(std::vector<K> &keys, std::vector<V> &values, K key, V value) {
    const std::size_t index = point_position(keys, key);
    if (index < keys.size() && keys[index] == key) {
        values[index] = value;
        return;
    }
    // Room in both vectors first, so that a failed allocation leaves them
    // aligned; doubling keeps a run of inserts linear.
    if (keys.size() == keys.capacity()) {
        keys.reserve(std::max<std::size_t>(2 * keys.size(), 4));
    }
    if (values.size() == values.capacity()) {
        values.reserve(std::max<std::size_t>(2 * values.size(), 4));
    }
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(index), key);
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(index), value);
}

// The two points a read at `key` goes by and the upper one's weight in the
// date (interpolation_weight); one point twice, with weight 0, where the curve
// is flat: on or before the first key and on or after the last.
struct point_bracket {
    std::size_t lower;
    std::size_t upper;
    double weight;
};

// The curve has at least one point.
template <typename K>
point_bracket bracket_of(const std::vector<K> &keys, long long key) {
    if (key <= keys.front()) {
        return {0, 0, 0.0};
    }
    const std::size_t last = keys.size() - 1;
    if (key >= keys.back()) {
        return {last, last, 0.0};
    }
    const auto upper = static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
    const std::size_t lower = upper - 1;
    return {lower, upper, interpolation_weight(key, keys[lower], keys[upper])};
}

// The value at `key` from the bracket's two values: linear in the date
// between points, flat outside them; on dual numbers too.
template <typename T>
T bracket_value(const point_bracket &at, T lower_value, T upper_value) {
    return at.lower == at.upper ? lower_value : interpolate_rate(lower_value, upper_value, at.weight);
}

// The value at `key` of a curve with at least one point.
template <typename K>
double linear_value(const std::vector<K> &keys, const std::vector<double> &values, long long key) {
    const point_bracket at = bracket_of(keys, key);
    return bracket_value(at, values[at.lower], values[at.upper]);
}

}  // namespace ostrel
