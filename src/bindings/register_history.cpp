// A curve for every date of a quote history, each from its own quotes, in one
// call and into flat arrays; a failed date is data, and the others go on.
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "builders/curve_history.h"

#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

// Binds two functions that belong together: build_history solves a curve for each date and returns
// flat arrays, and curve_of_nodes makes one of those curves again from its pillar dates and node
// rates. The quotes of all dates lie end to end in one vector, and the offsets cut it into one
// slice per date. All input is copied and checked before the GIL is released, and the results are
// turned into Python objects after it is taken back.
void register_history(py::module_ &m) {
    m.def(
        "build_history",
        [](const py::object &todays, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const py::object &quote_offsets, const curve_conventions &conventions,
           const py::object &start_units, const py::object &start_counts) {
            const std::vector<std::int64_t> today_values = integer_values<std::int64_t>(todays, "todays");
            const std::vector<instrument> instruments =
                instruments_from(kinds, units, counts, rates, start_units, start_counts);
            // Copied: the offsets checked here are the ones the build reads without the GIL.
            const std::vector<std::int64_t> offsets = integer_values<std::int64_t>(quote_offsets, "quote_offsets");
            const std::size_t dates = today_values.size();
            // Date k owns the quotes from offsets[k] up to but not including offsets[k + 1], hence
            // the extra element. This has to be checked first, as the tests below read
            // offsets[dates].
            if (offsets.size() != dates + 1) {
                throw py::value_error("quote_offsets must have one more element than todays");
            }
            std::vector<std::int32_t> days(dates);
            for (std::size_t k = 0; k < dates; ++k) {
                days[k] = checked_today(today_values[k]);
            }
            // For 2 dates and 5 quotes, offsets 0, 3, 5 give quotes 0 to 2 to the first date and 3
            // and 4 to the second. Fixed ends and no decrease together keep every slice inside the
            // instruments.
            bool offsets_valid = offsets[0] == 0 && offsets[dates] == static_cast<std::int64_t>(instruments.size());
            for (std::size_t k = 0; k < dates; ++k) {
                // Equal neighbours are allowed and stand for a date with no quotes.
                offsets_valid = offsets_valid && offsets[k] <= offsets[k + 1];
            }
            if (!offsets_valid) {
                throw py::value_error("quote_offsets must run from 0 to the number of quotes without decreasing");
            }
            curve_history history;
            {
                py::gil_scoped_release released;
                history = build_history(days.data(), dates, instruments.data(), offsets.data(), conventions);
            }
            py::list failures;
            // Each failure is moved out, so history.failures must not be read after this loop.
            for (auto &[date_index, failed] : history.failures) {
                failures.append(py::make_tuple(date_index, py::cast(std::move(failed))));
            }
            // Callers unpack this tuple by position, so its order is part of the interface.
            return py::make_tuple(to_array(history.offsets), to_array(history.pillar_dates),
                                  to_array(history.pillar_instruments), to_array(history.zero_rates),
                                  to_array(history.discount_factors), failures, to_array(history.node_rates));
        },
        py::arg("todays"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("quote_offsets"), py::arg("conventions"), py::arg("start_units") = py::none(),
        py::arg("start_counts") = py::none(),
        "The curve of every date from its own quotes: (offsets, pillar dates, pillar instruments, zero rates, "
        "discount factors, [(date index, BuildFailure)], node rates).");

    m.def(
        "curve_of_nodes",
        [](const py::object &today, const py::object &dates, const py::object &node_rates,
           const curve_conventions &conventions) {
            const std::int32_t day = today_argument(today);
            const std::vector<std::int32_t> days = integer_values<std::int32_t>(dates, "dates");
            const std::vector<double> rates = float_values(node_rates, "node_rates");
            if (days.size() != rates.size() || days.empty()) {
                throw py::value_error("dates and node_rates must have one element per pillar, and a pillar at least");
            }
            // The days are widened to 64 bits for the check; the temporary vector lives until the
            // call ends, which keeps its pointer valid.
            check_ordinals(std::vector<std::int64_t>(days.begin(), days.end()).data(), days.size());
            return built_curve{curve_of_nodes(day, days.data(), rates.data(), days.size(), conventions), {}};
        },
        py::arg("today"), py::arg("dates"), py::arg("node_rates"), py::arg("conventions"),
        "A history's curve again from its pillar dates and node rates (build_history's), for queries: a Curve "
        "without pillars.");
}

}  // namespace ostrel::curves
