// The exact quote sensitivities of a curve, through its bootstrap.
#include "curves/bindings/input_arrays.h"
#include "curves/bindings/registration.h"
#include "curves/quote_sensitivities.h"

#include <optional>
#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

void register_sensitivities(py::module_ &m) {
    m.def(
        "sensitivities",
        [](const py::object &today, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const curve_conventions &conventions, const py::object &ordinals,
           const py::object &start_units, const py::object &start_counts) -> py::object {
            // The Python arguments become plain C++ values here, while the interpreter lock is
            // held, because the block below runs without it.
            const std::int32_t day = today_argument(today);
            const std::vector<instrument> instruments =
                instruments_from(kinds, units, counts, rates, start_units, start_counts);
            const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
            // One builder and one log per thread: calls on different threads can overlap once the
            // lock is released, and each build resets both, so reuse carries nothing over.
            thread_local curve_builder builder;
            thread_local objective_log log;
            std::optional<build_failure> failed;
            quote_sensitivities found;
            {
                // The lock is given up for the numeric work and taken back when the block ends,
                // also on an exception. Python objects are created after it, which is why failed
                // and found are declared outside.
                py::gil_scoped_release released;
                check_ordinals(dates.data(), dates.size());
                failed = builder.build(day, instruments.data(), instruments.size(), conventions, &log);
                if (!failed) {
                    // The curve, pillars and log must all come from the same successful build, so
                    // this runs before the builder is used again.
                    found = sensitivities(builder.curve(), builder.pillars(), log, dates.data(), dates.size());
                }
            }
            if (failed) {
                // A failed build is returned as an ordinary value rather than raised.
                return py::cast(std::move(*failed));
            }
            // With 5 quotes and 3 ordinals the matrices are 5 x 5, 3 x 5 and 3 x 5.
            const std::size_t n = found.quotes;
            return py::make_tuple(built_curve{builder.curve(), builder.pillars()},
                                  to_matrix(found.pillar_zero_rates, n, n), to_matrix(found.zero_rates, dates.size(), n),
                                  to_matrix(found.discount_factors, dates.size(), n));
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("ordinals"), py::arg("start_units") = py::none(),
        py::arg("start_counts") = py::none(),
        "The curve of the quotes and its exact sensitivities to them, or the BuildFailure that stopped it: "
        "(curve, d pillar zero rates, d zero rates at the ordinals, d discount factors at the ordinals), each "
        "per unit of quote, one column per quote in pillar order.");
}

}  // namespace ostrel::curves
