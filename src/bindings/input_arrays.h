// Arrays in and out of the engine's bindings, and the checks of what Python
// passes before any curve is built.
#pragma once

#include "conventions/calendar_date.h"
#include "instruments/instrument.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ostrel::curves {

// Arrays read in place only when contiguous and aligned: an array inside a
// serialised buffer (as a worker receives it) may start at any byte, and is
// copied rather than read misaligned.
template <typename T>
using input_array = pybind11::array_t<T, pybind11::array::c_style | pybind11::array::forcecast
                                             | pybind11::detail::npy_api::NPY_ARRAY_ALIGNED_>;

template <typename T>
pybind11::array_t<T> to_array(const std::vector<T> &values) {
    pybind11::array_t<T> result(static_cast<pybind11::ssize_t>(values.size()));
    if (!values.empty()) {
        std::memcpy(result.mutable_data(), values.data(), values.size() * sizeof(T));
    }
    return result;
}

// Row-major values as a rows x columns array.
inline pybind11::array_t<double> to_matrix(const std::vector<double> &values, std::size_t rows, std::size_t columns) {
    pybind11::array_t<double> result({static_cast<pybind11::ssize_t>(rows), static_cast<pybind11::ssize_t>(columns)});
    if (!values.empty()) {
        std::memcpy(result.mutable_data(), values.data(), values.size() * sizeof(double));
    }
    return result;
}

template <typename T>
void require_one_dimension(const input_array<T> &array, const char *name) {
    if (array.ndim() != 1) {
        throw pybind11::value_error(std::string(name) + " must be one-dimensional");
    }
}

// An integer argument: a Python or NumPy integer, never a bool or a float,
// which pybind11 would take as 1 or cast. TypeError or ValueError names it.
inline std::int64_t integer_argument(const pybind11::handle &value, const char *name, std::int64_t lo,
                                     std::int64_t hi) {
    const std::string what(name);
    PyObject *object = value.ptr();
    const bool numpy_bool = pybind11::isinstance(value, pybind11::module_::import("numpy").attr("bool_"));
    if (PyBool_Check(object) || numpy_bool || !PyIndex_Check(object) || PyFloat_Check(object)) {
        throw pybind11::type_error(what + " must be an integer, not " + pybind11::repr(value).cast<std::string>());
    }
    const pybind11::int_ number = pybind11::reinterpret_steal<pybind11::int_>(PyNumber_Index(object));
    if (!number) {
        throw pybind11::error_already_set();
    }
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || result < lo || result > hi) {
        throw pybind11::value_error(what + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not "
                                    + pybind11::str(static_cast<const pybind11::handle &>(number)).cast<std::string>());
    }
    return result;
}

namespace detail {

inline pybind11::array one_dimensional(const pybind11::handle &values, const char *name) {
    pybind11::array array = pybind11::array::ensure(values);
    if (!array) {
        throw pybind11::error_already_set();
    }
    if (array.ndim() != 1) {
        throw pybind11::value_error(std::string(name) + " must be one-dimensional");
    }
    return array;
}

}  // namespace detail

// The integers of a one-dimensional array or sequence, copied: the engine reads
// them without the GIL, when another thread may change the caller's array, so
// what was checked is what is read. Booleans, floats and values outside T are
// refused rather than cast; an empty sequence has no type to check.
template <typename T>
std::vector<T> integer_values(const pybind11::handle &values, const char *name) {
    const pybind11::array array = detail::one_dimensional(values, name);
    const auto count = static_cast<std::size_t>(array.size());
    std::vector<T> result(count);
    if (count == 0) {
        return result;
    }
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u') {
        throw pybind11::type_error(std::string(name) + " must be integers, not "
                                   + (kind == 'b' ? std::string("booleans")
                                                  : pybind11::str(array.dtype()).cast<std::string>()));
    }
    const auto out_of_range = [&](std::size_t i, const std::string &value) {
        return pybind11::value_error(std::string(name) + " must be " + std::to_string(std::numeric_limits<T>::min())
                                     + " to " + std::to_string(std::numeric_limits<T>::max()) + ", not " + value
                                     + " at index " + std::to_string(i));
    };
    if (kind == 'u' && array.itemsize() == 8) {  // beyond int64: read as unsigned
        const auto unsigned_values = input_array<std::uint64_t>::ensure(array);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t value = unsigned_values.data()[i];
            if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                throw out_of_range(i, std::to_string(value));
            }
            result[i] = static_cast<T>(value);
        }
        return result;
    }
    const auto wide = input_array<std::int64_t>::ensure(array);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t value = wide.data()[i];
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
            throw out_of_range(i, std::to_string(value));
        }
        result[i] = static_cast<T>(value);
    }
    return result;
}

// The numbers of a one-dimensional array or sequence as doubles, copied;
// booleans and what is not a number are refused.
inline std::vector<double> float_values(const pybind11::handle &values, const char *name) {
    const pybind11::array array = detail::one_dimensional(values, name);
    const auto count = static_cast<std::size_t>(array.size());
    if (count == 0) {
        return {};
    }
    const char kind = array.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw pybind11::type_error(std::string(name) + " must be numbers, not "
                                   + (kind == 'b' ? std::string("booleans")
                                                  : pybind11::str(array.dtype()).cast<std::string>()));
    }
    const auto doubles = input_array<double>::ensure(array);
    return {doubles.data(), doubles.data() + count};
}

// The quotes as instruments, checked; the sequences have one element per
// quote. Start units and counts are both given or both None (every quote
// starting at spot).
inline std::vector<instrument> instruments_from(const pybind11::handle &kinds, const pybind11::handle &units,
                                                const pybind11::handle &counts, const pybind11::handle &rates,
                                                const pybind11::handle &start_units = pybind11::none(),
                                                const pybind11::handle &start_counts = pybind11::none()) {
    const std::vector<int> kind_codes = integer_values<int>(kinds, "kinds");
    const std::vector<int> unit_codes = integer_values<int>(units, "units");
    const std::vector<std::int64_t> count_values = integer_values<std::int64_t>(counts, "counts");
    const std::vector<double> rate_values = float_values(rates, "rates");
    const std::size_t count = kind_codes.size();
    if (unit_codes.size() != count || count_values.size() != count || rate_values.size() != count) {
        throw pybind11::value_error("kinds, units, counts and rates must have the same length");
    }
    if (start_units.is_none() != start_counts.is_none()) {
        throw pybind11::value_error("start_units and start_counts must be given together");
    }
    const bool dated = !start_units.is_none();
    const std::vector<int> start_unit_codes = dated ? integer_values<int>(start_units, "start_units")
                                                    : std::vector<int>(count, static_cast<int>(maturity_unit::days));
    const std::vector<std::int64_t> start_count_values =
        dated ? integer_values<std::int64_t>(start_counts, "start_counts") : std::vector<std::int64_t>(count, 0);
    if (start_unit_codes.size() != count || start_count_values.size() != count) {
        throw pybind11::value_error("start_units and start_counts must have one element per quote");
    }
    std::vector<instrument> instruments(count);
    for (std::size_t i = 0; i < count; ++i) {
        instrument &quoted = instruments[i];
        quoted = {static_cast<instrument_kind>(kind_codes[i]), static_cast<maturity_unit>(unit_codes[i]),
                  count_values[i],
                  rate_values[i],
                  static_cast<maturity_unit>(start_unit_codes[i]),
                  start_count_values[i]};
        check_instrument(quoted);
    }
    return instruments;
}

inline std::int32_t checked_today(std::int64_t today) {
    if (!is_ordinal_in_range(today)) {
        throw pybind11::value_error("today's ordinal " + std::to_string(today) + " is outside the years 1 to 9999");
    }
    return static_cast<std::int32_t>(today);
}

// Today's ordinal as an argument: an integer, in the calendar.
inline std::int32_t today_argument(const pybind11::handle &value) {
    return checked_today(integer_argument(value, "today", std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()));
}

}  // namespace ostrel::curves
