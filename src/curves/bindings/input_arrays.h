// Arrays in and out of the engine's bindings, and the checks of what Python
// passes before any curve is built.
#pragma once

#include "conventions/calendar_date.h"
#include "curves/instrument.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The quotes as instruments, checked; the four arrays have one element per quote.
inline std::vector<instrument> instruments_from(const input_array<int> &kinds, const input_array<int> &units,
                                                const input_array<std::int64_t> &counts,
                                                const input_array<double> &rates) {
    require_one_dimension(kinds, "kinds");
    require_one_dimension(units, "units");
    require_one_dimension(counts, "counts");
    require_one_dimension(rates, "rates");
    const pybind11::ssize_t count = kinds.size();
    if (units.size() != count || counts.size() != count || rates.size() != count) {
        throw pybind11::value_error("kinds, units, counts and rates must have the same length");
    }
    std::vector<instrument> instruments(static_cast<std::size_t>(count));
    for (pybind11::ssize_t i = 0; i < count; ++i) {
        instrument &quoted = instruments[static_cast<std::size_t>(i)];
        quoted = {static_cast<instrument_kind>(kinds.data()[i]), static_cast<maturity_unit>(units.data()[i]),
                  counts.data()[i], rates.data()[i]};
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

}  // namespace ostrel::curves
