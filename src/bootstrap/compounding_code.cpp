/*
 * Turns a Python argument into a checked compounding code by looking its name up on the class
 * given.
 */
#include "bootstrap/compounding_code.h"

#include "conventions/compounding.h"

namespace py = pybind11;

namespace ostrel {

int to_compounding_code(py::handle compounding_class, py::handle argument) {
    auto name = argument.attr("name").cast<std::string>();
    return checked_compounding_code(compounding_class.attr(py::str(name)).cast<int>());
}

}  // namespace ostrel
