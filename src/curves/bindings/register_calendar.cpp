// The engine's date arithmetic for Python: the spot date under a curve's
// conventions and the business-day test of a calendar, so that Python does
// neither itself.
#include "curves/bindings/input_arrays.h"
#include "curves/bindings/registration.h"
#include "curves/market_dates.h"
#include "scheduling/business_calendar.h"

#include <pybind11/stl.h>

#include <cstdio>

namespace py = pybind11;

namespace ostrel::curves {

namespace {

// Text for the error message of spot_date below.
std::string iso_date(int ordinal) {
    const year_month_day date = date_of_ordinal(ordinal);
    // A date with a four-digit year takes 11 bytes with its terminator, and snprintf cuts off
    // whatever would not fit in the 16.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
    return text;
}

}  // namespace

void register_calendar(py::module_ &m) {
    m.def(
        "spot_date",
        [](std::int64_t today, const curve_conventions &conventions) {
            calendar_notes notes;
            // checked_today throws before the 64-bit ordinal is narrowed, so an out-of-range day
            // cannot wrap round into a plausible one.
            const std::optional<std::int32_t> spot = spot_date(checked_today(today), conventions, &notes);
            // Zero means that no unknown day was noted. This is tested before the result is
            // returned, so a count that met such a day raises instead of giving a date.
            if (notes.unknown_day != 0) {
                throw py::value_error("the spot date steps onto " + iso_date(notes.unknown_day)
                                      + ", outside the holiday years " + std::to_string(conventions.first_holiday_year)
                                      + " to " + std::to_string(conventions.last_holiday_year));
            }
            // An empty optional becomes None through pybind11/stl.h.
            return spot;
        },
        py::arg("today"), py::arg("conventions"),
        "The spot date's ordinal under any conventions, calendar-day ones too, or None past the last date; "
        "ValueError when the count steps onto a day outside the holiday years.");

    m.def(
        "is_business_day",
        [](std::int64_t ordinal, const input_array<std::int32_t> &holidays, unsigned weekend_mask) {
            require_one_dimension(holidays, "holidays");
            const auto count = static_cast<std::size_t>(holidays.size());
            check_holidays(holidays.data(), count);
            // Seven bits, one for each remainder of ordinal % 7: a mask of 96 (32 + 64) marks
            // remainders 5 and 6 as weekend days.
            if (weekend_mask > every_weekday) {
                throw py::value_error("weekend_mask must be 0 to 127, not " + std::to_string(weekend_mask));
            }
            // Built over the array's own data pointer, which the holidays argument keeps alive for
            // the length of the call.
            const business_calendar calendar{holidays.data(), count, weekend_mask};
            // The range test comes first, so the cast to int sees only ordinals that fit, and a
            // day out of range gives False where spot_date would raise.
            return is_ordinal_in_range(ordinal) && calendar.is_business_day(static_cast<int>(ordinal));
        },
        py::arg("ordinal"), py::arg("holidays"), py::arg("weekend_mask"),
        "Whether the day is a business day of the calendar: not a holiday (ascending day ordinals) and not a "
        "weekend day (bit k of weekend_mask set when ordinal % 7 == k is one); days outside the years 1 to 9999 "
        "are none.");
}

}  // namespace ostrel::curves
