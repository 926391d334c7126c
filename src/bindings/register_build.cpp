// Building one curve: build_curve, the structured failures it returns instead
// of raising, and the search bracket its solver uses.
#include "bootstrap/search_floor.h"
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "curves/global_curve.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Binds the build of a single curve, the failure it may return and the limits its solver works
// within. build_curve checks and converts its arguments with the GIL held, releases the GIL for
// the build, then takes it back to wrap the outcome. Bad arguments raise, while a build that fails
// returns a BuildFailure as an ordinary value. The two state functions are a pair that pickles a
// failure by position, so a field added to or moved in one must change at the same index in the
// other.
py::tuple failure_state(const build_failure &failed) {
    return py::make_tuple(static_cast<int>(failed.code), failed.instrument, failed.other, failed.end_date,
                          failed.spot, failed.lo, failed.hi, failed.value, failed.message, failed.other_end_date,
                          failed.first_holiday_year, failed.last_holiday_year, failed.period_end,
                          failed.previous_pillar);
}

// Follows the order of failure_state, not that of the bound properties: other_end_date is at index
// 9, after the message, and not beside end_date at index 3.
build_failure failure_from_state(const py::tuple &state) {
    // Checked before an element is read, so a tuple of another length is refused as a whole and
    // not read with its fields shifted. Adding a field means raising this count too.
    if (state.size() != 14) {
        throw std::runtime_error("a BuildFailure state has 14 fields");
    }
    // The code travels as a plain int, so the pickled state holds only built-in Python types.
    build_failure failed{static_cast<failure_code>(state[0].cast<int>())};
    failed.instrument = state[1].cast<std::int32_t>();
    failed.other = state[2].cast<std::int32_t>();
    failed.end_date = state[3].cast<std::int32_t>();
    failed.spot = state[4].cast<std::int32_t>();
    failed.lo = state[5].cast<double>();
    failed.hi = state[6].cast<double>();
    failed.value = state[7].cast<double>();
    failed.message = state[8].cast<std::string>();
    failed.other_end_date = state[9].cast<std::int32_t>();
    failed.first_holiday_year = state[10].cast<int>();
    failed.last_holiday_year = state[11].cast<int>();
    failed.period_end = state[12].cast<std::int32_t>();
    failed.previous_pillar = state[13].cast<std::int32_t>();
    return failed;
}

}  // namespace

void register_build(py::module_ &m) {
    // Registered ahead of BuildFailure, whose code property returns this enum.
    py::enum_<failure_code>(m, "FailureCode")
        .value("NO_INSTRUMENTS", failure_code::no_instruments)
        .value("SPOT_OUT_OF_RANGE", failure_code::spot_out_of_range)
        .value("END_OUT_OF_RANGE", failure_code::end_out_of_range)
        .value("DUPLICATE_END", failure_code::duplicate_end)
        .value("END_NOT_AFTER_SPOT", failure_code::end_not_after_spot)
        .value("EMPTY_BRACKET", failure_code::empty_bracket)
        .value("NO_ROOT", failure_code::no_root)
        .value("BAD_DISCOUNT_FACTOR", failure_code::bad_discount_factor)
        .value("EQUAL_TIMES", failure_code::equal_times)
        .value("OUTSIDE_HOLIDAYS", failure_code::outside_holidays)
        .value("CLOSED_MONTH", failure_code::closed_month)
        .value("FUTURE_STARTED", failure_code::future_started)
        .value("START_BEFORE_TODAY", failure_code::start_before_today)
        .value("NOT_ON_FORECAST_CURVE", failure_code::not_on_forecast_curve)
        .value("BASIS_WITHOUT_CURVES", failure_code::basis_without_curves)
        .value("NOT_CONVERGED", failure_code::not_converged)
        .value("GLOBAL_FORECAST", failure_code::global_forecast)
        .value("TOO_MANY_PILLARS", failure_code::too_many_pillars)
        .value("NOT_REPRICED", failure_code::not_repriced);
    m.attr("MAX_GLOBAL_PILLARS") = max_global_pillars;

    // No constructor is bound and the fields are read-only, so Python gets a failure from the
    // engine or from a pickle and cannot alter its fields.
    py::class_<build_failure>(m, "BuildFailure")
        .def_readonly("code", &build_failure::code)
        .def_readonly("instrument", &build_failure::instrument)
        .def_readonly("other", &build_failure::other)
        .def_readonly("end_date", &build_failure::end_date)
        .def_readonly("spot", &build_failure::spot)
        .def_readonly("other_end_date", &build_failure::other_end_date)
        .def_readonly("period_end", &build_failure::period_end)
        .def_readonly("previous_pillar", &build_failure::previous_pillar)
        .def_readonly("lo", &build_failure::lo)
        .def_readonly("hi", &build_failure::hi)
        .def_readonly("value", &build_failure::value)
        .def_readonly("message", &build_failure::message)
        .def_readonly("first_holiday_year", &build_failure::first_holiday_year)
        .def_readonly("last_holiday_year", &build_failure::last_holiday_year)
        // Failures of a history travel back from worker processes.
        .def(py::pickle(&failure_state, &failure_from_state));

    // The date, quote and basis_leg_months arguments come in as plain objects so that the engine's
    // own checks see what the caller passed. A C++ int parameter would take today=True as ordinal
    // 1, whereas today_argument raises TypeError. The two curves are pointers, so None arrives as
    // null.
    m.def(
        "build_curve",
        [](const py::object &today, const py::object &kinds, const py::object &units, const py::object &counts,
           const py::object &rates, const curve_conventions &conventions, const py::object &start_units,
           const py::object &start_counts, const built_curve *discount_curve, const built_curve *basis_curve,
           const py::object &basis_leg_months) -> py::object {
            // Read first, so a bad date is reported before a fault in the quotes. It must be an
            // integer ordinal within the years 1 to 9999.
            const std::int32_t day = today_argument(today);
            // Copies the sequences into C++ instruments, so the build reads no Python memory once
            // the GIL is released. The lengths must agree: three kinds with two rates raise
            // ValueError. With both start arguments None, each quote gets a start of 0 days.
            const std::vector<instrument> instruments =
                instruments_from(kinds, units, counts, rates, start_units, start_counts);
            // Takes a Python object, so it has to run before the GIL is released. The curves it is
            // given belong to Python objects that the call's own arguments keep alive during the
            // build.
            const forecast_inputs underlying = forecast_arguments(day, discount_curve, basis_curve, basis_leg_months);
            // Each thread keeps its builder, so a curve allocates only what it returns.
            thread_local curve_builder builder;
            // Declared outside the block so that the result outlives the release of the GIL.
            std::optional<build_failure> failed;
            {
                // The block ends before py::cast, which creates Python objects and needs the GIL.
                // The destructor takes the GIL back, also when the build throws. Nothing inside
                // the block may touch a Python object.
                py::gil_scoped_release released;
                failed = builder.build(day, instruments.data(), instruments.size(), conventions, nullptr, underlying);
            }
            // An engaged optional means failure; an empty one means that the builder now holds a
            // finished curve.
            if (failed) {
                return py::cast(std::move(*failed));
            }
            // The curve and pillars are gathered here, before another build on this thread reuses
            // the builder.
            return py::cast(built_curve{builder.curve(), builder.pillars()});
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), py::arg("start_units") = py::none(), py::arg("start_counts") = py::none(),
        py::kw_only(), py::arg("discount_curve") = nullptr, py::arg("basis_curve") = nullptr,
        py::arg("basis_leg_months") = 6,
        "The curve of the quotes, or the BuildFailure that stopped it; each quote starts at spot unless given "
        "a start (a maturity unit and count: a tenor from spot or an end date's ordinal). With a discount_curve "
        "(a Curve of the same today) it is the forecast curve of the conventions' term index, and a basis "
        "swap reads the other index's curve, basis_curve, of basis_leg_months.");

    // A build's promise: a quote read past its pillar reprices within this of the solver's own residual, or the
    // build fails after these repeat passes.
    m.attr("REPRICING_TOLERANCE") = curve_builder::repricing_tolerance;
    m.attr("MAX_REPEAT_PASSES") = curve_builder::max_repeat_passes;
    // The longest time matters because it sets the tightest bound: with simple interest the
    // accrual 1 + r * t reaches zero at r = -1 / t, which is -0.5 for 2 years but -0.1 for 10.
    m.def("search_floor", &search_floor, py::arg("compounding"), py::arg("t_max"), py::arg("lo"),
          "The lowest zero rate searched for an objective whose longest time from today is t_max years.");
    // Part of the accrual comes from the fixed rate here, so the bound depends on r_fixed and the
    // weight as well as on the time.
    m.def("blended_floor", &blended_floor, py::arg("compounding"), py::arg("t"), py::arg("weight"),
          py::arg("r_fixed"),
          "The lowest zero rate searched that keeps the accrual over t years of the rate blended with r_fixed "
          "at weight positive.");
    m.def("search_ceiling", &search_ceiling, py::arg("compounding"), py::arg("t_max"), py::arg("hi"),
          "The highest zero rate searched for an objective whose longest time from today is t_max years.");
}

}  // namespace ostrel::curves
