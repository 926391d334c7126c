#include "module/compounding_code.h"

#include "conventions/compounding.h"

namespace py = pybind11;

namespace ostrel {

namespace {

// The member name as a str: the binding layer's text conversion (str, bytes or
// bytearray, as UTF-8) made back into a str. An exact str that converts is
// already that str, so it is used as it is.
py::object member_name(const py::object &name) {
    if (PyUnicode_CheckExact(name.ptr())) {
        if (PyUnicode_AsUTF8AndSize(name.ptr(), nullptr) != nullptr) {
            return name;
        }
        PyErr_Clear();  // the conversion below reports it as the binding layer does
    }
    return py::str(name.cast<std::string>());
}

}  // namespace

int to_compounding_code(py::handle compounding_class, py::handle argument) {
    py::object name = member_name(argument.attr("name"));
    return checked_compounding_code(compounding_class.attr(name).cast<int>());
}

}  // namespace ostrel
