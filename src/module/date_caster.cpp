#include "module/date_caster.h"

#include <pybind11/gil_safe_call_once.h>

#include <datetime.h>

namespace py = pybind11;

namespace ostrel {

namespace {

PyDateTime_CAPI *datetime_api() {
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<PyDateTime_CAPI *> storage;
    return storage
        .call_once_and_store_result([] {
            auto *api = static_cast<PyDateTime_CAPI *>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
            if (api == nullptr) {
                throw py::error_already_set();
            }
            return api;
        })
        .get_stored();
}

}  // namespace

bool is_python_date(py::handle object) { return PyObject_TypeCheck(object.ptr(), datetime_api()->DateType) != 0; }

year_month_day python_date_fields(py::handle date) {
    PyObject *raw = date.ptr();
    return {static_cast<std::int16_t>(PyDateTime_GET_YEAR(raw)), static_cast<std::uint8_t>(PyDateTime_GET_MONTH(raw)),
            static_cast<std::uint8_t>(PyDateTime_GET_DAY(raw))};
}

}  // namespace ostrel
