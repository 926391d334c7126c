#pragma once

#include <pybind11/pybind11.h>

namespace ostrel {

// The code of a compounding argument: an object whose `name` names a member of
// the BCompounding class given. Lookup and conversion errors propagate; a code
// outside the table raises ValueError.
int to_compounding_code(pybind11::handle compounding_class, pybind11::handle argument);

}  // namespace ostrel
