// The dates a trade reads, for the package's pricing: its schedule from the
// engine's own date and schedule arithmetic, never a second one in Python.
#include "bindings/date_messages.h"
#include "bindings/input_arrays.h"
#include "bindings/registration.h"
#include "scheduling/day_count.h"
#include "instruments/instrument.h"
#include "instruments/market_dates.h"

#include <pybind11/stl.h>


namespace py = pybind11;

namespace ostrel::curves {


void register_trades(py::module_ &m) {
    m.def(
        "year_fractions",
        [](day_count convention, const py::object &start_values, const py::object &end_values) {
            // Both arrays are copied into 32-bit ordinals before their lengths are compared; the
            // loop below indexes both with one i and relies on that comparison.
            const std::vector<std::int32_t> starts = integer_values<std::int32_t>(start_values, "starts");
            const std::vector<std::int32_t> ends = integer_values<std::int32_t>(end_values, "ends");
            if (starts.size() != ends.size()) {
                throw py::value_error("starts and ends must have the same length");
            }
            std::vector<double> fractions(starts.size());
            for (std::size_t i = 0; i < starts.size(); ++i) {
                // Tested before date_of_ordinal sees either value. One ordinal out of range fails
                // the whole call, so no partial array is returned. The order within a pair is not
                // tested here: it reaches year_fraction as given.
                if (!is_ordinal_in_range(starts[i]) || !is_ordinal_in_range(ends[i])) {
                    throw py::value_error("a day ordinal is outside the years 1 to 9999");
                }
                fractions[i] = year_fraction(convention, date_of_ordinal(starts[i]), date_of_ordinal(ends[i]));
            }
            return to_array(fractions);
        },
        py::arg("day_count"), py::arg("starts"), py::arg("ends"),
        "The year fraction of each period from starts[i] to ends[i] (day ordinals) under the day count, as the "
        "curve engine counts its accruals.");

    m.def(
        "trade_dates",
        [](const py::object &today_value, instrument_kind kind, maturity_unit unit, const py::object &count_value,
           maturity_unit start_unit, const py::object &start_count_value, bool end_from_start,
           const curve_conventions &conventions) {
            // count may take any 64-bit value at this point, its meaning depending on the unit,
            // and is left to check_instrument. start_count is already refused here when negative.
            constexpr auto least = std::numeric_limits<std::int64_t>::min();
            constexpr auto most = std::numeric_limits<std::int64_t>::max();
            const std::int32_t today = today_argument(today_value);
            // The 0.0 fills the place of the quoted rate, for which this function takes no
            // argument.
            instrument traded{kind, unit, integer_argument(count_value, "count", least, most), 0.0, start_unit,
                              integer_argument(start_count_value, "start_count", 0, most)};
            if (end_from_start) {
                // Any kind may start away from spot when its end counts from its start.
                instrument at_spot = traded;
                // Only the copy is moved to spot, to check the kind and maturity on their own; the
                // search below still gets traded with its real start.
                at_spot.start_unit = maturity_unit::days;
                at_spot.start_count = 0;
                check_instrument(at_spot);
                if (!traded.starts_at_spot()) {
                    // The start is checked as if it were a swap's maturity, its unit and count put
                    // in the maturity's place. With count 5 and start_count 3, the first check
                    // sees a count of 5 from spot and this one a swap with a count of 3.
                    check_instrument({instrument_kind::swap, start_unit, traded.start_count, 0.0});
                }
            } else {
                // Here the instrument is checked whole, its start included, so it has to be one
                // that a quote could have.
                check_instrument(traded);
            }
            check_conventions(conventions);
            // Filled by the search through the pointer, with 0 meaning nothing noted, and read
            // only after it returns.
            calendar_notes notes;
            std::optional<trade_dates> found;
            {
                py::gil_scoped_release released;
                found = find_trade_dates(traded, end_from_start, today, conventions, &notes);
            }
            // The notes are looked at before the result, since they name the day at fault where an
            // empty result can only give a general reason. A note raises even if dates were found.
            if (notes.unknown_day != 0) {
                throw py::value_error(outside_holiday_years("its dates step onto", notes.unknown_day, conventions));
            }
            if (notes.closed_month != 0) {
                throw py::value_error("its dates roll to a month without a business day, from "
                                      + iso_date(notes.closed_month));
            }
            // Reached only with both notes at 0, so the causes named here are those left over.
            if (!found) {
                throw py::value_error("its dates are past the last date, or it ends on or before its start");
            }
            // The first three are plain integers; the other four become separate arrays, each with
            // its own length.
            return py::make_tuple(found->spot, found->start, found->end, to_array(found->periods),
                                  to_array(found->payments), to_array(found->fixings), to_array(found->counted));
        },
        py::arg("today"), py::arg("kind"), py::arg("unit"), py::arg("count"), py::arg("start_unit"),
        py::arg("start_count"), py::arg("end_from_start"), py::arg("conventions"),
        "The ordinals a trade reads: (spot, start, end, periods, payments, fixings, counted). Its maturity is a "
        "quote's (unit and count), with a start (start_unit and start_count, 0 days: spot) counted as a dated "
        "quote's, or with end_from_start its end a tenor or date from that start. periods: a swap's or OIS's "
        "fixed-leg dates, else start and end; payments: each period's payment date; fixings: a future's overnight "
        "fixing days, each rate running from one to the next; counted: the calendar days of the reference period "
        "that each of those rates counts for. ValueError when its dates cannot be found.");
}

}  // namespace ostrel::curves
