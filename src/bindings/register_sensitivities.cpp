// The exact quote sensitivities of a curve, through its bootstrap; of a
// forecast curve, through the curves it was built on too.
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "builders/quote_sensitivities.h"

#include <optional>
#include <string>
#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// An underlying curve's node rows as given: a matrix of one row per node of its curve.
struct node_rows_argument {
    // Both fields keep these defaults when no curve is given: no values and zero columns, which
    // risk_of passes on as they are.
    std::vector<double> values;
    std::size_t columns = 0;
};

// Rows and curve go together. With neither, the result is empty; rows without a curve are refused,
// because there are no nodes to match them to.
node_rows_argument node_rows_of(const built_curve *curve, const py::object &rows, const char *name) {
    node_rows_argument result;
    if (curve == nullptr) {
        if (!rows.is_none()) {
            throw py::value_error(std::string(name) + " given without its curve");
        }
        return result;
    }
    // ensure gives a false object instead of throwing when the conversion fails, so a wrong type
    // and a wrong shape end in the same message. ndim is tested before shape(0) is read. For a
    // curve of 5 keys, a 5 by 3 matrix passes with columns = 3 and 15 values, while a 3 by 5 one
    // is refused.
    const auto matrix = input_array<double>::ensure(rows);
    if (!matrix || matrix.ndim() != 2 || static_cast<std::size_t>(matrix.shape(0)) != curve->curve.keys().size()) {
        throw py::value_error(std::string(name) + " must be a matrix of one row per node of its curve");
    }
    result.columns = static_cast<std::size_t>(matrix.shape(1));
    // Copied, because the converted array is released on return while the numbers are read later
    // without the GIL.
    result.values.assign(matrix.data(), matrix.data() + matrix.size());
    return result;
}

// Both Python functions end here. All Python arguments are read into C++ values first, the build
// and its derivatives then run without the GIL, and the results become Python objects once it is
// held again. A malformed argument raises; a build that fails is returned as a value.
py::object risk_of(const py::object &today, const py::object &kinds, const py::object &units,
                   const py::object &counts, const py::object &rates, const curve_conventions &conventions,
                   const py::object &ordinals, const py::object &start_units, const py::object &start_counts,
                   const built_curve *discount_curve, const py::object &discount_rows, const built_curve *basis_curve,
                   const py::object &basis_rows, const py::object &basis_leg_months, bool with_node_rows) {
    const std::int32_t day = today_argument(today);
    const std::vector<instrument> instruments = instruments_from(kinds, units, counts, rates, start_units, start_counts);
    const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
    const forecast_inputs underlying = forecast_arguments(day, discount_curve, basis_curve, basis_leg_months);
    const node_rows_argument discount_given = node_rows_of(discount_curve, discount_rows, "discount_rows");
    const node_rows_argument basis_given = node_rows_of(basis_curve, basis_rows, "basis_rows");
    // These two are given the address of the values in discount_given and basis_given, which must
    // therefore stay alive and unchanged until sensitivities has returned.
    const underlying_curve_risk discount{underlying.discount, discount_given.values.data(), discount_given.columns};
    const underlying_curve_risk basis{underlying.basis, basis_given.values.data(), basis_given.columns};
    // One builder and one log per thread, kept from call to call, so threads that run at once
    // without the GIL do not share them. What they hold lasts only until the same thread's next
    // build.
    thread_local curve_builder builder;
    thread_local objective_log log;
    std::optional<build_failure> failed;
    quote_sensitivities found;
    {
        // Nothing in this block may touch a Python object. Its closing brace takes the GIL back
        // before the results are converted, and so does an exception from check_ordinals on its
        // way out to Python.
        py::gil_scoped_release released;
        check_ordinals(dates.data(), dates.size());
        failed = builder.build(day, instruments.data(), instruments.size(), conventions, &log, underlying);
        // The derivatives are read from the curve, the pillars and the log that this very build
        // left behind, so no other build may come between. After a failure, found stays as
        // constructed and is not read.
        if (!failed) {
            found = sensitivities(builder.curve(), builder.pillars(), log, dates.data(), dates.size(), discount,
                                  basis);
        }
    }
    if (failed) {
        return py::cast(std::move(*failed));
    }
    // One column per quote that the curve moves with, counted by the calculation and not taken
    // from instruments.size(). With 4 pillars, 10 ordinals and n = 6 the matrices are 4 by 6, 10
    // by 6 and 10 by 6.
    const std::size_t n = found.quotes;
    const std::size_t pillars = builder.pillars().size();
    py::tuple result = py::make_tuple(built_curve{builder.curve(), builder.pillars()},
                                      to_matrix(found.pillar_zero_rates, pillars, n),
                                      to_matrix(found.zero_rates, dates.size(), n),
                                      to_matrix(found.discount_factors, dates.size(), n));
    if (!with_node_rows) {
        return std::move(result);
    }
    // A Python tuple cannot grow, so a new one takes over the four entries. The fifth has one row
    // per key of the curve, the shape node_rows_of demands, so it can be handed back as the rows
    // of this curve when another is built on it.
    return py::make_tuple(result[0], result[1], result[2], result[3],
                          to_matrix(found.node_rates, builder.curve().keys().size(), n));
}

}  // namespace

void register_sensitivities(py::module_ &m) {
    m.def(
        "sensitivities",
        [](const py::object &today, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const curve_conventions &conventions, const py::object &ordinals,
           const py::object &start_units, const py::object &start_counts) -> py::object {
            // Null curves with None for their rows are the pair node_rows_of accepts as absent.
            // The 6 is the same default that chained_sensitivities has for its basis leg.
            return risk_of(today, kinds, units, counts, rates, conventions, ordinals, start_units, start_counts,
                           nullptr, py::none(), nullptr, py::none(), py::int_(6), false);
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("ordinals"), py::arg("start_units") = py::none(),
        py::arg("start_counts") = py::none(),
        "The curve of the quotes and its exact sensitivities to them, or the BuildFailure that stopped it: "
        "(curve, d pillar zero rates, d zero rates at the ordinals, d discount factors at the ordinals), each "
        "per unit of quote, one column per quote in pillar order.");
    m.def(
        "chained_sensitivities",
        [](const py::object &today, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const curve_conventions &conventions, const py::object &ordinals,
           const py::object &start_units, const py::object &start_counts, const built_curve *discount_curve,
           const py::object &discount_rows, const built_curve *basis_curve, const py::object &basis_rows,
           const py::object &basis_leg_months) -> py::object {
            // The flag is true even when neither underlying curve is given, so callers can count
            // on five entries.
            return risk_of(today, kinds, units, counts, rates, conventions, ordinals, start_units, start_counts,
                           discount_curve, discount_rows, basis_curve, basis_rows, basis_leg_months, true);
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("ordinals"), py::arg("start_units") = py::none(),
        py::arg("start_counts") = py::none(), py::kw_only(), py::arg("discount_curve") = nullptr,
        py::arg("discount_rows") = py::none(), py::arg("basis_curve") = nullptr, py::arg("basis_rows") = py::none(),
        py::arg("basis_leg_months") = 6,
        "As sensitivities, for a curve that may be built on fixed curves (build_curve's discount_curve and "
        "basis_curve), each given with its node rows: the derivatives of its nodes' rates (one row per key) in "
        "the quotes it moves with, which come first among the columns, the widest of the two giving them. "
        "Returns (curve, d pillar zero rates, d zero rates, d discount factors, node rows).");
}

}  // namespace ostrel::curves
