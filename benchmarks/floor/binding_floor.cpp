// The binding floor: functions with exactly the signatures of ostrel's that do
// no work, so that benchmarks can tell binding cost from the work itself.
#include "module/core_library.h"
#include "module/date_caster.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace {

// Builds a Python module whose callables let pybind11 convert the arguments and then return a
// constant or nothing, so a timed call holds only the cost of the binding. The two empty structs
// just give pybind11 a distinct C++ type behind each class name. BTraitable and BDateCurve are
// parameters here but are not registered here: ostrel_core registers them, and a call converts its
// argument only once that module is loaded.
struct FloorSampleTraitable {};
struct FloorRateCurve {};

}  // namespace

PYBIND11_MODULE(ostrel_floor, m) {
    // The sequence is copied into the vector element by element before the lambda runs, so the
    // cost still grows with its length although the result is fixed.
    m.def("product", [](const std::vector<std::int64_t> &) -> std::int64_t { return 1; }, py::arg("values"));
    py::class_<FloorSampleTraitable>(m, "BSampleTraitable")
        .def("trait3_get", [](BTraitable &) -> py::object { return py::none(); });
    // Calls Python's type(name, bases, dict) to make an ordinary empty class, which accepts the
    // function attributes set on it below.
    py::object conventions = py::module_::import("builtins").attr("type")("BDayCountConvention", py::tuple(), py::dict());
    m.attr("BDayCountConvention") = conventions;
    for (const char *name : {"ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"}) {
        // A cpp_function does not bind to an instance as a Python function would, so a call passes
        // just the two dates, each through the date caster.
        conventions.attr(name) =
            py::cpp_function([](ostrel::year_month_day, ostrel::year_month_day) { return 0.0; }, py::name(name));
    }
    m.def("compounding_apply", [](int, int, double, double) { return 0.0; }, py::arg("comp"), py::arg("transform"),
          py::arg("t"), py::arg("v"));
    m.def(
        "bootstrap_cash_deposit",
        [](BDateCurve &, int, int, double, double, double, const py::object &, const py::object &, double, double,
           double, double, double, double, double) {},
        py::arg("curve"), py::arg("bot_ord"), py::arg("end_ord"), py::arg("acc_start"), py::arg("t_today_end"),
        py::arg("t_start_end"), py::arg("comp"), py::arg("quot_comp"), py::arg("quote"), py::arg("lo"), py::arg("hi"),
        py::arg("xtol"), py::arg("t_today_start") = 0.0, py::arg("gap_frac") = -1.0, py::arg("r_fixed") = 0.0);
    // An omitted gap list is not free: pybind11 converts the stored empty list to a vector on each
    // call.
    m.def(
        "bootstrap_swap",
        [](BDateCurve &, int, int, double, double, double, double, const py::object &, double, double, double, double,
           const std::vector<double> &, const std::vector<double> &, const std::vector<double> &, double) {},
        py::arg("curve"), py::arg("bot_ord"), py::arg("last_pay_ord"), py::arg("t_today_last"),
        py::arg("annuity_const"), py::arg("last_dc_frac"), py::arg("df_spot"), py::arg("comp"), py::arg("quote"),
        py::arg("lo"), py::arg("hi"), py::arg("xtol"), py::arg("gap_dc_fracs") = py::list(),
        py::arg("gap_t_todays") = py::list(), py::arg("gap_fracs") = py::list(), py::arg("r_fixed") = 0.0);
    // Dates arrive as plain objects and are not converted, unlike the year_month_day pairs of the
    // day counts.
    auto one_date = [](BTraitable &, const py::object &, py::object) { return 0.0; };
    auto two_dates = [](BTraitable &, const py::object &, const py::object &, py::object) { return 0.0; };
    // The methods are static, so "self" is an ordinary first argument and takes a BTraitable, not
    // an instance of this class.
    py::class_<FloorRateCurve>(m, "BRateCurve")
        .def_static("accrual", one_date, py::arg("self"), py::arg("d"), py::arg("today") = py::none())
        .def_static("accrual_fwd", two_dates, py::arg("self"), py::arg("d1"), py::arg("d2"),
                    py::arg("today") = py::none())
        .def_static("discount_factor", one_date, py::arg("self"), py::arg("d"), py::arg("today") = py::none())
        .def_static("discount_factor_fwd", two_dates, py::arg("self"), py::arg("d1"), py::arg("d2"),
                    py::arg("today") = py::none());
}
