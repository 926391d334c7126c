// Python datetime.date (or a subclass, so also datetime.datetime) to a
// calendar date. Nothing else converts, whatever the conversion flag says.
#pragma once

#include "conventions/calendar_date.h"

#include <pybind11/pybind11.h>

namespace ostrel {

// Whether `object` is a datetime.date; imports datetime's C interface once per
// process, and a failed import raises the Python error it set.
bool is_python_date(pybind11::handle object);
year_month_day python_date_fields(pybind11::handle date);

}  // namespace ostrel

namespace pybind11::detail {

template <>
struct type_caster<ostrel::year_month_day> {
    PYBIND11_TYPE_CASTER(ostrel::year_month_day, const_name("datetime.date"));

    bool load(handle source, bool /*convert*/) {
        if (!ostrel::is_python_date(source)) {
            return false;
        }
        value = ostrel::python_date_fields(source);
        return true;
    }
};

}  // namespace pybind11::detail
