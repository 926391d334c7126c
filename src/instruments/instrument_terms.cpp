#include "instruments/instrument_terms.h"

#include "conventions/calendar_date.h"
#include "scheduling/day_count.h"
#include "scheduling/schedule.h"

namespace ostrel::curves {

namespace {

terms_failure failing(terms_failure::reason why, std::int32_t day = 0) { return {why, day}; }

// Whether a date query stepped onto a day whose holidays the conventions do not carry.
bool stepped_off(const terms_market &market) {
    return market.calendar.notes != nullptr && market.calendar.notes->unknown_day != 0;
}

double fraction_of(day_count basis, std::int32_t start, std::int32_t end) {
    return year_fraction(basis, date_of_ordinal(start), date_of_ordinal(end));
}

// A swap's legs pay late on a discount curve of their own; a forecast
// curve's swaps pay at their coupons' ends, the lag moving only the payments.
bool lagged(const instrument &quoted, const terms_market &market) {
    return !market.forecasting && pays_late(quoted.kind, market.conventions);
}

// A simple rate over the period, in the deposit day count.
void write_deposit(const accrual_dates &dates, const terms_market &market, instrument_terms &out) {
    out.form = terms_form::deposit;
    out.deposit_fraction = fraction_of(market.conventions.deposit_day_count, dates.start, dates.end);
    out.terms.push_back({dates.start, dates.end, no_day, 1.0 / out.deposit_fraction, curve_source::built,
                         curve_source::built});
}

// A three-month contract compounds the overnight rate over its period, which
// telescopes to one term; a one-month contract averages it by calendar day:
// each business day's rate counts for its fixing's days of the month
// (future_fixings), the days before the month's first business day taking
// the rate of the business day before them.
std::optional<terms_failure> write_future(const instrument &quoted, const accrual_dates &dates, std::int32_t pillar,
                                          const terms_market &market, terms_scratch &scratch,
                                          instrument_terms &out) {
    const day_count overnight = market.conventions.deposit_day_count;
    const std::int32_t start = dates.start;
    std::vector<future_fixing> &fixings = scratch.fixings;
    if (!future_fixings(quoted.unit, start, pillar, market.calendar, fixings) || stepped_off(market)) {
        return failing(terms_failure::reason::no_date);
    }
    const bool compounded = quoted.unit == maturity_unit::imm_quarter;
    const double month_days = static_cast<double>(pillar - start);
    for (const future_fixing &fixing : fixings) {
        const double fraction = fraction_of(overnight, fixing.day, fixing.next);
        const double coefficient =
            compounded ? 1.0 / fraction : static_cast<double>(fixing.counted) / (fraction * month_days);
        out.terms.push_back({fixing.day, fixing.next, no_day, coefficient, curve_source::built, curve_source::built});
    }
    return std::nullopt;
}

// A swap's or OIS's fixed leg; its floating leg telescopes to DF(start) -
// DF(end), or, paid the lag after each period's end, is one compounded term
// per period paid with that period's fixed amount.
std::optional<terms_failure> write_swap(const instrument &quoted, const accrual_dates &dates,
                                        const terms_market &market, terms_scratch &scratch, instrument_terms &out) {
    std::vector<int> &payments = scratch.dates;
    if (!fixed_leg_dates(quoted.kind, dates.start, dates.end, dates.unadjusted_end, market.conventions,
                         market.calendar, scratch.unadjusted, payments)
        || stepped_off(market)) {
        return failing(terms_failure::reason::no_date);
    }
    const bool late = lagged(quoted, market);
    if (!late) {
        out.form = terms_form::swap;
        out.terms.push_back({payments.front(), payments.back(), payments.back(), 1.0, curve_source::built,
                             curve_source::built});
    }
    for (std::size_t i = 1; i < payments.size(); ++i) {
        std::int32_t paid = payments[i];
        if (late) {
            const std::optional<std::int32_t> lagged_pay = payment_date(payments[i], market.conventions,
                                                                        market.calendar);
            if (!lagged_pay || stepped_off(market)) {
                return failing(terms_failure::reason::no_payment, payments[i]);
            }
            paid = *lagged_pay;
            out.terms.push_back({payments[i - 1], payments[i], paid, 1.0, curve_source::built, curve_source::built});
        }
        out.annuity.push_back({payments[i - 1], payments[i], paid,
                               fraction_of(market.conventions.fixed_day_count, payments[i - 1], payments[i]),
                               late ? static_cast<std::int32_t>(i - 1) : -1, curve_source::built});
    }
    return std::nullopt;
}

// A leg of `months` from the start to the end into scratch.dates.
bool leg_dates(const accrual_dates &dates, int months, const terms_market &market, terms_scratch &scratch) {
    const curve_conventions &conventions = market.conventions;
    const schedule_rule rule{months, conventions.business_day, conventions.end_of_month, conventions.schedule};
    return make_schedule(dates.start, dates.unadjusted_end, rule, market.calendar, scratch.unadjusted, scratch.dates)
           && !stepped_off(market);
}

// The index's coupons on its own schedule, of the index's tenor, read on the
// curve being built; against a swap's fixed leg, or for a basis swap against
// the other index's coupons on theirs, read on its curve. Every payment is
// discounted on the discount curve, the payment lag after its period's end.
std::optional<terms_failure> write_forecast_swap(const instrument &quoted, const accrual_dates &dates,
                                                 const terms_market &market, terms_scratch &scratch,
                                                 instrument_terms &out) {
    const curve_conventions &conventions = market.conventions;
    const bool basis = quoted.kind == instrument_kind::basis;
    const auto payment = [&](std::int32_t period_end) -> std::optional<std::int32_t> {
        const std::optional<std::int32_t> paid = conventions.payment_lag == 0
                                                     ? std::optional<std::int32_t>(period_end)
                                                     : payment_date(period_end, conventions, market.calendar);
        if (!paid || stepped_off(market)) {
            return std::nullopt;
        }
        return paid;
    };
    // A leg's coupons, each paid on the discount curve; with an annuity of
    // `fractions`, each coupon's fraction paid with it.
    const auto coupons = [&](curve_source rates, const day_count *fractions) -> std::optional<terms_failure> {
        const std::vector<int> &leg = scratch.dates;
        for (std::size_t i = 1; i < leg.size(); ++i) {
            const std::optional<std::int32_t> paid = payment(leg[i]);
            if (!paid) {
                return failing(terms_failure::reason::no_payment, leg[i]);
            }
            if (fractions != nullptr) {
                out.annuity.push_back({leg[i - 1], leg[i], *paid, fraction_of(*fractions, leg[i - 1], leg[i]),
                                       static_cast<std::int32_t>(out.terms.size()), curve_source::discount});
            }
            out.terms.push_back({leg[i - 1], leg[i], *paid, 1.0, rates, curve_source::discount});
        }
        return std::nullopt;
    };
    if (!leg_dates(dates, conventions.float_leg_months, market, scratch)) {
        return failing(terms_failure::reason::no_date);
    }
    if (auto failed = coupons(curve_source::built, basis ? &conventions.float_day_count : nullptr)) {
        return failed;
    }
    out.quoted_count = out.terms.size();
    if (basis) {
        if (!leg_dates(dates, market.basis_leg_months, market, scratch)) {
            return failing(terms_failure::reason::no_date);
        }
        return coupons(curve_source::basis, nullptr);
    }
    std::vector<int> &payments = scratch.dates;
    if (!fixed_leg_dates(quoted.kind, dates.start, dates.end, dates.unadjusted_end, conventions, market.calendar,
                         scratch.unadjusted, payments)
        || stepped_off(market)) {
        return failing(terms_failure::reason::no_date);
    }
    for (std::size_t i = 1; i < payments.size(); ++i) {
        const std::optional<std::int32_t> paid = payment(payments[i]);
        if (!paid) {
            return failing(terms_failure::reason::no_payment, payments[i]);
        }
        out.annuity.push_back({payments[i - 1], payments[i], *paid,
                               fraction_of(conventions.fixed_day_count, payments[i - 1], payments[i]), -1,
                               curve_source::discount});
    }
    return std::nullopt;
}

}  // namespace

std::optional<terms_failure> check_curve(const instrument &quoted, const terms_market &market) {
    const instrument_kind kind = quoted.kind;
    // The overnight rate's quotes belong on the discount curve, not on a term index's.
    if (market.forecasting && (kind == instrument_kind::ois || kind == instrument_kind::future)) {
        return failing(terms_failure::reason::overnight_on_forecast_curve);
    }
    if (kind == instrument_kind::basis && (!market.forecasting || !market.has_basis)) {
        return failing(terms_failure::reason::basis_without_curves);
    }
    return std::nullopt;
}

std::optional<terms_failure> write_pillar(const instrument &quoted, const accrual_dates &dates, std::int32_t today,
                                          const terms_market &market, std::int32_t &pillar) {
    pillar = dates.end;
    if (lagged(quoted, market)) {
        const std::optional<std::int32_t> paid = payment_date(dates.end, market.conventions, market.calendar);
        if (!paid || stepped_off(market)) {
            return failing(terms_failure::reason::no_payment, dates.end);
        }
        pillar = *paid;
    }
    if (quoted.kind == instrument_kind::future) {
        // A rate fixed before today is history, which the curve does not hold.
        const std::optional<std::int32_t> first =
            dates.start < today ? dates.start : first_fixing(quoted.unit, dates.start, market.calendar);
        if (first && *first < today) {
            return failing(terms_failure::reason::started, *first);
        }
        if (!first || stepped_off(market)) {
            return failing(terms_failure::reason::no_date);
        }
    }
    return std::nullopt;
}

std::optional<terms_failure> write_terms(const instrument &quoted, const accrual_dates &dates, std::int32_t pillar,
                                         const terms_market &market, terms_scratch &scratch, instrument_terms &out) {
    out.clear();
    std::optional<terms_failure> failed;
    switch (quoted.kind) {
        case instrument_kind::deposit:
        case instrument_kind::fra:
            write_deposit(dates, market, out);
            break;
        case instrument_kind::future:
            failed = write_future(quoted, dates, pillar, market, scratch, out);
            break;
        case instrument_kind::swap:
        case instrument_kind::ois:
        case instrument_kind::basis:
            failed = market.forecasting ? write_forecast_swap(quoted, dates, market, scratch, out)
                                        : write_swap(quoted, dates, market, scratch, out);
            break;
    }
    if (out.quoted_count == 0) {
        out.quoted_count = out.terms.size();
    }
    return failed;
}

}  // namespace ostrel::curves
