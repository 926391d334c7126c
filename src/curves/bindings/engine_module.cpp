// ostrel_curves._engine: the curve engine's bindings. Arrays in and out; the
// GIL is released while curves are built or queried. Adds nothing to ostrel.
#include "bootstrap/search_floor.h"
#include "curves/curve_builder.h"
#include "curves/curve_history.h"
#include "curves/market_dates.h"
#include "curves/quote_sensitivities.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace ostrel::curves;

namespace {

// Arrays read in place only when contiguous and aligned: an array inside a
// serialised buffer (as a worker receives it) may start at any byte, and is
// copied rather than read misaligned.
template <typename T>
using input_array =
    py::array_t<T, py::array::c_style | py::array::forcecast | py::detail::npy_api::NPY_ARRAY_ALIGNED_>;

// Copies the values into a new array that Python owns, so the vector may be reused or destroyed
// afterwards. An empty vector skips the copy, as its data() may be null.
template <typename T>
py::array_t<T> to_array(const std::vector<T> &values) {
    py::array_t<T> result(static_cast<py::ssize_t>(values.size()));
    if (!values.empty()) {
        std::memcpy(result.mutable_data(), values.data(), values.size() * sizeof(T));
    }
    return result;
}

// The callers read arrays flat through data() and size(), so a 2 by 3 array would otherwise pass
// as six values. The name goes into the error so that the Python caller can tell which argument
// was wrong.
template <typename T>
void require_one_dimension(const input_array<T> &array, const char *name) {
    if (array.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be one-dimensional");
    }
}

// The quotes as instruments, checked; the four arrays have one element per quote.
std::vector<instrument> instruments_from(const input_array<int> &kinds, const input_array<int> &units,
                                         const input_array<std::int64_t> &counts, const input_array<double> &rates) {
    require_one_dimension(kinds, "kinds");
    require_one_dimension(units, "units");
    require_one_dimension(counts, "counts");
    require_one_dimension(rates, "rates");
    // The loop below indexes all four arrays with one counter, so equal lengths are what keeps its
    // reads in bounds.
    const py::ssize_t count = kinds.size();
    if (units.size() != count || counts.size() != count || rates.size() != count) {
        throw py::value_error("kinds, units, counts and rates must have the same length");
    }
    std::vector<instrument> instruments(static_cast<std::size_t>(count));
    for (py::ssize_t i = 0; i < count; ++i) {
        instrument &quoted = instruments[static_cast<std::size_t>(i)];
        // The casts let any integer through as a kind or a unit, so each quote goes to
        // check_instrument as soon as it is filled, before a builder can see it.
        quoted = {static_cast<instrument_kind>(kinds.data()[i]), static_cast<maturity_unit>(units.data()[i]),
                  counts.data()[i], rates.data()[i]};
        check_instrument(quoted);
    }
    return instruments;
}

// The range is tested on the 64-bit value, before narrowing: 4294967297 would otherwise wrap to 1
// and pass as the first day of year 1.
std::int32_t checked_today(std::int64_t today) {
    if (!ostrel::is_ordinal_in_range(today)) {
        throw py::value_error("today's ordinal " + std::to_string(today) + " is outside the years 1 to 9999");
    }
    return static_cast<std::int32_t>(today);
}

// What Python holds as a Curve. Both members are values rather than references into the thread's
// builder, which the next build on that thread uses again.
struct built_curve {
    zero_curve curve;
    std::vector<pillar> pillars;
};

// Gathers one member of every pillar into an array whose element type is that member's type.
// Arrays taken from the same curve line up by index, since each follows the order of the pillars.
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

// A curve query over an array of ordinals, without the GIL.
template <query Query>
py::array_t<double> run_query(const built_curve &built, const input_array<std::int64_t> &ordinals) {
    require_one_dimension(ordinals, "ordinals");
    py::array_t<double> result(ordinals.size());
    // Both raw pointers are taken while the GIL is still held, so the query itself touches only
    // plain memory. The arrays stay alive because this call holds them.
    const std::int64_t *in = ordinals.data();
    double *out = result.mutable_data();
    const auto count = static_cast<std::size_t>(ordinals.size());
    {
        // The GIL is taken back when this scope ends, also when the query throws, so the exception
        // is translated and the result returned with the lock held.
        py::gil_scoped_release released;
        (built.curve.*Query)(in, count, out);
    }
    return result;
}

// The values must be row-major and number rows * columns, as the copy takes its length from the
// vector and not from the shape. With no dates asked for, the result is a 0 by n matrix and
// nothing is copied.
py::array_t<double> to_matrix(const std::vector<double> &values, std::size_t rows, std::size_t columns) {
    py::array_t<double> result({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
    if (!values.empty()) {
        std::memcpy(result.mutable_data(), values.data(), values.size() * sizeof(double));
    }
    return result;
}

// The position of each field here is the pickled format, and failure_from_state reads the fields
// back by the same positions. A field added, dropped or moved must change in both functions, along
// with the size checked there.
py::tuple failure_state(const build_failure &failed) {
    return py::make_tuple(static_cast<int>(failed.code), failed.instrument, failed.other, failed.end_date,
                          failed.spot, failed.lo, failed.hi, failed.value, failed.message);
}

// Rebuilds a failure from the tuple made by failure_state. The size is checked first, so a tuple
// of another shape is refused before a field is read; a field of the wrong type fails in its cast.
build_failure failure_from_state(const py::tuple &state) {
    if (state.size() != 9) {
        throw std::runtime_error("a BuildFailure state has 9 fields");
    }
    // The code travels as a plain integer, so both processes must agree on the numbering of
    // failure_code.
    build_failure failed{static_cast<failure_code>(state[0].cast<int>())};
    failed.instrument = state[1].cast<std::int32_t>();
    failed.other = state[2].cast<std::int32_t>();
    failed.end_date = state[3].cast<std::int32_t>();
    failed.spot = state[4].cast<std::int32_t>();
    failed.lo = state[5].cast<double>();
    failed.hi = state[6].cast<double>();
    failed.value = state[7].cast<double>();
    failed.message = state[8].cast<std::string>();
    return failed;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The curve engine of ostrel_curves: whole curves and batches of curves built natively.";

    // The enums with their C++ names and values: Python spells settings by the
    // member names, and quote code arrays carry int(member).
    py::enum_<day_count>(m, "DayCount")
        .value("ACT360", day_count::act360)
        .value("ACT365", day_count::act365)
        .value("ACTACT", day_count::actact)
        .value("BB30360", day_count::bb30360)
        .value("US30360", day_count::us30360)
        .value("EB30360", day_count::eb30360);
    py::enum_<ostrel::compounding_code>(m, "Compounding")
        .value("SIMPLE", ostrel::SIMPLE)
        .value("ANNUAL", ostrel::ANNUAL)
        .value("SEMI_ANNUAL", ostrel::SEMI_ANNUAL)
        .value("QUARTERLY", ostrel::QUARTERLY)
        .value("MONTHLY", ostrel::MONTHLY)
        .value("WEEKLY", ostrel::WEEKLY)
        .value("CONTINUOUS", ostrel::CONTINUOUS);
    py::enum_<ostrel::business_day_convention>(m, "BusinessDay")
        .value("UNADJUSTED", ostrel::business_day_convention::unadjusted)
        .value("FOLLOWING", ostrel::business_day_convention::following)
        .value("MODIFIED_FOLLOWING", ostrel::business_day_convention::modified_following)
        .value("PRECEDING", ostrel::business_day_convention::preceding)
        .value("MODIFIED_PRECEDING", ostrel::business_day_convention::modified_preceding);
    py::enum_<ostrel::date_generation>(m, "DateGeneration")
        .value("BACKWARD", ostrel::date_generation::backward)
        .value("FORWARD", ostrel::date_generation::forward);
    py::enum_<curve_interpolation>(m, "Interpolation")
        .value("LINEAR_ZERO", curve_interpolation::linear_zero)
        .value("LOG_LINEAR_DISCOUNT", curve_interpolation::log_linear_discount);
    py::enum_<instrument_kind>(m, "InstrumentKind")
        .value("DEPOSIT", instrument_kind::deposit)
        .value("SWAP", instrument_kind::swap)
        .value("FRA", instrument_kind::fra)
        .value("OIS", instrument_kind::ois);
    py::enum_<maturity_unit>(m, "MaturityUnit")
        .value("DAYS", maturity_unit::days)
        .value("WEEKS", maturity_unit::weeks)
        .value("MONTHS", maturity_unit::months)
        .value("YEARS", maturity_unit::years)
        .value("END_DATE", maturity_unit::end_date)
        .value("OVERNIGHT", maturity_unit::overnight)
        .value("FORWARD_MONTHS", maturity_unit::forward_months);

    // Every default is the struct's own member initialiser.
    const curve_conventions defaults{};
    // pybind11 converts default arguments to Python objects while the constructor is being
    // registered, so the enums used as defaults must already be registered above. Moving this
    // class ahead of them would make the import fail.
    py::class_<curve_conventions>(m, "Conventions")
        .def(py::init([](std::int64_t spot_lag_days, bool spot_lag_business, ostrel::compounding_code compounding,
                         day_count time_basis, day_count deposit_day_count, day_count fixed_day_count,
                         int fixed_leg_months, ostrel::business_day_convention business_day, bool end_of_month,
                         ostrel::date_generation schedule, curve_interpolation interpolation,
                         const input_array<std::int32_t> &holidays, unsigned weekend_mask, double lo, double hi,
                         double xtol) {
                 // The holidays are copied as one flat run below, so only a one-dimensional array
                 // has a clear meaning here.
                 require_one_dimension(holidays, "holidays");
                 curve_conventions conventions;
                 conventions.spot_lag_days = spot_lag_days;
                 conventions.spot_lag_business = spot_lag_business;
                 conventions.compounding = compounding;
                 conventions.time_basis = time_basis;
                 conventions.deposit_day_count = deposit_day_count;
                 conventions.fixed_day_count = fixed_day_count;
                 conventions.fixed_leg_months = fixed_leg_months;
                 conventions.business_day = business_day;
                 conventions.end_of_month = end_of_month;
                 conventions.schedule = schedule;
                 conventions.interpolation = interpolation;
                 // Copied into the object, so later changes to the caller's array do not reach
                 // conventions that have already been checked.
                 conventions.holidays.assign(holidays.data(), holidays.data() + holidays.size());
                 conventions.weekend_mask = weekend_mask;
                 conventions.lo = lo;
                 conventions.hi = hi;
                 conventions.xtol = xtol;
                 // The checks run once on the finished object, before Python gets it. As every
                 // attribute below is read-only, and holidays come out as a copy, Python code
                 // cannot alter the settings after this point.
                 check_conventions(conventions);
                 return conventions;
             }),
             py::kw_only(), py::arg("spot_lag_days") = defaults.spot_lag_days,
             py::arg("spot_lag_business") = defaults.spot_lag_business,
             py::arg("compounding") = defaults.compounding, py::arg("time_basis") = defaults.time_basis,
             py::arg("deposit_day_count") = defaults.deposit_day_count,
             py::arg("fixed_day_count") = defaults.fixed_day_count,
             py::arg("fixed_leg_months") = defaults.fixed_leg_months, py::arg("business_day") = defaults.business_day,
             py::arg("end_of_month") = defaults.end_of_month, py::arg("schedule") = defaults.schedule,
             py::arg("interpolation") = defaults.interpolation, py::arg("holidays") = to_array(defaults.holidays),
             py::arg("weekend_mask") = defaults.weekend_mask, py::arg("lo") = defaults.lo,
             py::arg("hi") = defaults.hi, py::arg("xtol") = defaults.xtol,
             "Everything a curve build depends on besides its quotes and today; the enum fields take members of "
             "DayCount, Compounding, BusinessDay, DateGeneration and Interpolation, and holidays are ascending "
             "day ordinals.")
        .def_readonly("spot_lag_days", &curve_conventions::spot_lag_days)
        .def_readonly("spot_lag_business", &curve_conventions::spot_lag_business)
        // Enum fields by value: a reference would tie the member to this object.
        .def_property_readonly("compounding", [](const curve_conventions &c) { return c.compounding; })
        .def_property_readonly("time_basis", [](const curve_conventions &c) { return c.time_basis; })
        .def_property_readonly("deposit_day_count", [](const curve_conventions &c) { return c.deposit_day_count; })
        .def_property_readonly("fixed_day_count", [](const curve_conventions &c) { return c.fixed_day_count; })
        .def_readonly("fixed_leg_months", &curve_conventions::fixed_leg_months)
        .def_property_readonly("business_day", [](const curve_conventions &c) { return c.business_day; })
        .def_readonly("end_of_month", &curve_conventions::end_of_month)
        .def_property_readonly("schedule", [](const curve_conventions &c) { return c.schedule; })
        .def_property_readonly("interpolation", [](const curve_conventions &c) { return c.interpolation; })
        .def_property_readonly("holidays", [](const curve_conventions &c) { return to_array(c.holidays); })
        .def_readonly("weekend_mask", &curve_conventions::weekend_mask)
        .def_readonly("lo", &curve_conventions::lo)
        .def_readonly("hi", &curve_conventions::hi)
        .def_readonly("xtol", &curve_conventions::xtol);

    // checked_today raises on a today outside the calendar, whereas a spot date that falls past
    // its end is a normal result and comes back as None.
    m.def(
        "spot_date",
        [](std::int64_t today, const curve_conventions &conventions) {
            return spot_date(checked_today(today), conventions);
        },
        py::arg("today"), py::arg("conventions"),
        "The spot date's ordinal under any conventions, calendar-day ones too, or None past the last date.");

    m.def(
        "is_business_day",
        [](std::int64_t ordinal, const input_array<std::int32_t> &holidays, unsigned weekend_mask) {
            require_one_dimension(holidays, "holidays");
            const auto count = static_cast<std::size_t>(holidays.size());
            // The holidays come straight from the caller here, without the check that a
            // Conventions object has been through, so they are checked before the calendar is made
            // from them.
            check_holidays(holidays.data(), count);
            // The mask has one bit for each remainder of ordinal % 7, so 127 has all seven set and
            // anything larger has bits that match no day.
            if (weekend_mask > ostrel::every_weekday) {
                throw py::value_error("weekend_mask must be 0 to 127, not " + std::to_string(weekend_mask));
            }
            // The calendar is given a pointer into the array rather than a copy; the array
            // outlives it, being an argument of this call.
            const ostrel::business_calendar calendar{holidays.data(), count, weekend_mask};
            // The range test must come first: it short-circuits, so an ordinal too large for an
            // int is answered with false and never reaches the cast.
            return ostrel::is_ordinal_in_range(ordinal) && calendar.is_business_day(static_cast<int>(ordinal));
        },
        py::arg("ordinal"), py::arg("holidays"), py::arg("weekend_mask"),
        "Whether the day is a business day of the calendar: not a holiday (ascending day ordinals) and not a "
        "weekend day (bit k of weekend_mask set when ordinal % 7 == k is one); days outside the years 1 to 9999 "
        "are none.");

    py::enum_<failure_code>(m, "FailureCode")
        .value("NO_INSTRUMENTS", failure_code::no_instruments)
        .value("SPOT_OUT_OF_RANGE", failure_code::spot_out_of_range)
        .value("END_OUT_OF_RANGE", failure_code::end_out_of_range)
        .value("DUPLICATE_END", failure_code::duplicate_end)
        .value("END_NOT_AFTER_SPOT", failure_code::end_not_after_spot)
        .value("SPOT_BEYOND_CURVE", failure_code::spot_beyond_curve)
        .value("EMPTY_BRACKET", failure_code::empty_bracket)
        .value("NO_ROOT", failure_code::no_root)
        .value("BAD_DISCOUNT_FACTOR", failure_code::bad_discount_factor);

    // A plain value that the build functions return instead of raising, so callers have to look at
    // the type of what they get. Its code is a FailureCode, registered just above.
    py::class_<build_failure>(m, "BuildFailure")
        .def_readonly("code", &build_failure::code)
        .def_readonly("instrument", &build_failure::instrument)
        .def_readonly("other", &build_failure::other)
        .def_readonly("end_date", &build_failure::end_date)
        .def_readonly("spot", &build_failure::spot)
        .def_readonly("lo", &build_failure::lo)
        .def_readonly("hi", &build_failure::hi)
        .def_readonly("value", &build_failure::value)
        .def_readonly("message", &build_failure::message)
        // Failures of a history travel back from worker processes.
        .def(py::pickle(&failure_state, &failure_from_state));

    // Has no constructor for Python: instances come from build_curve and sensitivities after a
    // successful build. Each array property makes a new copy on every access, so a loop should
    // read it once and keep it.
    py::class_<built_curve>(m, "Curve")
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

    // Bad arguments raise while they are being converted, but a build that cannot be completed
    // returns its BuildFailure as an ordinary result. Both outcomes share one return type, hence
    // the py::object.
    m.def(
        "build_curve",
        [](std::int64_t today, const input_array<int> &kinds, const input_array<int> &units,
           const input_array<std::int64_t> &counts, const input_array<double> &rates,
           const curve_conventions &conventions) -> py::object {
            const std::int32_t day = checked_today(today);
            const std::vector<instrument> instruments = instruments_from(kinds, units, counts, rates);
            // Each thread keeps its builder, so a curve allocates only what it returns.
            thread_local curve_builder builder;
            std::optional<build_failure> failed;
            {
                // The quotes are already copied into C++ structs, so the build reads no NumPy
                // memory while other Python threads run. The failure is declared outside this
                // scope because turning it into a Python object needs the GIL back.
                py::gil_scoped_release released;
                failed = builder.build(day, instruments.data(), instruments.size(), conventions);
            }
            if (failed) {
                return py::cast(std::move(*failed));
            }
            // Reached only after a successful build. The curve and pillars are stored by value in
            // the result, so the builder is free for this thread's next call.
            return py::cast(built_curve{builder.curve(), builder.pillars()});
        },
        py::arg("today"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("conventions"), "The curve of the quotes, or the BuildFailure that stopped it.");

    // Builds the curve as build_curve does, but with a log of the pillars' objectives, then
    // differentiates at the roots that were found. The curve is returned with its matrices so that
    // the caller need not build it again.
    m.def(
        "sensitivities",
        [](std::int64_t today, const input_array<int> &kinds, const input_array<int> &units,
           const input_array<std::int64_t> &counts, const input_array<double> &rates,
           const curve_conventions &conventions, const input_array<std::int64_t> &ordinals) -> py::object {
            const std::int32_t day = checked_today(today);
            const std::vector<instrument> instruments = instruments_from(kinds, units, counts, rates);
            require_one_dimension(ordinals, "ordinals");
            const auto dates = static_cast<std::size_t>(ordinals.size());
            // One builder and one log per thread, apart from the builder in build_curve. With the
            // GIL released, several threads can be in here at once, and a shared static would be
            // overwritten in the middle of a build.
            thread_local curve_builder builder;
            thread_local objective_log log;
            std::optional<build_failure> failed;
            quote_sensitivities found;
            {
                py::gil_scoped_release released;
                // The ordinals are checked ahead of the build, so a bad date does not cost a whole
                // bootstrap first.
                check_ordinals(ordinals.data(), dates);
                failed = builder.build(day, instruments.data(), instruments.size(), conventions, &log);
                // The log describes a usable curve only when the build succeeded. The curve,
                // pillars and log must all come from that same build, so nothing may use the
                // builder or the log between these two calls.
                if (!failed) {
                    found = sensitivities(builder.curve(), builder.pillars(), log, ordinals.data(), dates);
                }
            }
            if (failed) {
                return py::cast(std::move(*failed));
            }
            // No underlying curves are passed, so there are no prefix columns and n counts this
            // curve's own quotes. With 10 quotes and 3 dates the matrices are 10 by 10, 3 by 10
            // and 3 by 10.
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

    // The quotes of all dates arrive in one run, and date k owns those from quote_offsets[k] up to
    // but not including quote_offsets[k + 1]. Two dates with 3 and 2 quotes have the offsets 0, 3,
    // 5.
    m.def(
        "build_history",
        [](const input_array<std::int64_t> &todays, const input_array<int> &kinds, const input_array<int> &units,
           const input_array<std::int64_t> &counts, const input_array<double> &rates,
           const input_array<std::int64_t> &quote_offsets, const curve_conventions &conventions) {
            require_one_dimension(todays, "todays");
            require_one_dimension(quote_offsets, "quote_offsets");
            const std::vector<instrument> instruments = instruments_from(kinds, units, counts, rates);
            const auto dates = static_cast<std::size_t>(todays.size());
            // The extra element closes the last date's range. It also means that offsets[0] exists
            // even when there are no dates, in which case the only valid offsets are a single 0
            // with no quotes.
            if (static_cast<std::size_t>(quote_offsets.size()) != dates + 1) {
                throw py::value_error("quote_offsets must have one more element than todays");
            }
            std::vector<std::int32_t> days(dates);
            for (std::size_t k = 0; k < dates; ++k) {
                // Every date is checked before any curve is built, so one bad today raises for the
                // whole call. A build that fails is instead listed for its own date.
                days[k] = checked_today(todays.data()[k]);
            }
            const std::int64_t *offsets = quote_offsets.data();
            // Fixed ends and no decrease in between keep each date's range inside the quotes.
            // Offsets 0, 4, 3, 5 fail at k = 1, as 4 > 3; two equal neighbours pass and give that
            // date no quotes.
            bool offsets_valid = offsets[0] == 0 && offsets[dates] == static_cast<std::int64_t>(instruments.size());
            for (std::size_t k = 0; k < dates; ++k) {
                offsets_valid = offsets_valid && offsets[k] <= offsets[k + 1];
            }
            if (!offsets_valid) {
                throw py::value_error("quote_offsets must run from 0 to the number of quotes without decreasing");
            }
            // Declared outside the unlocked scope, since the results are gathered in C++ memory
            // first and become Python objects only once the GIL is held again.
            curve_history history;
            {
                py::gil_scoped_release released;
                history = build_history(days.data(), dates, instruments.data(), offsets, conventions);
            }
            py::list failures;
            // Bound by reference so that each failure, with its message, is moved out rather than
            // copied; the history is local and its failures are not read again.
            for (auto &[date_index, failed] : history.failures) {
                failures.append(py::make_tuple(date_index, py::cast(std::move(failed))));
            }
            // The arrays are flat over all dates, and the returned offsets are those of the
            // history, not the quote_offsets passed in.
            return py::make_tuple(to_array(history.offsets), to_array(history.pillar_dates),
                                  to_array(history.pillar_instruments), to_array(history.zero_rates),
                                  to_array(history.discount_factors), failures);
        },
        py::arg("todays"), py::arg("kinds"), py::arg("units"), py::arg("counts"), py::arg("rates"),
        py::arg("quote_offsets"), py::arg("conventions"),
        "The curve of every date from its own quotes: (offsets, pillar dates, pillar instruments, zero rates, "
        "discount factors, [(date index, BuildFailure)]).");

    // These three are bound as plain functions, so they run with the GIL held. They give Python
    // the engine's own search limits, which spares it a second copy of the formulas.
    m.def("search_floor", &ostrel::search_floor, py::arg("compounding"), py::arg("t_max"), py::arg("lo"),
          "The lowest zero rate searched for an objective whose longest time from today is t_max years.");
    m.def("blended_floor", &ostrel::blended_floor, py::arg("compounding"), py::arg("t"), py::arg("weight"),
          py::arg("r_fixed"),
          "The lowest zero rate searched that keeps the accrual over t years of the rate blended with r_fixed "
          "at weight positive.");
    m.def("search_ceiling", &ostrel::search_ceiling, py::arg("compounding"), py::arg("t_max"), py::arg("hi"),
          "The highest zero rate searched for an objective whose longest time from today is t_max years.");
}
