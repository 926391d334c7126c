/*
 * Builds a namespace class whose attributes are the day count functions themselves, so Python code
 * can pick a convention by attribute and call it directly.
 */
#include "conventions/act360.h"
#include "conventions/act365.h"
#include "conventions/actact.h"
#include "conventions/thirty_360.h"
#include "module/date_caster.h"
#include "module/registration.h"

namespace py = pybind11;

namespace ostrel {

void register_day_count_conventions(py::module_ &m) {
    py::object conventions = make_namespace_class("BDayCountConvention");
    m.attr("BDayCountConvention") = conventions;
    // Free function objects: no scope, no docstring, dates by position only.
    conventions.attr("ACT360") = py::cpp_function(&act360, py::name("ACT360"));
    // pybind11 function objects do not bind as Python methods do, so a call through an instance
    // would pass no self either.
    conventions.attr("ACT365") = py::cpp_function(&act365, py::name("ACT365"));
    conventions.attr("ACTACT") = py::cpp_function(&actact, py::name("ACTACT"));
    conventions.attr("BB30360") = py::cpp_function(&bb30360, py::name("BB30360"));
    conventions.attr("US30360") = py::cpp_function(&us30360, py::name("US30360"));
    conventions.attr("EB30360") = py::cpp_function(&eb30360, py::name("EB30360"));
}

}  // namespace ostrel
