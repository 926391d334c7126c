/*
 * Publishes the compounding and transform constants to Python as integer attributes of two
 * namespace classes, and binds compounding_apply as a module function.
 */
#include "conventions/compounding.h"
#include "module/registration.h"

namespace py = pybind11;

namespace ostrel {

py::object register_compounding_namespaces(py::module_ &m) {
    py::object compounding = make_namespace_class("BCompounding");
    m.attr("BCompounding") = compounding;
    // The casts store plain Python ints, so no enum type has to be registered with pybind11 before
    // these lines run.
    compounding.attr("SIMPLE") = static_cast<int>(SIMPLE);
    compounding.attr("ANNUAL") = static_cast<int>(ANNUAL);
    compounding.attr("SEMI_ANNUAL") = static_cast<int>(SEMI_ANNUAL);
    compounding.attr("QUARTERLY") = static_cast<int>(QUARTERLY);
    compounding.attr("MONTHLY") = static_cast<int>(MONTHLY);
    compounding.attr("WEEKLY") = static_cast<int>(WEEKLY);
    compounding.attr("CONTINUOUS") = static_cast<int>(CONTINUOUS);

    py::object transform = make_namespace_class("BCompoundTransform");
    m.attr("BCompoundTransform") = transform;
    transform.attr("RATE_TO_ACCRUAL") = static_cast<int>(RATE_TO_ACCRUAL);
    transform.attr("ACCRUAL_TO_RATE") = static_cast<int>(ACCRUAL_TO_RATE);
    // A second reference to the class already set on the module, not a copy.
    return compounding;
}

void register_compounding_apply(py::module_ &m) {
    m.def("compounding_apply", &compounding_apply, py::arg("comp"), py::arg("transform"), py::arg("t"),
          py::arg("v"));
}

}  // namespace ostrel
