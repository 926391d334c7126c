/*
 * Multiplies two trait values with Python's own operator, so their types decide the result's type
 * and errors.
 */
#include "traitable/sample_traitable.h"

#include "traitable/trait_access.h"

namespace py = pybind11;

namespace ostrel {

py::object trait3_get(BTraitable *self) {
    py::object trait2 = read_trait(self, "trait2");
    py::object trait1 = read_trait(self, "trait1");
    return trait1 * trait2;
}

}  // namespace ostrel
