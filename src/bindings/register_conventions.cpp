// _engine.Conventions: curve_conventions, made from keyword arguments whose
// defaults are the struct's own member initialisers, and read back field by
// field, so that Python takes its defaults from here.
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "scheduling/curve_conventions.h"

#include <pybind11/stl.h>

#include <vector>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Turns keyword arguments from Python into one checked curve_conventions and exposes it as a class
// that can be read but not assigned to. A default-made struct supplies the keyword defaults,
// pybind11 passes the arguments by position to make_conventions, and that fills the struct field
// by field and checks it as a whole before returning it. Since the fields are bound read-only, an
// object that Python holds keeps the values that passed the check. A new field needs a parameter,
// an assignment, a keyword and a reader, in matching places.
curve_conventions make_conventions(const py::object &spot_lag_days, bool spot_lag_business,
                                   compounding_code compounding, day_count time_basis, day_count deposit_day_count,
                                   day_count fixed_day_count, const py::object &fixed_leg_months,
                                   const py::object &payment_lag, const py::object &float_leg_months,
                                   day_count float_day_count,
                                   business_day_convention business_day, end_of_month_rule end_of_month, date_generation schedule,
                                   curve_interpolation interpolation, const py::object &holidays,
                                   const py::object &weekend_mask, int first_holiday_year,
                                   int last_holiday_year, double lo, double hi, double xtol,
                                   const py::object &jump_dates, const std::vector<double> &jump_factors) {
    constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();
    constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();
    // Starts from the member initialisers, so a field that gets no assignment below would silently
    // keep its default, whatever the caller passed.
    curve_conventions conventions;
    // Taken as a Python object and read by integer_argument, so that the conversion and its error
    // message, which names the argument, are the same as for the other integers read this way. The
    // full 64-bit range is let through here.
    conventions.spot_lag_days = integer_argument(spot_lag_days, "spot_lag_days", int64_min, int64_max);
    conventions.spot_lag_business = spot_lag_business;
    conventions.compounding = compounding;
    conventions.time_basis = time_basis;
    conventions.deposit_day_count = deposit_day_count;
    conventions.fixed_day_count = fixed_day_count;
    // The bounds are applied to the 64-bit value before the cast, so the narrowing to int cannot
    // change it. They allow a period of 1 month up to 1200 months, which is 100 years; 0 is
    // refused, as a leg with no period length could not step forward.
    conventions.fixed_leg_months = static_cast<int>(integer_argument(fixed_leg_months, "fixed_leg_months", 1, 1200));
    conventions.float_leg_months =
        static_cast<int>(integer_argument(float_leg_months, "float_leg_months", 1, 1200));
    conventions.float_day_count = float_day_count;
    // Bounded by the limits of int alone, which makes the cast exact; a negative lag passes this
    // step.
    conventions.payment_lag = static_cast<int>(integer_argument(payment_lag, "payment_lag", std::numeric_limits<int>::min(),
                                                                     std::numeric_limits<int>::max()));
    conventions.business_day = business_day;
    conventions.end_of_month = end_of_month;
    conventions.schedule = schedule;
    conventions.interpolation = interpolation;
    // Read into a vector that the struct owns, so a later change to the caller's array does not
    // reach these conventions.
    conventions.holidays = integer_values<std::int32_t>(holidays, "holidays");
    // This bound makes the cast to unsigned exact and no more: it is wider than the one
    // is_business_day puts on its mask, which stops at every_weekday.
    conventions.weekend_mask = static_cast<unsigned>(
        integer_argument(weekend_mask, "weekend_mask", 0, std::numeric_limits<unsigned>::max()));
    conventions.first_holiday_year = first_holiday_year;
    conventions.last_holiday_year = last_holiday_year;
    conventions.lo = lo;
    conventions.hi = hi;
    conventions.xtol = xtol;
    conventions.jump_dates = integer_values<std::int32_t>(jump_dates, "jump_dates");
    // Already a vector here: pybind11's STL conversion has copied it from the Python sequence,
    // whereas the jump dates go through integer_values as the holidays do.
    conventions.jump_factors = jump_factors;
    // Runs last because it looks at the finished struct, every field of which has its final value
    // by now. An exception from it leaves the constructor, and Python then gets no object at all.
    check_conventions(conventions);
    return conventions;
}

}  // namespace

void register_conventions(py::module_ &m) {
    // Copied into Python objects while the class is being defined, so a local is enough. The enum
    // defaults are converted at that moment too, which means that register_enums has to run before
    // this function; otherwise the conversion fails while the module is being imported.
    const curve_conventions defaults{};
    // The keywords are matched to make_conventions' parameters by position, not by name. Swapping
    // two neighbours of one type, such as lo and hi, would still compile and would cross their
    // values without an error. The array fields are read through to_array, while jump_factors is
    // converted to a new Python list at each read, so changing that list leaves the conventions as
    // they were.
    py::class_<curve_conventions>(m, "Conventions")
        .def(py::init(&make_conventions), py::kw_only(), py::arg("spot_lag_days") = defaults.spot_lag_days,
             py::arg("spot_lag_business") = defaults.spot_lag_business,
             py::arg("compounding") = defaults.compounding, py::arg("time_basis") = defaults.time_basis,
             py::arg("deposit_day_count") = defaults.deposit_day_count,
             py::arg("fixed_day_count") = defaults.fixed_day_count,
             py::arg("fixed_leg_months") = defaults.fixed_leg_months,
             py::arg("payment_lag") = defaults.payment_lag,
             py::arg("float_leg_months") = defaults.float_leg_months,
             py::arg("float_day_count") = defaults.float_day_count, py::arg("business_day") = defaults.business_day,
             py::arg("end_of_month") = defaults.end_of_month, py::arg("schedule") = defaults.schedule,
             py::arg("interpolation") = defaults.interpolation, py::arg("holidays") = to_array(defaults.holidays),
             py::arg("weekend_mask") = defaults.weekend_mask,
             py::arg("first_holiday_year") = defaults.first_holiday_year,
             py::arg("last_holiday_year") = defaults.last_holiday_year, py::arg("lo") = defaults.lo,
             py::arg("hi") = defaults.hi, py::arg("xtol") = defaults.xtol,
             py::arg("jump_dates") = to_array(defaults.jump_dates), py::arg("jump_factors") = defaults.jump_factors,
             "Everything a curve build depends on besides its quotes and today; the enum fields take members of "
             "DayCount, Compounding, BusinessDay, EndOfMonth, DateGeneration and Interpolation, and holidays are ascending "
             "day ordinals, those of the years first_holiday_year to last_holiday_year: a build that steps onto a day "
             "outside them fails.")
        .def_readonly("spot_lag_days", &curve_conventions::spot_lag_days)
        .def_readonly("spot_lag_business", &curve_conventions::spot_lag_business)
        // Enum fields by value: a reference would tie the member to this object.
        .def_property_readonly("compounding", [](const curve_conventions &c) { return c.compounding; })
        .def_property_readonly("time_basis", [](const curve_conventions &c) { return c.time_basis; })
        .def_property_readonly("deposit_day_count", [](const curve_conventions &c) { return c.deposit_day_count; })
        .def_property_readonly("fixed_day_count", [](const curve_conventions &c) { return c.fixed_day_count; })
        .def_readonly("fixed_leg_months", &curve_conventions::fixed_leg_months)
        .def_readonly("payment_lag", &curve_conventions::payment_lag)
        .def_readonly("float_leg_months", &curve_conventions::float_leg_months)
        .def_property_readonly("float_day_count", [](const curve_conventions &c) { return c.float_day_count; })
        .def_property_readonly("business_day", [](const curve_conventions &c) { return c.business_day; })
        .def_property_readonly("end_of_month", [](const curve_conventions &c) { return c.end_of_month; })
        .def_property_readonly("schedule", [](const curve_conventions &c) { return c.schedule; })
        .def_property_readonly("interpolation", [](const curve_conventions &c) { return c.interpolation; })
        .def_property_readonly("holidays", [](const curve_conventions &c) { return to_array(c.holidays); })
        .def_readonly("weekend_mask", &curve_conventions::weekend_mask)
        .def_readonly("first_holiday_year", &curve_conventions::first_holiday_year)
        .def_readonly("last_holiday_year", &curve_conventions::last_holiday_year)
        .def_readonly("lo", &curve_conventions::lo)
        .def_readonly("hi", &curve_conventions::hi)
        .def_readonly("xtol", &curve_conventions::xtol)
        .def_property_readonly("jump_dates", [](const curve_conventions &c) { return to_array(c.jump_dates); })
        .def_readonly("jump_factors", &curve_conventions::jump_factors);
}

}  // namespace ostrel::curves
