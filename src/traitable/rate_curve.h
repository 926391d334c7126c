// Accrual and discount factors of a traitable that describes a rate curve
// through its traits "bcurve", "dc_convention" and "compounding".
#pragma once

#include "module/core_library.h"

namespace ostrel {

// Carries the queries as static methods; never instantiated.
class BRateCurve {};

// `today` None means the curve's beginning of time.
double accrual(BTraitable *self, const pybind11::object &d, pybind11::object today);
double accrual_fwd(BTraitable *self, const pybind11::object &d1, const pybind11::object &d2, pybind11::object today);
double discount_factor(BTraitable *self, const pybind11::object &d, pybind11::object today);
double discount_factor_fwd(BTraitable *self, const pybind11::object &d1, const pybind11::object &d2,
                           pybind11::object today);

}  // namespace ostrel
