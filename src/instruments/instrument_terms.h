// An instrument written as terms of discount factors at dates: the one place
// that knows the instrument kinds. From a quote, the conventions and the
// calendar it writes the instrument's pillar and its value as
//
//   (sum over the quoted leg of c * (DF(start) / DF(end) - 1) * DF(pay),
//    or the other leg's sum minus it) / (sum of fraction * DF(pay), or 1)
//
// in days (bootstrap/terms_objective.h gives the same form on points): a
// deposit's or FRA's simple rate, a future's compounded or day-averaged
// overnight rate, a swap's or OIS's par rate (its floating leg telescoped, or
// period by period when it pays late), a term index's swap or basis swap with
// coupons read on the forecast curve and payments discounted on another. The
// builders turn the days into their own unknowns; a new kind is written here.
#pragma once

#include "scheduling/curve_conventions.h"
#include "instruments/instrument.h"
#include "instruments/market_dates.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ostrel::curves {

// Which curve a date is read on: the one being built, or one of the
// underlying curves a forecast curve is built on.
enum class curve_source : int { built = 0, discount = 1, basis = 2 };

// No payment: a term whose amount is not discounted (a future's rate).
constexpr std::int32_t no_day = std::numeric_limits<std::int32_t>::min();

// coefficient * (DF(start) / DF(end) - 1) * DF(pay), DF(pay) 1 for no_day.
struct term_days {
    std::int32_t start;
    std::int32_t end;
    std::int32_t pay;
    double coefficient;
    curve_source rates;     // the curve the start and end are read on
    curve_source payments;  // the curve that discounts the payment
};

// fraction * DF(pay), for the accrual period start to end.
struct annuity_days {
    std::int32_t start;
    std::int32_t end;
    std::int32_t pay;
    double fraction;
    // The quoted-leg term whose payment this is (both legs on one period, paid
    // together), or -1 for a payment of its own.
    std::int32_t paid_with;
    curve_source payments;
};

// The dedicated objectives that the terms also fit, kept for the plain markets
// (bootstrap/cash_deposit.h, swap.h and their log-linear twins), which give
// their quotes to the same bits as ostrel's own bootstrap routines.
enum class terms_form : int {
    general,  // only the terms objective
    deposit,  // one term, a simple rate at deposit_fraction, no payment, no annuity
    swap,     // one telescoped term paid at its end, an annuity of the fixed leg paid at its periods' ends
};

struct instrument_terms {
    terms_form form = terms_form::general;
    double deposit_fraction = 0.0;  // deposit form: the year fraction of its rate
    std::vector<term_days> terms;   // the quoted leg's, then the other leg's
    std::size_t quoted_count = 0;
    std::vector<annuity_days> annuity;
    bool written = false;  // by a builder that keeps them from one solve to the next

    void clear() {
        form = terms_form::general;
        deposit_fraction = 0.0;
        terms.clear();
        quoted_count = 0;
        annuity.clear();
        written = false;
    }
};

// What the terms are written against besides the instrument.
struct terms_market {
    const curve_conventions &conventions;
    const business_calendar &calendar;  // noting what its queries meet
    bool forecasting;                   // the curve is a term index's, on a discount curve
    bool has_basis;                     // and the other index's curve is given, for basis swaps
    int basis_leg_months;
};

// Why terms could not be written. The caller reads its calendar's notes
// first: a query that stepped onto a day outside the holidays is that failure
// (except for started, which is reported before).
struct terms_failure {
    enum class reason : int {
        no_date,      // a date could not be found
        no_payment,   // the payment after `day` (a period's end) falls past the last date
        started,      // a future's first fixing, `day`, is before today
        overnight_on_forecast_curve,  // an OIS or future quotes the overnight rate, not a term index's
        basis_without_curves,         // a basis swap needs a discount curve and the other index's curve
    };
    reason why;
    std::int32_t day = 0;
};

// Whether the kind can be quoted on this curve, before any date is found.
std::optional<terms_failure> check_curve(const instrument &quoted, const terms_market &market);

// The instrument's pillar, the date its quote fixes on the curve: its accrual
// end, or the payment date of a swap that pays late; a future fixing before
// today fails.
std::optional<terms_failure> write_pillar(const instrument &quoted, const accrual_dates &dates, std::int32_t today,
                                          const terms_market &market, std::int32_t &pillar);

// The instrument's terms into `out` (cleared first), from its accrual dates
// and its pillar; `scratch` holds the schedules' dates between calls.
struct terms_scratch {
    std::vector<int> unadjusted;
    std::vector<int> dates;
    std::vector<future_fixing> fixings;
};
std::optional<terms_failure> write_terms(const instrument &quoted, const accrual_dates &dates, std::int32_t pillar,
                                         const terms_market &market, terms_scratch &scratch, instrument_terms &out);

}  // namespace ostrel::curves
