// CPython's datetime C interface, imported on first use under a guard that is
// safe when several threads make the first call together; a failed import
// raises the Python error it set.
#pragma once

#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>

#include <datetime.h>

namespace ostrel {

inline PyDateTime_CAPI *datetime_api() {
    PYBIND11_CONSTINIT static pybind11::gil_safe_call_once_and_store<PyDateTime_CAPI *> storage;
    return storage
        .call_once_and_store_result([] {
            auto *api = static_cast<PyDateTime_CAPI *>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
            if (api == nullptr) {
                throw pybind11::error_already_set();
            }
            return api;
        })
        .get_stored();
}

}  // namespace ostrel
