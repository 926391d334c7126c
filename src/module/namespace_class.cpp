/*
 * Makes an empty Python class at run time by calling type(name, (), {}).
 */
#include "module/registration.h"

namespace py = pybind11;

namespace ostrel {

py::object make_namespace_class(const char *name) {
    return py::module_::import("builtins").attr("type")(py::str(name), py::tuple(), py::dict());
}

}  // namespace ostrel
