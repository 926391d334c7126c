// _engine.Curve: a built zero_curve with its pillars, and its queries over
// arrays of ordinals, answered without the GIL.
#include "curves/bindings/input_arrays.h"
#include "curves/bindings/registration.h"

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Copies one member out of each pillar, in pillar order. The member pointer chooses the field and
// its type sets the array's element type, so one template serves integer and floating-point fields
// alike.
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

// The member function is a template argument, so each instantiation is an ordinary function that
// can be bound directly with def.
template <query Query>
py::array_t<double> run_query(const built_curve &built, const py::object &ordinals) {
    // The ordinals are copied into a C++ vector while the GIL is still held, so the query below
    // touches no Python object.
    const std::vector<std::int64_t> dates = integer_values<std::int64_t>(ordinals, "ordinals");
    py::array_t<double> result(static_cast<py::ssize_t>(dates.size()));
    // Taken before the GIL is released, since mutable_data works on the Python array and may
    // throw.
    double *out = result.mutable_data();
    {
        // The inner block ends this before the return, so the GIL is held again when the result is
        // handed back.
        py::gil_scoped_release released;
        (built.curve.*Query)(dates.data(), dates.size(), out);
    }
    return result;
}

}  // namespace

// Checks the fixed curves given for a build and gathers them with the basis leg's months. A null
// pointer means that the curve was not given. The result only borrows the curves, so the caller
// must keep both built_curve objects alive while using it.
forecast_inputs forecast_arguments(std::int32_t today, const built_curve *discount_curve,
                                   const built_curve *basis_curve, const py::object &basis_leg_months) {
    forecast_inputs fixed;
    fixed.basis_leg_months = static_cast<int>(integer_argument(basis_leg_months, "basis_leg_months", 1, 1200));
    // The days are compared before the pairing check below, so a lone basis_curve of another day
    // is reported for its day.
    for (const built_curve *given : {discount_curve, basis_curve}) {
        if (given != nullptr && given->curve.today() != today) {
            throw py::value_error("a fixed curve of day ordinal " + std::to_string(given->curve.today())
                                  + " for a curve of " + std::to_string(today) + ": both must be of one day");
        }
    }
    // A discount curve alone passes, as does neither; only a basis curve on its own is refused.
    if (basis_curve != nullptr && discount_curve == nullptr) {
        throw py::value_error("a basis_curve needs a discount_curve");
    }
    // Points at the zero_curve inside the built_curve, without a copy.
    fixed.discount = discount_curve != nullptr ? &discount_curve->curve : nullptr;
    fixed.basis = basis_curve != nullptr ? &basis_curve->curve : nullptr;
    return fixed;
}

void register_curve(py::module_ &m) {
    // No constructor is bound, so Python gets instances only from C++ code that returns them. The
    // array properties build a new array at each access, so writing into one leaves the curve
    // unchanged, and a caller that reads one repeatedly should keep it.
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
}

}  // namespace ostrel::curves
