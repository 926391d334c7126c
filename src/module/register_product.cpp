/*
 * Exposes product to Python as a module function whose argument may be passed as values=.
 */
#include "module/product.h"
#include "module/registration.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace ostrel {

void register_product(py::module_ &m) {
    m.def("product", &product, py::arg("values"), "Return the product of all integers in the list.");
}

}  // namespace ostrel
