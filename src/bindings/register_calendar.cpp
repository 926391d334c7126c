// The engine's date arithmetic for Python: the spot date under a curve's
// conventions, the business-day test of a calendar and the unadjusted end of a
// tenor, so that Python does none of them itself.
#include "bindings/date_messages.h"
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "instruments/instrument.h"
#include "instruments/market_dates.h"
#include "scheduling/business_calendar.h"
#include "scheduling/tenor.h"

#include <pybind11/stl.h>


namespace py = pybind11;

namespace ostrel::curves {


// Binds three date functions that work alike: Python values come in through the checking helpers,
// the scheduling code does the arithmetic on plain integers, and an ordinal, a bool or None goes
// back. In is_business_day and tenor_end an ordinal outside the years 1 to 9999 gets an answer,
// false or None. A unit that is no plain length, or a spot count that meets a day with unknown
// holidays, raises ValueError instead.
void register_calendar(py::module_ &m) {
    m.def(
        "spot_date",
        [](const py::object &today, const curve_conventions &conventions) {
            calendar_notes notes;
            const std::optional<std::int32_t> spot = spot_date(today_argument(today), conventions, &notes);
            // The count reports through notes, where 0 means that it met no such day. Testing this
            // before the return keeps a date counted over unknown holidays from reaching Python as
            // an ordinary result.
            if (notes.unknown_day != 0) {
                throw py::value_error(
                    outside_holiday_years("the spot date steps onto", notes.unknown_day, conventions));
            }
            return spot;
        },
        py::arg("today"), py::arg("conventions"),
        "The spot date's ordinal under any conventions, calendar-day ones too, or None past the last date; "
        "ValueError when the count steps onto a day outside the holiday years.");

    m.def(
        "is_business_day",
        [](const py::object &ordinal_value, const py::object &holiday_values, const py::object &weekend_value) {
            // The bounds are the whole 64-bit range, so that a far-off ordinal reaches the range
            // test below and is answered false instead of being refused here.
            const std::int64_t ordinal = integer_argument(ordinal_value, "ordinal",
                                                          std::numeric_limits<std::int64_t>::min(),
                                                          std::numeric_limits<std::int64_t>::max());
            const std::vector<std::int32_t> holidays = integer_values<std::int32_t>(holiday_values, "holidays");
            check_holidays(holidays.data(), holidays.size());
            const auto weekend_mask = static_cast<unsigned>(integer_argument(weekend_value, "weekend_mask", 0,
                                                                             every_weekday));
            const business_calendar calendar{holidays.data(), holidays.size(), weekend_mask};
            // The range test must come first: it guards the narrowing to int. With ordinal 10, 10
            // % 7 is 3, so the day is a weekend day when bit 3 (value 8) of the mask is set.
            return is_ordinal_in_range(ordinal) && calendar.is_business_day(static_cast<int>(ordinal));
        },
        py::arg("ordinal"), py::arg("holidays"), py::arg("weekend_mask"),
        "Whether the day is a business day of the calendar: not a holiday (ascending day ordinals) and not a "
        "weekend day (bit k of weekend_mask set when ordinal % 7 == k is one); days outside the years 1 to 9999 "
        "are none.");

    m.def(
        "tenor_end",
        [](const py::object &ordinal_value, const py::object &count_value, maturity_unit unit) -> std::optional<int> {
            constexpr auto least = std::numeric_limits<std::int64_t>::min();
            constexpr auto most = std::numeric_limits<std::int64_t>::max();
            const std::int64_t ordinal = integer_argument(ordinal_value, "ordinal", least, most);
            const std::int64_t count = integer_argument(count_value, "count", least, most);
            // Compares by number, which relies on the units without a plain length being numbered
            // after years.
            if (unit > maturity_unit::years) {
                throw py::value_error("unit must be DAYS, WEEKS, MONTHS or YEARS");
            }
            if (!is_ordinal_in_range(ordinal)) {
                return std::nullopt;
            }
            // The unit is carried over by its number, so maturity_unit and tenor_unit must agree
            // from days to years.
            const tenor period{count, static_cast<tenor_unit>(static_cast<int>(unit))};
            return unadjusted_advance(static_cast<int>(ordinal), period, business_day_convention::unadjusted, false,
                                      business_calendar{});
        },
        py::arg("ordinal"), py::arg("count"), py::arg("unit"),
        "The ordinal a tenor of count units after the day (before it for a negative count), every day a business "
        "day and month ends clipped, unadjusted; None outside the years 1 to 9999.");
}

}  // namespace ostrel::curves
