// _engine.Curve: a built zero_curve with its pillars, and its queries over
// arrays of ordinals, answered without the GIL.
#include "bindings/input_arrays.h"
#include "bindings/registration.h"

#include <cmath>
#include <string>
#include <vector>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Exposes a built curve to Python as arrays: pillar_field copies one member of each pillar into a
// new array, and run_query evaluates a curve method over an array of ordinals. A curve gets here
// from a build or from saved_curve, which checks stored nodes and loads them into a fresh
// zero_curve without solving. forecast_arguments serves builds that lean on curves already made:
// it checks them and passes on pointers to them, not copies. Checks and conversions are done while
// the GIL is held, and run_query gives it up just for the evaluation.
template <typename Field>
py::array_t<Field> pillar_field(const built_curve &built, Field pillar::*field) {
    py::array_t<Field> result(static_cast<py::ssize_t>(built.pillars.size()));
    Field *out = result.mutable_data();
    for (const pillar &point : built.pillars) {
        *out++ = point.*field;
    }
    return result;
}

using query = void (zero_curve::*)(const std::int64_t *, std::size_t, double *) const;

// The curve method is a template argument, so each query becomes an ordinary function that
// pybind11 can bind, with no method pointer to pass at run time.
template <query Query>
py::array_t<double> run_query(const built_curve &built, const py::object &ordinals) {
    // The ordinals are copied and the result is allocated before the GIL is released, since both
    // steps use Python objects; the evaluation then works on plain pointers.
    const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
    py::array_t<double> result(static_cast<py::ssize_t>(dates.size()));
    double *out = result.mutable_data();
    {
        // The inner braces matter: the GIL is taken back at their end, before the array is
        // returned to Python.
        py::gil_scoped_release released;
        (built.curve.*Query)(dates.data(), dates.size(), out);
    }
    return result;
}

// A curve as saved: its interpolation nodes and pillars read back as they are,
// with no bootstrap. The nodes are checked to be a curve that a build could
// have made (increasing dates in the calendar, finite rates, and under
// log-linear discount today's node first holding the first pillar's rate), so
// that every query reads them as it read the curve that was saved.
built_curve saved_curve(const py::object &today, const curve_conventions &conventions, const py::object &keys,
                        const py::object &rates, const py::object &pillar_dates,
                        const py::object &pillar_instruments, const py::object &pillar_zero_rates,
                        const py::object &pillar_discount_factors) {
    const std::int32_t day = today_argument(today);
    const std::vector<std::int32_t> key_values = integer_values<std::int32_t>(keys, "keys");
    const std::vector<double> rate_values = float_values(rates, "rates");
    // An empty curve is refused here, so the later code may read key_values[0].
    if (key_values.empty() || key_values.size() != rate_values.size()) {
        throw py::value_error("keys and rates must be of one length, at least 1, not " + std::to_string(key_values.size())
                              + " and " + std::to_string(rate_values.size()));
    }
    for (std::size_t i = 0; i < key_values.size(); ++i) {
        // Equal neighbours fail as well as falling ones: keys 1000, 1030, 1030 are refused at
        // index 2. A first key equal to today passes, and the i > 0 test keeps the look back
        // inside the vector.
        if (!is_ordinal_in_range(key_values[i]) || key_values[i] < day
            || (i > 0 && key_values[i] <= key_values[i - 1])) {
            throw py::value_error("keys must be increasing day ordinals from today, in the years 1 to 9999: "
                                  + std::to_string(key_values[i]) + " at index " + std::to_string(i));
        }
        if (!std::isfinite(rate_values[i])) {
            throw py::value_error("rates must be finite, not at index " + std::to_string(i));
        }
    }
    // Made before the nodes are loaded because the conventions decide, through log_linear() and
    // global(), which of the two node layouts applies.
    built_curve saved{zero_curve(day, conventions), {}};
    if (saved.curve.log_linear() || saved.curve.global()) {
        // The size test comes first so that element 1 exists when it is read. The rates are
        // compared exactly, so they have to be stored without rounding. With today 1000, keys
        // 1000, 1030, 1060 and rates 0.02, 0.02, 0.03 pass, and the two nodes from 1030 on are
        // then loaded.
        if (key_values.size() < 2 || key_values[0] != day || rate_values[0] != rate_values[1]) {
            throw py::value_error(std::string(saved.curve.global() ? "a smooth or jumping" : "a log-linear")
                                  + " curve's nodes start at today with the first pillar's rate");
        }
        // Today's node comes with the curve.
        saved.curve.load_nodes(key_values.data() + 1, rate_values.data() + 1, key_values.size() - 1);
    } else {
        // In this layout no node is implied, so every key is set, the first one included.
        for (std::size_t i = 0; i < key_values.size(); ++i) {
            saved.curve.set_point(key_values[i], rate_values[i]);
        }
    }
    const std::vector<std::int32_t> dates = integer_values<std::int32_t>(pillar_dates, "pillar_dates");
    const std::vector<std::int32_t> instruments = integer_values<std::int32_t>(pillar_instruments,
                                                                               "pillar_instruments");
    const std::vector<double> zeros = float_values(pillar_zero_rates, "pillar_zero_rates");
    const std::vector<double> dfs = float_values(pillar_discount_factors, "pillar_discount_factors");
    // Must precede the loop, which indexes all four columns by the length of dates. Four empty
    // columns pass and give a curve without pillars.
    if (instruments.size() != dates.size() || zeros.size() != dates.size() || dfs.size() != dates.size()) {
        throw py::value_error("the pillars' dates, instruments, zero rates and discount factors must be of one length");
    }
    saved.pillars.reserve(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // Filled by position: the zero rate and the discount factor are both doubles, so
        // exchanging them would go unnoticed by the compiler.
        saved.pillars.push_back(pillar{dates[i], instruments[i], zeros[i], dfs[i]});
    }
    return saved;
}

}  // namespace

// Either curve may be null, meaning not given. The result points into the curves passed in, so
// their owners must stay alive for as long as it is used.
forecast_inputs forecast_arguments(std::int32_t today, const built_curve *discount_curve,
                                   const built_curve *basis_curve, const py::object &basis_leg_months) {
    forecast_inputs underlying;
    underlying.basis_leg_months = static_cast<int>(integer_argument(basis_leg_months, "basis_leg_months", 1, 1200));
    // Checks whichever curves were given against the new curve's day, so a null pointer is skipped
    // and never followed.
    for (const built_curve *given : {discount_curve, basis_curve}) {
        if (given != nullptr && given->curve.today() != today) {
            throw py::value_error("a fixed curve of day ordinal " + std::to_string(given->curve.today())
                                  + " for a curve of " + std::to_string(today) + ": both must be of one day");
        }
    }
    if (basis_curve != nullptr && discount_curve == nullptr) {
        throw py::value_error("a basis_curve needs a discount_curve");
    }
    underlying.discount = discount_curve != nullptr ? &discount_curve->curve : nullptr;
    underlying.basis = basis_curve != nullptr ? &basis_curve->curve : nullptr;
    return underlying;
}

// Each array property builds its array anew when read, so code that needs one repeatedly should
// keep it.
void register_curve(py::module_ &m) {
    py::class_<built_curve>(m, "Curve",
                            "The curve engine's curve (a zero_curve) with its pillars, as build_curve and "
                            "sensitivities return it. The package's built curve, ostrel_curves.BuiltCurve, wraps "
                            "one; for ostrel's BRateCurve queries it copies the points into an ostrel_core.BDateCurve "
                            "behind a RateCurveView.")
        .def_property_readonly("today", [](const built_curve &b) { return b.curve.today(); })
        .def_property_readonly("keys", [](const built_curve &b) { return to_array(b.curve.keys()); })
        .def_property_readonly("rates", [](const built_curve &b) { return to_array(b.curve.rates()); })
        .def_property_readonly("pillar_dates", [](const built_curve &b) { return pillar_field(b, &pillar::date); })
        .def_property_readonly("pillar_instruments",
                               [](const built_curve &b) { return pillar_field(b, &pillar::instrument); })
        .def_property_readonly("pillar_zero_rates",
                               [](const built_curve &b) { return pillar_field(b, &pillar::zero_rate); })
        .def_property_readonly("pillar_discount_factors",
                               [](const built_curve &b) { return pillar_field(b, &pillar::discount_factor); })
        .def("discount_factors", &run_query<&zero_curve::discount_factors>, py::arg("ordinals"))
        .def("zero_rates", &run_query<&zero_curve::zero_rates>, py::arg("ordinals"))
        .def("forward_rates", &run_query<&zero_curve::forward_rates>, py::arg("ordinals"));
    m.def("saved_curve", &saved_curve, py::arg("today"), py::arg("conventions"), py::arg("keys"), py::arg("rates"),
          py::arg("pillar_dates"), py::arg("pillar_instruments"), py::arg("pillar_zero_rates"),
          py::arg("pillar_discount_factors"),
          "A Curve from its nodes (keys and rates, as Curve gives them) and pillars, with no bootstrap: the "
          "conventions' compounding, time basis and interpolation read it.");
}

}  // namespace ostrel::curves
