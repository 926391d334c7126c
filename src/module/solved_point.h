#pragma once

#include "module/core_library.h"

namespace ostrel {

// Stores a solved rate at `key`; while the curve holds two points or fewer it
// also holds from the beginning of time. Room for both points is made first,
// so the curve takes both writes or neither.
inline void write_solved_point(CurveTemplate<int> &curve, int bot_ord, int key, double root) {
    curve.keys.reserve(curve.keys.size() + 2);
    curve.values.reserve(curve.values.size() + 2);
    curve.set_point(key, root);
    if (curve.keys.size() <= 2) {
        curve.set_point(bot_ord, root);
    }
}

}  // namespace ostrel
