// _engine.LiveBuild: a curve kept with its builder, so that new rates re-solve
// only from the first pillar whose quote changed (curve_builder::resume).
#include "bindings/input_arrays.h"
#include "bindings/registration.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// The instruments, their builder and the outcome of the last (re)build. The
// builder holds a pointer into `instruments`, which never reallocates.
//
// Threads: an update rewrites the builder with the GIL released, so updates
// take `solving`, one at a time; queries read `published`, the last curve an
// update completed, a copy made under `publishing`, so that no query reads the
// solver's trial values. Either mutex is taken only with the GIL released and
// let go before the GIL is taken back: a thread holding one never waits for
// the GIL, so neither can deadlock against it.
struct live_build {
    std::vector<instrument> instruments;
    curve_builder builder;
    std::optional<build_failure> failed;  // under `solving`
    std::optional<built_curve> published;  // under `publishing`; copied into, keeping its storage
    std::mutex solving;
    mutable std::mutex publishing;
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

// The builder's curve as the one queries read. Under `solving`.
void publish(live_build &live) {
    const std::lock_guard<std::mutex> lock(live.publishing);
    if (live.published) {
        live.published->curve = live.builder.curve();
        live.published->pillars = live.builder.pillars();
    } else {
        live.published.emplace(built_curve{live.builder.curve(), live.builder.pillars()});
    }
}

// Under `solving`: solves from `first` and publishes the curve when it is complete.
std::optional<build_failure> resume_and_publish(live_build &live, std::size_t first) {
    live.failed = live.builder.resume(first);
    if (!live.failed) {
        publish(live);
    }
    return live.failed;
}

// Rates in, one per instrument as given: the first position in pillar order
// whose rate changed (by its bits) is where the builder starts again.
py::object update(live_build &live, const py::object &rates) {
    const std::vector<double> values = float_values(rates, "rates");
    if (values.size() != live.instruments.size()) {
        throw py::value_error("rates must have one element per quote: " + std::to_string(live.instruments.size())
                              + ", not " + std::to_string(values.size()));
    }
    std::optional<build_failure> failed;
    {
        py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(live.solving);
        std::size_t first = live.instruments.size();
        for (std::size_t i = 0; i < values.size(); ++i) {
            first = set_rate_from(live, i, values[i], first);
        }
        failed = resume_and_publish(live, first);
    }
    return failed ? py::cast(std::move(*failed)) : py::none();
}

// One rate moved: update's quick path, with no array of every rate to read.
py::object set_rate(live_build &live, std::size_t index, double rate) {
    if (index >= live.instruments.size()) {
        throw py::value_error("no quote at index " + std::to_string(index) + ": the live build has "
                              + std::to_string(live.instruments.size()) + " quotes");
    }
    std::optional<build_failure> failed;
    {
        py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(live.solving);
        failed = resume_and_publish(live, set_rate_from(live, index, rate, live.instruments.size()));
    }
    return failed ? py::cast(std::move(*failed)) : py::none();
}

using query = void (zero_curve::*)(const std::int64_t *, std::size_t, double *) const;

// A query of the last complete curve in place, without copying it out.
template <query Query>
py::array_t<double> live_query(const live_build &live, const py::object &ordinals) {
    const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
    py::array_t<double> result(static_cast<py::ssize_t>(dates.size()));
    double *out = result.mutable_data();
    {
        py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(live.publishing);
        (live.published->curve.*Query)(dates.data(), dates.size(), out);
    }
    return result;
}

}  // namespace

void register_live(py::module_ &m) {
    py::class_<live_build>(m, "LiveBuild",
                           "A curve with its builder kept: update(rates) re-solves from the first pillar whose "
                           "quote's rate changed, keeping the pillars before it (everything again under an "
                           "interpolation that is not local between pillars), with the same result as a new build. "
                           "Safe to share between threads: updates run one at a time, and the queries read the last "
                           "curve an update completed, never one being solved.")
        .def("update", &update, py::arg("rates"),
             "Takes the rates (one per quote as given) and solves again from the first changed one; None, or the "
             "BuildFailure that stopped it. After a failure the next update starts no later than where it stopped.")
        .def("set_rate", &set_rate, py::arg("index"), py::arg("rate"),
             "As update with one rate moved: the rate of quote `index` (as given), None or the BuildFailure.")
        .def("curve", [](live_build &live) -> py::object {
                 std::optional<build_failure> failed;
                 std::optional<built_curve> copy;
                 {
                     py::gil_scoped_release released;
                     const std::lock_guard<std::mutex> solving(live.solving);
                     if (live.failed) {
                         failed = live.failed;
                     } else {
                         const std::lock_guard<std::mutex> publishing(live.publishing);
                         copy = live.published;
                     }
                 }
                 return failed ? py::cast(std::move(*failed)) : py::cast(std::move(*copy));
             },
             "A copy of the curve as built from the current rates, or the BuildFailure of the last update.")
        // Of the last curve built: after a failed update, the curve before it.
        .def("discount_factors", &live_query<&zero_curve::discount_factors>, py::arg("ordinals"))
        .def("zero_rates", &live_query<&zero_curve::zero_rates>, py::arg("ordinals"))
        .def("forward_rates", &live_query<&zero_curve::forward_rates>, py::arg("ordinals"))
        .def_property_readonly("resumed_at", [](live_build &live) {
                                   std::size_t at = 0;
                                   {
                                       py::gil_scoped_release released;
                                       const std::lock_guard<std::mutex> lock(live.solving);
                                       at = live.builder.resumed_at();
                                   }
                                   return at;
                               },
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
            publish(*live);  // not shared yet: no update can be solving
            return py::cast(std::move(live));
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("start_units") = py::none(), py::arg("start_counts") = py::none(),
        "A LiveBuild of the quotes, as build_curve takes them, or the BuildFailure that stopped its first build.");
}

}  // namespace ostrel::curves
