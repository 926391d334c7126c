// _engine.LiveBuild: a curve kept with its builder, so that new rates re-solve
// only from the first pillar whose quote changed (curve_builder::resume).
#include "curves/bindings/input_arrays.h"
#include "curves/bindings/registration.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// The instruments, their builder and the outcome of the last (re)build. The
// builder holds a pointer into `instruments`, which never reallocates.
struct live_build {
    std::vector<instrument> instruments;
    curve_builder builder;
    std::optional<build_failure> failed;
};

// Sets an instrument's rate; the position in pillar order to solve from when its bits changed, else `first`.
std::size_t set_rate_from(live_build &live, std::size_t index, double rate, std::size_t first) {
    double &current = live.instruments[index].rate;
    if (std::memcmp(&current, &rate, sizeof(double)) == 0) {
        return first;
    }
    current = rate;
    return std::min(first, live.builder.position_of(index));
}

py::object resume(live_build &live, std::size_t first) {
    {
        py::gil_scoped_release released;
        live.failed = live.builder.resume(first);
    }
    return live.failed ? py::cast(*live.failed) : py::none();
}

// Rates in, one per instrument as given: the first position in pillar order
// whose rate changed (by its bits) is where the builder starts again.
py::object update(live_build &live, const py::object &rates) {
    const std::vector<double> values = float_values(rates, "rates");
    if (values.size() != live.instruments.size()) {
        throw py::value_error("rates must have one element per quote: " + std::to_string(live.instruments.size())
                              + ", not " + std::to_string(values.size()));
    }
    std::size_t first = live.instruments.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        first = set_rate_from(live, i, values[i], first);
    }
    return resume(live, first);
}

// One rate moved: update's quick path, with no array of every rate to read.
py::object set_rate(live_build &live, std::size_t index, double rate) {
    if (index >= live.instruments.size()) {
        throw py::value_error("no quote at index " + std::to_string(index) + ": the live build has "
                              + std::to_string(live.instruments.size()) + " quotes");
    }
    return resume(live, set_rate_from(live, index, rate, live.instruments.size()));
}

using query = void (zero_curve::*)(const std::int64_t *, std::size_t, double *) const;

// A query of the current curve in place, without copying it out.
template <query Query>
py::array_t<double> live_query(const live_build &live, const py::object &ordinals) {
    if (live.failed) {
        throw py::value_error("the last update failed: the live build has no curve");
    }
    const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
    py::array_t<double> result(static_cast<py::ssize_t>(dates.size()));
    (live.builder.curve().*Query)(dates.data(), dates.size(), result.mutable_data());
    return result;
}

}  // namespace

void register_live(py::module_ &m) {
    py::class_<live_build>(m, "LiveBuild",
                           "A curve with its builder kept: update(rates) re-solves from the first pillar whose "
                           "quote's rate changed, keeping the pillars before it (everything again under an "
                           "interpolation that is not local between pillars), with the same result as a new build.")
        .def("update", &update, py::arg("rates"),
             "Takes the rates (one per quote as given) and solves again from the first changed one; None, or the "
             "BuildFailure that stopped it. After a failure the next update starts no later than where it stopped.")
        .def("set_rate", &set_rate, py::arg("index"), py::arg("rate"),
             "As update with one rate moved: the rate of quote `index` (as given), None or the BuildFailure.")
        .def("curve", [](const live_build &live) -> py::object {
                 if (live.failed) {
                     return py::cast(*live.failed);
                 }
                 return py::cast(built_curve{live.builder.curve(), live.builder.pillars()});
             },
             "A copy of the curve as built from the current rates, or the BuildFailure of the last update.")
        .def("discount_factors", &live_query<&zero_curve::discount_factors>, py::arg("ordinals"))
        .def("zero_rates", &live_query<&zero_curve::zero_rates>, py::arg("ordinals"))
        .def("forward_rates", &live_query<&zero_curve::forward_rates>, py::arg("ordinals"))
        .def_property_readonly("resumed_at", [](const live_build &live) { return live.builder.resumed_at(); },
                               "The position in pillar order at which the last update started solving.");

    m.def(
        "live_build",
        [](const py::object &today, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const curve_conventions &conventions, const py::object &start_units,
           const py::object &start_counts) -> py::object {
            const std::int32_t day = today_argument(today);
            auto live = std::make_unique<live_build>();
            live->instruments = instruments_from(kinds, units, counts, rates, start_units, start_counts);
            std::optional<build_failure> failed;
            {
                py::gil_scoped_release released;
                failed = live->builder.build(day, live->instruments.data(), live->instruments.size(), conventions);
            }
            if (failed) {
                return py::cast(std::move(*failed));
            }
            return py::cast(std::move(live));
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("start_units") = py::none(), py::arg("start_counts") = py::none(),
        "A LiveBuild of the quotes, as build_curve takes them, or the BuildFailure that stopped its first build.");
}

}  // namespace ostrel::curves
