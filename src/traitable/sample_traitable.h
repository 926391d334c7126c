#pragma once

#include "module/core_library.h"

namespace ostrel {

// Carries trait3_get; never instantiated.
class BSampleTraitable {};

// trait1 * trait2 of `self` (trait1 the left operand); trait2 is read first.
pybind11::object trait3_get(BTraitable *self);

}  // namespace ostrel
