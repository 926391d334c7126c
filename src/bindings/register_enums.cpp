// The engine's enums with their C++ names and values: Python spells settings
// by the member names, and quote code arrays carry int(member).
#include "bindings/registration.h"
#include "scheduling/curve_conventions.h"
#include "instruments/instrument.h"

namespace py = pybind11;

namespace ostrel::curves {

// Gives Python a named type for each enum that the conventions and quotes use. Every member is
// bound to the C++ enumerator itself, so its integer value follows the C++ definition and is not
// written here. Names stay inside their type, as in DayCount.ACT360, because export_values is not
// called. These types must be registered before register_conventions runs, whose keyword defaults
// are converted to them.
void register_enums(py::module_ &m) {
    py::enum_<day_count>(m, "DayCount")
        .value("ACT360", day_count::act360)
        .value("ACT365", day_count::act365)
        .value("ACTACT", day_count::actact)
        .value("BB30360", day_count::bb30360)
        .value("US30360", day_count::us30360)
        .value("EB30360", day_count::eb30360);
    // The enumerators stand without a scope because compounding_code, unlike the other enums here,
    // is used with unscoped names.
    py::enum_<compounding_code>(m, "Compounding")
        .value("SIMPLE", SIMPLE)
        .value("ANNUAL", ANNUAL)
        .value("SEMI_ANNUAL", SEMI_ANNUAL)
        .value("QUARTERLY", QUARTERLY)
        .value("MONTHLY", MONTHLY)
        .value("WEEKLY", WEEKLY)
        .value("CONTINUOUS", CONTINUOUS);
    py::enum_<business_day_convention>(m, "BusinessDay")
        .value("UNADJUSTED", business_day_convention::unadjusted)
        .value("FOLLOWING", business_day_convention::following)
        .value("MODIFIED_FOLLOWING", business_day_convention::modified_following)
        .value("PRECEDING", business_day_convention::preceding)
        .value("MODIFIED_PRECEDING", business_day_convention::modified_preceding);
    // START is the one member here whose Python name differs from the C++ one, from_start.
    py::enum_<end_of_month_rule>(m, "EndOfMonth")
        .value("NEVER", end_of_month_rule::never)
        .value("ALWAYS", end_of_month_rule::always)
        .value("START", end_of_month_rule::from_start);
    py::enum_<date_generation>(m, "DateGeneration")
        .value("BACKWARD", date_generation::backward)
        .value("FORWARD", date_generation::forward);
    py::enum_<curve_interpolation>(m, "Interpolation")
        .value("LINEAR_ZERO", curve_interpolation::linear_zero)
        .value("LOG_LINEAR_DISCOUNT", curve_interpolation::log_linear_discount)
        .value("NATURAL_CUBIC_ZERO", curve_interpolation::natural_cubic_zero)
        .value("NATURAL_LOG_CUBIC_DISCOUNT", curve_interpolation::natural_log_cubic_discount)
        .value("MONOTONE_CONVEX", curve_interpolation::monotone_convex);
    // Quote arrays carry these as bare integers, so renumbering the C++ enum would change the
    // meaning of arrays that callers have stored.
    py::enum_<instrument_kind>(m, "InstrumentKind")
        .value("DEPOSIT", instrument_kind::deposit)
        .value("SWAP", instrument_kind::swap)
        .value("FRA", instrument_kind::fra)
        .value("OIS", instrument_kind::ois)
        .value("FUTURE", instrument_kind::future)
        .value("BASIS", instrument_kind::basis);
    // tenor_end takes DAYS to YEARS and refuses the members numbered after them, so the order in
    // the C++ enum matters as well as the names.
    py::enum_<maturity_unit>(m, "MaturityUnit")
        .value("DAYS", maturity_unit::days)
        .value("WEEKS", maturity_unit::weeks)
        .value("MONTHS", maturity_unit::months)
        .value("YEARS", maturity_unit::years)
        .value("END_DATE", maturity_unit::end_date)
        .value("OVERNIGHT", maturity_unit::overnight)
        .value("FORWARD_MONTHS", maturity_unit::forward_months)
        .value("IMM_QUARTER", maturity_unit::imm_quarter)
        .value("CALENDAR_MONTH", maturity_unit::calendar_month);
}

}  // namespace ostrel::curves
