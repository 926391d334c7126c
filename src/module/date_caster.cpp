/*
 * Tests for a datetime.date and reads its year, month and day straight from the object's memory,
 * so the test has to come first.
 */
#include "module/date_caster.h"

#include "module/datetime_api.h"

namespace py = pybind11;

namespace ostrel {

bool is_python_date(py::handle object) { return PyObject_TypeCheck(object.ptr(), datetime_api()->DateType) != 0; }

year_month_day python_date_fields(py::handle date) {
    PyObject *raw = date.ptr();
    return {static_cast<std::int16_t>(PyDateTime_GET_YEAR(raw)), static_cast<std::uint8_t>(PyDateTime_GET_MONTH(raw)),
            static_cast<std::uint8_t>(PyDateTime_GET_DAY(raw))};
}

}  // namespace ostrel
