// The instrument terms writer: each kind's pillar and terms in days, the
// forms that pick the dedicated objectives, and the failures it reports.
#include "conventions/calendar_date.h"
#include "scheduling/day_count.h"
#include "instruments/instrument_terms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace ostrel;
using namespace ostrel::curves;

namespace {

// Weekends and Good Friday, Easter Monday and 1 May 2024 off, modified following.
curve_conventions euro_like(int payment_lag = 0) {
    curve_conventions c;
    c.holidays = {date_ordinal(2024, 3, 29), date_ordinal(2024, 4, 1), date_ordinal(2024, 5, 1)};
    c.weekend_mask = saturday_sunday;
    c.business_day = business_day_convention::modified_following;
    c.spot_lag_business = true;
    c.payment_lag = payment_lag;
    return c;
}

struct written {
    accrual_dates dates{};
    std::int32_t pillar = 0;
    instrument_terms terms;
    std::optional<terms_failure> failed;
};

const std::int32_t today = date_ordinal(2024, 1, 2);

written write(const instrument &quoted, const curve_conventions &conventions, bool forecasting = false,
              bool has_basis = false) {
    calendar_notes notes;
    const business_calendar calendar = conventions.calendar(&notes);
    const terms_market market{conventions, calendar, forecasting, has_basis, 3};
    written out;
    out.failed = check_curve(quoted, market);
    if (out.failed) {
        return out;
    }
    const std::int32_t spot = *spot_date(today, conventions);
    out.dates = *instrument_dates(quoted, today, spot, conventions);
    out.failed = write_pillar(quoted, out.dates, today, market, out.pillar);
    if (!out.failed) {
        terms_scratch scratch;
        out.failed = write_terms(quoted, out.dates, out.pillar, market, scratch, out.terms);
    }
    return out;
}

}  // namespace

TEST(InstrumentTerms, ADepositIsOneSimpleRateTermInTheDepositForm) {
    const written deposit = write({instrument_kind::deposit, maturity_unit::months, 3, 0.04}, euro_like());
    ASSERT_FALSE(deposit.failed);
    EXPECT_EQ(deposit.terms.form, terms_form::deposit);
    ASSERT_EQ(deposit.terms.terms.size(), 1u);
    const term_days &term = deposit.terms.terms.front();
    EXPECT_EQ(term.start, deposit.dates.start);
    EXPECT_EQ(term.end, deposit.pillar);
    EXPECT_EQ(term.pay, no_day);
    EXPECT_EQ(term.coefficient, 1.0 / deposit.terms.deposit_fraction);
    EXPECT_TRUE(deposit.terms.annuity.empty());
}

// Each business day's rate counts until the next or the month's end, the days
// before the first business day at the rate of the one before: the weights
// times each day's fraction cover the month once.
TEST(InstrumentTerms, AOneMonthFutureAveragesEachDayOfTheMonthOnce) {
    const curve_conventions conventions = euro_like();
    const written future = write({instrument_kind::future, maturity_unit::calendar_month, 2024 * 12 + 2, 0.05},
                                 conventions);  // March 2024: the 29th is Good Friday, April 1 Easter Monday
    ASSERT_FALSE(future.failed);
    EXPECT_EQ(future.terms.form, terms_form::general);
    EXPECT_EQ(future.pillar, date_ordinal(2024, 4, 1));
    const auto &terms = future.terms.terms;
    ASSERT_EQ(terms.size(), 20u);  // March 2024's business days, Good Friday off
    EXPECT_EQ(terms.front().start, date_ordinal(2024, 3, 1));
    EXPECT_EQ(terms.back().end, date_ordinal(2024, 4, 2));  // the last rate runs past the month
    double covered = 0.0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        EXPECT_EQ(terms[k].pay, no_day);
        if (k > 0) {
            EXPECT_EQ(terms[k].start, terms[k - 1].end);
        }
        covered += terms[k].coefficient * year_fraction(conventions.deposit_day_count, date_of_ordinal(terms[k].start),
                                                        date_of_ordinal(terms[k].end));
    }
    EXPECT_NEAR(covered, 1.0, 1e-15);
    EXPECT_TRUE(future.terms.annuity.empty());
}

TEST(InstrumentTerms, AThreeMonthFutureCompoundsOverItsPeriodInOneTerm) {
    const written future = write({instrument_kind::future, maturity_unit::imm_quarter, 2024 * 12 + 5, 0.05},
                                 euro_like());
    ASSERT_FALSE(future.failed);
    ASSERT_EQ(future.terms.terms.size(), 1u);
    EXPECT_EQ(future.terms.terms.front().start, date_ordinal(2024, 6, 19));
    EXPECT_EQ(future.terms.terms.front().end, date_ordinal(2024, 9, 18));
}

// Paid on time the floating leg telescopes (the swap form); paid late each
// period is a term of its own, paid with its fixed amount, and the pillar is
// the last payment.
TEST(InstrumentTerms, AnOisTelescopesOrPaysEachPeriodLate) {
    const instrument ois{instrument_kind::ois, maturity_unit::years, 3, 0.04};
    const written on_time = write(ois, euro_like());
    ASSERT_FALSE(on_time.failed);
    EXPECT_EQ(on_time.terms.form, terms_form::swap);
    ASSERT_EQ(on_time.terms.terms.size(), 1u);
    ASSERT_EQ(on_time.terms.annuity.size(), 3u);
    EXPECT_EQ(on_time.terms.terms.front().pay, on_time.terms.terms.front().end);
    for (const annuity_days &paid : on_time.terms.annuity) {
        EXPECT_EQ(paid.pay, paid.end);
        EXPECT_EQ(paid.paid_with, -1);
    }
    const written late = write(ois, euro_like(2));
    ASSERT_FALSE(late.failed);
    EXPECT_EQ(late.terms.form, terms_form::general);
    ASSERT_EQ(late.terms.terms.size(), 3u);
    ASSERT_EQ(late.terms.annuity.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const term_days &term = late.terms.terms[k];
        EXPECT_EQ(term.coefficient, 1.0);
        EXPECT_GT(term.pay, term.end);
        EXPECT_EQ(late.terms.annuity[k].paid_with, static_cast<std::int32_t>(k));
        EXPECT_EQ(late.terms.annuity[k].pay, term.pay);
        EXPECT_EQ(late.terms.annuity[k].start, term.start);
    }
    EXPECT_EQ(late.pillar, late.terms.terms.back().pay);
    EXPECT_EQ(late.terms.terms.back().end, late.dates.end);
}

// On a forecast curve the coupons read the curve being built and every
// payment is the discount curve's; a basis swap's other leg reads the other
// index's curve, and its annuity is its own leg's, paid with its coupons.
TEST(InstrumentTerms, ForecastSwapsReadTheirCouponsAndPaymentsOnTheirCurves) {
    const curve_conventions conventions = euro_like(1);
    const written swap = write({instrument_kind::swap, maturity_unit::years, 2, 0.03}, conventions, true);
    ASSERT_FALSE(swap.failed);
    EXPECT_EQ(swap.terms.form, terms_form::general);
    EXPECT_EQ(swap.terms.quoted_count, 4u);  // semi-annual coupons
    EXPECT_EQ(swap.pillar, swap.dates.end);  // the lag moves the payments alone
    for (const term_days &coupon : swap.terms.terms) {
        EXPECT_EQ(coupon.rates, curve_source::built);
        EXPECT_EQ(coupon.payments, curve_source::discount);
        EXPECT_GT(coupon.pay, coupon.end);
    }
    ASSERT_EQ(swap.terms.annuity.size(), 2u);  // the annual fixed leg
    for (const annuity_days &paid : swap.terms.annuity) {
        EXPECT_EQ(paid.paid_with, -1);
        EXPECT_EQ(paid.payments, curve_source::discount);
    }
    const written basis = write({instrument_kind::basis, maturity_unit::years, 1, 0.001}, conventions, true, true);
    ASSERT_FALSE(basis.failed);
    EXPECT_EQ(basis.terms.quoted_count, 2u);
    ASSERT_EQ(basis.terms.terms.size(), 6u);  // and four quarterly coupons of the other index
    for (std::size_t k = 2; k < 6; ++k) {
        EXPECT_EQ(basis.terms.terms[k].rates, curve_source::basis);
        EXPECT_EQ(basis.terms.terms[k].payments, curve_source::discount);
    }
    ASSERT_EQ(basis.terms.annuity.size(), 2u);
    EXPECT_EQ(basis.terms.annuity[1].paid_with, 1);
    EXPECT_EQ(basis.terms.annuity[1].pay, basis.terms.terms[1].pay);
}

TEST(InstrumentTerms, KindsOnTheWrongCurveAndFuturesAlreadyFixingAreRefused) {
    const curve_conventions conventions = euro_like();
    const written ois = write({instrument_kind::ois, maturity_unit::years, 1, 0.03}, conventions, true, true);
    ASSERT_TRUE(ois.failed);
    EXPECT_EQ(ois.failed->why, terms_failure::reason::overnight_on_forecast_curve);
    for (const bool forecasting : {false, true}) {
        const written basis = write({instrument_kind::basis, maturity_unit::years, 1, 0.0}, conventions, forecasting);
        ASSERT_TRUE(basis.failed);
        EXPECT_EQ(basis.failed->why, terms_failure::reason::basis_without_curves);
    }
    // January 2024's month began before today, on the business day before it.
    const written started = write({instrument_kind::future, maturity_unit::calendar_month, 2024 * 12, 0.05},
                                  conventions);
    ASSERT_TRUE(started.failed);
    EXPECT_EQ(started.failed->why, terms_failure::reason::started);
    EXPECT_EQ(started.failed->day, date_ordinal(2024, 1, 1));
}

TEST(InstrumentTerms, APaymentPastTheLastDateNamesItsPeriodsEnd) {
    curve_conventions conventions = euro_like(2);
    conventions.weekend_mask = no_weekend;
    conventions.holidays.clear();
    calendar_notes notes;
    const business_calendar calendar = conventions.calendar(&notes);
    const terms_market market{conventions, calendar, false, false, 3};
    const instrument ois{instrument_kind::ois, maturity_unit::end_date, max_ordinal, 0.04};
    const accrual_dates dates{today, max_ordinal, max_ordinal};
    std::int32_t pillar = 0;
    const std::optional<terms_failure> failed = write_pillar(ois, dates, today, market, pillar);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->why, terms_failure::reason::no_payment);
    EXPECT_EQ(failed->day, max_ordinal);
}
