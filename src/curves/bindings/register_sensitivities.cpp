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
        [](std::int64_t today, const input_array<int> &kinds, const input_array<int> &units,
           const input_array<std::int64_t> &counts, const input_array<double> &rates,
           const curve_conventions &conventions, const input_array<std::int64_t> &ordinals) -> py::object {
            const std::int32_t day = checked_today(today);
            const std::vector<instrument> instruments = instruments_from(kinds, units, counts, rates);
            require_one_dimension(ordinals, "ordinals");
            const auto dates = static_cast<std::size_t>(ordinals.size());
            thread_local curve_builder builder;
            thread_local objective_log log;
            std::optional<build_failure> failed;
            quote_sensitivities found;
            {
                py::gil_scoped_release released;
                check_ordinals(ordinals.data(), dates);
                failed = builder.build(day, instruments.data(), instruments.size(), conventions, &log);
                if (!failed) {
                    found = sensitivities(builder.curve(), builder.pillars(), log, ordinals.data(), dates);
                }
            }
            if (failed) {
                return py::cast(std::move(*failed));
            }
            const std::size_t n = found.quotes;
            return py::make_tuple(built_curve{builder.curve(), builder.pillars()},
                                  to_matrix(found.pillar_zero_rates, n, n), to_matrix(found.zero_rates, dates, n),
                                  to_matrix(found.discount_factors, dates, n));
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("ordinals"),
        "The curve of the quotes and its exact sensitivities to them, or the BuildFailure that stopped it: "
        "(curve, d pillar zero rates, d zero rates at the ordinals, d discount factors at the ordinals), each "
        "per unit of quote, one column per quote in pillar order.");
}

}  // namespace ostrel::curves
