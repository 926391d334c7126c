// BSampleTraitable and BRateCurve. Their functions take a traitable as `self`;
// the bindings take it by reference so that None is refused by the binding
// layer's usual TypeError instead of reaching the routine as a null pointer.
#include "module/registration.h"
#include "traitable/rate_curve.h"
#include "traitable/sample_traitable.h"

namespace py = pybind11;

namespace ostrel {

void register_sample_traitable(py::module_ &m) {
    py::class_<BSampleTraitable>(m, "BSampleTraitable")
        .def("trait3_get", [](BTraitable &self) { return trait3_get(&self); });
}

void register_rate_curve(py::module_ &m) {
    py::class_<BRateCurve>(m, "BRateCurve")
        .def_static(
            "accrual", [](BTraitable &self, const py::object &d, py::object today) {
                return accrual(&self, d, std::move(today));
            },
            py::arg("self"), py::arg("d"), py::arg("today") = py::none())
        .def_static(
            "accrual_fwd",
            [](BTraitable &self, const py::object &d1, const py::object &d2, py::object today) {
                return accrual_fwd(&self, d1, d2, std::move(today));
            },
            py::arg("self"), py::arg("d1"), py::arg("d2"), py::arg("today") = py::none())
        .def_static(
            "discount_factor", [](BTraitable &self, const py::object &d, py::object today) {
                return discount_factor(&self, d, std::move(today));
            },
            py::arg("self"), py::arg("d"), py::arg("today") = py::none())
        .def_static(
            "discount_factor_fwd",
            [](BTraitable &self, const py::object &d1, const py::object &d2, py::object today) {
                return discount_factor_fwd(&self, d1, d2, std::move(today));
            },
            py::arg("self"), py::arg("d1"), py::arg("d2"), py::arg("today") = py::none());
}

}  // namespace ostrel
