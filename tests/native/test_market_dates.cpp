// Date ordinals and the engine's instrument dates: spot, tenors, ON/TN and
// FRAs under a calendar, futures' reference periods, starts after spot, and
// dates that would fall outside the years 1 to 9999.
#include "conventions/calendar_date.h"
#include "instruments/market_dates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

using namespace ostrel;
using namespace ostrel::curves;

namespace {

std::optional<std::int32_t> end_of(const instrument &quoted, std::int32_t spot, const curve_conventions &c = {}) {
    const std::optional<accrual_dates> dates = instrument_dates(quoted, spot, spot, c);
    return dates ? std::optional<std::int32_t>(dates->end) : std::nullopt;
}

// Weekends and Good Friday, Easter Monday and 1 May 2024 off, modified following
// with the end-of-month rule, spot two business days out.
curve_conventions euro_like() {
    curve_conventions c;
    c.holidays = {date_ordinal(2024, 3, 29), date_ordinal(2024, 4, 1), date_ordinal(2024, 5, 1)};
    c.weekend_mask = saturday_sunday;
    c.business_day = business_day_convention::modified_following;
    c.end_of_month = end_of_month_rule::always;
    c.spot_lag_business = true;
    return c;
}

}  // namespace

TEST(DateOrdinals, EveryOrdinalRoundTripsThroughItsDate) {
    for (std::int32_t ordinal = min_ordinal; ordinal <= max_ordinal; ++ordinal) {
        ASSERT_EQ(date_ordinal(date_of_ordinal(ordinal)), ordinal);
    }
}

TEST(InstrumentDates, DatesOutsideTheYearsOneTo9999AreNone) {
    const std::int32_t spot = date_ordinal(2024, 1, 4);
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    for (maturity_unit unit : {maturity_unit::days, maturity_unit::weeks, maturity_unit::months, maturity_unit::years}) {
        EXPECT_EQ(end_of({instrument_kind::swap, unit, huge, 0.0}, spot), std::nullopt);
        EXPECT_EQ(end_of({instrument_kind::swap, unit, 8000 * 366, 0.0}, spot), std::nullopt);
    }
    EXPECT_EQ(end_of({instrument_kind::swap, maturity_unit::years, 7975, 0.0}, spot), date_ordinal(9999, 1, 4));
    EXPECT_EQ(end_of({instrument_kind::deposit, maturity_unit::end_date, max_ordinal + 1, 0.0}, spot), std::nullopt);
    EXPECT_EQ(end_of({instrument_kind::deposit, maturity_unit::end_date, 0, 0.0}, spot), std::nullopt);
    EXPECT_EQ(end_of({instrument_kind::deposit, maturity_unit::overnight, 2, 0.0}, spot), std::nullopt);
    curve_conventions late;
    late.spot_lag_days = 3;
    EXPECT_EQ(spot_date(max_ordinal - 2, late), std::nullopt);
}

TEST(InstrumentDates, SpotCountsBusinessDaysFromTodayAndNeverPrecedesIt) {
    curve_conventions c = euro_like();
    // Thursday before Easter: Friday and Monday are holidays.
    EXPECT_EQ(spot_date(date_ordinal(2024, 3, 28), c), date_ordinal(2024, 4, 3));
    // From Good Friday itself the count starts at once: Tuesday is the first
    // business day after it, Wednesday the second.
    EXPECT_EQ(spot_date(date_ordinal(2024, 3, 29), c), date_ordinal(2024, 4, 3));
    c.spot_lag_days = 0;  // today rolled forward
    EXPECT_EQ(spot_date(date_ordinal(2024, 3, 30), c), date_ordinal(2024, 4, 2));
    c.spot_lag_days = 2;
    curve_conventions calendar_days = c;
    calendar_days.spot_lag_business = false;
    // Two days on is Good Friday: rolled following whatever the instruments'
    // rule, never back to Thursday under modified following.
    EXPECT_EQ(spot_date(date_ordinal(2024, 3, 27), calendar_days), date_ordinal(2024, 4, 2));
    calendar_days.business_day = business_day_convention::preceding;
    EXPECT_EQ(spot_date(date_ordinal(2024, 3, 27), calendar_days), date_ordinal(2024, 4, 2));
}

TEST(InstrumentDates, ADayOutsideTheHolidayYearsIsNotedAndGivesNoDate) {
    curve_conventions c = euro_like();
    c.first_holiday_year = c.last_holiday_year = 2024;
    c.spot_lag_days = 10;
    calendar_notes notes;
    EXPECT_EQ(spot_date(date_ordinal(2024, 12, 20), c, &notes), std::nullopt);
    EXPECT_EQ(notes.unknown_day, date_ordinal(2025, 1, 1));
    calendar_notes inside;
    EXPECT_EQ(spot_date(date_ordinal(2024, 12, 2), c, &inside), date_ordinal(2024, 12, 16));
    EXPECT_EQ(inside.unknown_day, 0);
}

TEST(InstrumentDates, TenorsOvernightAndFrasUnderTheCalendar) {
    const curve_conventions c = euro_like();
    const std::int32_t today = date_ordinal(2024, 3, 27);
    const std::int32_t spot = *spot_date(today, c);  // Tuesday 2 April
    ASSERT_EQ(spot, date_ordinal(2024, 4, 2));
    const auto dates = [&](maturity_unit unit, std::int64_t count) {
        return instrument_dates({instrument_kind::deposit, unit, count, 0.0}, today, spot, c);
    };
    // ON from today to Thursday, TN from Thursday over the holidays to Tuesday.
    EXPECT_EQ(dates(maturity_unit::overnight, 0)->start, today);
    EXPECT_EQ(dates(maturity_unit::overnight, 0)->end, date_ordinal(2024, 3, 28));
    EXPECT_EQ(dates(maturity_unit::overnight, 1)->start, date_ordinal(2024, 3, 28));
    EXPECT_EQ(dates(maturity_unit::overnight, 1)->end, date_ordinal(2024, 4, 2));
    // Days count business days; a month from spot lands on 2 May, after the holiday on 1 May.
    EXPECT_EQ(dates(maturity_unit::days, 3)->end, date_ordinal(2024, 4, 5));
    EXPECT_EQ(dates(maturity_unit::months, 1)->end, date_ordinal(2024, 5, 2));
    // 1x4: starts a month after spot, ends three months after that start.
    const std::optional<accrual_dates> fra = dates(maturity_unit::forward_months, 1LL << 32 | 4);
    EXPECT_EQ(fra->start, date_ordinal(2024, 5, 2));
    EXPECT_EQ(fra->end, date_ordinal(2024, 8, 2));
    // From a month end, modified following keeps to month ends: 30 Nov 2024 is a Saturday.
    EXPECT_EQ(end_of({instrument_kind::swap, maturity_unit::months, 7, 0.0}, date_ordinal(2024, 4, 30), c),
              date_ordinal(2024, 11, 29));
}

TEST(InstrumentDates, FuturesRunOverTheirReferencePeriodUnadjusted) {
    const curve_conventions c = euro_like();
    const std::int32_t today = date_ordinal(2024, 3, 27);
    const std::int32_t spot = *spot_date(today, c);
    const auto dates = [&](maturity_unit unit, int year, int month) {
        return instrument_dates({instrument_kind::future, unit, year * 12LL + month - 1, 0.0}, today, spot, c);
    };
    // March 2024 starts on a Friday: its third Wednesday is the 20th; June's is the 19th.
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 2024, 3)->start, date_ordinal(2024, 3, 20));
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 2024, 3)->end, date_ordinal(2024, 6, 19));
    // January 2025 starts on a Wednesday, so its IMM date is the 15th; October 2024 starts on a Tuesday.
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 2024, 10)->start, date_ordinal(2024, 10, 16));
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 2024, 10)->end, date_ordinal(2025, 1, 15));
    // A month runs to the next one's first day, holiday or not: 1 April and 1 May 2024 are holidays here.
    for (int month : {3, 4}) {
        const std::optional<accrual_dates> period = dates(maturity_unit::calendar_month, 2024, month);
        EXPECT_EQ(period->start, date_ordinal(2024, month, 1));
        EXPECT_EQ(period->end, date_ordinal(2024, month + 1, 1));
        EXPECT_EQ(period->unadjusted_end, period->end);
    }
    EXPECT_EQ(dates(maturity_unit::calendar_month, 2024, 12)->end, date_ordinal(2025, 1, 1));
    // The last contracts the calendar holds, and none past it.
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 9999, 9)->end, date_ordinal(9999, 12, 15));
    EXPECT_EQ(dates(maturity_unit::imm_quarter, 9999, 10), std::nullopt);
    EXPECT_EQ(dates(maturity_unit::calendar_month, 9999, 11)->end, date_ordinal(9999, 12, 1));
    EXPECT_EQ(dates(maturity_unit::calendar_month, 9999, 12), std::nullopt);
    EXPECT_EQ(dates(maturity_unit::calendar_month, 0, 12), std::nullopt);
}

TEST(InstrumentDates, ADatedStartRollsAsASpotStartingEndWould) {
    const curve_conventions c = euro_like();
    const std::int32_t today = date_ordinal(2024, 3, 27);
    const std::int32_t spot = *spot_date(today, c);  // Tuesday 2 April
    const auto dates = [&](maturity_unit start_unit, std::int64_t start_count, maturity_unit unit,
                           std::int64_t count) {
        instrument quoted{instrument_kind::ois, unit, count, 0.0, start_unit, start_count};
        check_instrument(quoted);
        return instrument_dates(quoted, today, spot, c);
    };
    // 1M/3M: a month from spot is 2 May (1 May a holiday), the end as a spot-starting 3M's.
    const std::optional<accrual_dates> tenors = dates(maturity_unit::months, 1, maturity_unit::months, 3);
    EXPECT_EQ(tenors->start, date_ordinal(2024, 5, 2));
    EXPECT_EQ(tenors->end, end_of({instrument_kind::ois, maturity_unit::months, 3, 0.0}, spot, c));
    EXPECT_EQ(tenors->unadjusted_end, date_ordinal(2024, 7, 2));
    // A date start is adjusted: Good Friday rolls back to Thursday, Tuesday being in April.
    const std::optional<accrual_dates> from_date =
        dates(maturity_unit::end_date, date_ordinal(2024, 3, 29), maturity_unit::end_date, date_ordinal(2024, 5, 15));
    EXPECT_EQ(from_date->start, date_ordinal(2024, 3, 28));
    EXPECT_EQ(from_date->end, date_ordinal(2024, 5, 15));
    // 0 days is spot itself; so is the default start.
    EXPECT_EQ(dates(maturity_unit::days, 0, maturity_unit::years, 1)->start, spot);
    EXPECT_TRUE((instrument{instrument_kind::ois, maturity_unit::years, 1, 0.0}.starts_at_spot()));
    // A start past the last date gives no dates.
    EXPECT_EQ(dates(maturity_unit::years, 8000, maturity_unit::years, 1), std::nullopt);
    EXPECT_EQ(dates(maturity_unit::end_date, max_ordinal + 1, maturity_unit::years, 1), std::nullopt);
    // From a month end the end-of-month rule holds for the start as for an end: 30 Nov 2024 is a Saturday.
    const std::optional<accrual_dates> month_end =
        instrument_dates({instrument_kind::swap, maturity_unit::months, 9, 0.0, maturity_unit::months, 7},
                         today, date_ordinal(2024, 4, 30), c);
    EXPECT_EQ(month_end->start, date_ordinal(2024, 11, 29));
    EXPECT_EQ(month_end->end, date_ordinal(2025, 1, 31));
}

TEST(InstrumentDates, OnlyASwapOrOisOfATenorOrEndDateStartsAfterSpot) {
    const auto refused = [](instrument quoted) {
        EXPECT_THROW(check_instrument(quoted), std::invalid_argument);
    };
    refused({instrument_kind::deposit, maturity_unit::months, 3, 0.0, maturity_unit::months, 1});
    refused({instrument_kind::fra, maturity_unit::forward_months, 1LL << 32 | 4, 0.0, maturity_unit::months, 1});
    refused({instrument_kind::swap, maturity_unit::overnight, 0, 0.0, maturity_unit::months, 1});
    refused({instrument_kind::swap, maturity_unit::years, 2, 0.0, maturity_unit::overnight, 1});
    refused({instrument_kind::swap, maturity_unit::years, 2, 0.0, maturity_unit::forward_months, 1});
    refused({instrument_kind::swap, maturity_unit::years, 2, 0.0, static_cast<maturity_unit>(99), 1});
    refused({instrument_kind::swap, maturity_unit::years, 2, 0.0, maturity_unit::years, -1});
    EXPECT_NO_THROW(check_instrument({instrument_kind::deposit, maturity_unit::months, 3, 0.0}));
}

TEST(TradeDates, AnEndCountedFromTheStartRunsFromTheRolledStart) {
    curve_conventions c = euro_like();
    c.payment_lag = 2;
    const std::int32_t today = date_ordinal(2024, 3, 26);
    // Spot is Thursday the 28th, March's last business day (Good Friday and the weekend follow), so the
    // end-of-month rule puts one month from spot on April's last, the 30th; the swap then runs a year from
    // that start, to the last business day of April 2025, not from spot.
    instrument swap{instrument_kind::swap, maturity_unit::years, 1, 0.0, maturity_unit::months, 1};
    const std::optional<trade_dates> from_start = find_trade_dates(swap, true, today, c);
    ASSERT_TRUE(from_start);
    EXPECT_EQ(from_start->spot, date_ordinal(2024, 3, 28));
    EXPECT_EQ(from_start->start, date_ordinal(2024, 4, 30));
    EXPECT_EQ(from_start->end, date_ordinal(2025, 4, 30));
    EXPECT_EQ(from_start->periods, (std::vector<int>{date_ordinal(2024, 4, 30), date_ordinal(2025, 4, 30)}));
    // Both legs pay two business days after the period's end (1 May is a holiday in 2024 alone).
    EXPECT_EQ(from_start->payments, (std::vector<int>{date_ordinal(2025, 5, 2)}));
    // As a quote, the same codes end a year after spot, 1M/1Y: on March 2025's last business day.
    const std::optional<trade_dates> as_quote = find_trade_dates(swap, false, today, c);
    ASSERT_TRUE(as_quote);
    EXPECT_EQ(as_quote->start, date_ordinal(2024, 4, 30));
    EXPECT_EQ(as_quote->end, date_ordinal(2025, 3, 31));
}

TEST(TradeDates, DepositsAndFrasPayAtTheirEndAndFuturesListTheirFixings) {
    curve_conventions c = euro_like();
    c.payment_lag = 1;
    const std::int32_t today = date_ordinal(2024, 3, 26);
    const std::optional<trade_dates> fra =
        find_trade_dates({instrument_kind::fra, maturity_unit::forward_months, std::int64_t{1} << 32 | 4, 0.0}, true,
                         today, c);
    ASSERT_TRUE(fra);
    // From spot on a month end, to month ends; paid at its end whatever the lag.
    EXPECT_EQ(fra->periods, (std::vector<int>{date_ordinal(2024, 4, 30), date_ordinal(2024, 7, 31)}));
    EXPECT_EQ(fra->payments, (std::vector<int>{date_ordinal(2024, 7, 31)}));
    EXPECT_TRUE(fra->fixings.empty());
    // April 2024: its first business day is Tuesday the 2nd, so its first rate is Thursday 28 March's; its last
    // runs from Tuesday 30 April to Thursday 2 May, over the 1 May holiday and past the month's end.
    const std::optional<trade_dates> month =
        find_trade_dates({instrument_kind::future, maturity_unit::calendar_month, 2024 * 12 + 3, 0.0}, true, today, c);
    ASSERT_TRUE(month);
    EXPECT_EQ(month->start, date_ordinal(2024, 4, 1));
    EXPECT_EQ(month->end, date_ordinal(2024, 5, 1));
    EXPECT_EQ(month->fixings.front(), date_ordinal(2024, 3, 28));
    EXPECT_EQ(month->fixings[1], date_ordinal(2024, 4, 2));
    EXPECT_EQ(month->fixings.back(), date_ordinal(2024, 5, 2));
    EXPECT_EQ(month->fixings.size(), 23u);  // 21 business days in April after the 1st, with the first and last
    // One count per rate, from each fixing day to the next, the month's days once over.
    ASSERT_EQ(month->counted.size(), month->fixings.size() - 1);
    EXPECT_EQ(std::accumulate(month->counted.begin(), month->counted.end(), 0), 30);
    const std::optional<trade_dates> quarter =
        find_trade_dates({instrument_kind::future, maturity_unit::imm_quarter, 2024 * 12 + 5, 0.0}, true, today, c);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->fixings, (std::vector<int>{date_ordinal(2024, 6, 19), date_ordinal(2024, 9, 18)}));
    EXPECT_EQ(quarter->counted, (std::vector<int>{91}));
}

// April 2024 under euro_like: 1 April (Easter Monday) is off, so the first
// rate is Thursday 28 March's, counting for the 1st alone; the last runs from
// Tuesday 30 April over the 1 May holiday, counting for the 30th alone.
TEST(FutureFixings, AOneMonthContractCountsEachDayOfTheMonthOnce) {
    const curve_conventions c = euro_like();
    const business_calendar calendar = c.calendar();
    const std::int32_t start = date_ordinal(2024, 4, 1);
    const std::int32_t end = date_ordinal(2024, 5, 1);
    std::vector<future_fixing> fixings{{1, 2, 3}};  // cleared first
    ASSERT_TRUE(future_fixings(maturity_unit::calendar_month, start, end, calendar, fixings));
    ASSERT_EQ(fixings.size(), 22u);
    EXPECT_EQ(fixings.front().day, date_ordinal(2024, 3, 28));
    EXPECT_EQ(fixings.front().next, date_ordinal(2024, 4, 2));
    EXPECT_EQ(fixings.front().counted, 1);
    EXPECT_EQ(fixings.back().day, date_ordinal(2024, 4, 30));
    EXPECT_EQ(fixings.back().next, date_ordinal(2024, 5, 2));
    EXPECT_EQ(fixings.back().counted, 1);
    // Friday the 5th's rate counts over the weekend, to Monday the 8th.
    EXPECT_EQ(fixings[4].day, date_ordinal(2024, 4, 5));
    EXPECT_EQ(fixings[4].counted, 3);
    std::int32_t covered = 0;
    for (std::size_t k = 0; k < fixings.size(); ++k) {
        EXPECT_TRUE(calendar.is_business_day(fixings[k].day));
        if (k > 0) {
            EXPECT_EQ(fixings[k].day, fixings[k - 1].next);
        }
        covered += fixings[k].counted;
    }
    EXPECT_EQ(covered, end - start);
}

TEST(FutureFixings, AThreeMonthContractReadsOneRateOverItsPeriod) {
    const business_calendar calendar = euro_like().calendar();
    std::vector<future_fixing> fixings;
    const std::int32_t start = date_ordinal(2024, 6, 19);
    const std::int32_t end = date_ordinal(2024, 9, 18);
    ASSERT_TRUE(future_fixings(maturity_unit::imm_quarter, start, end, calendar, fixings));
    ASSERT_EQ(fixings.size(), 1u);
    EXPECT_EQ(fixings.front().day, start);
    EXPECT_EQ(fixings.front().next, end);
    EXPECT_EQ(fixings.front().counted, 91);
}

TEST(FutureFixings, ARateRunningPastTheLastDateOrTheHolidayYearsHasNoFixings) {
    curve_conventions c = euro_like();
    std::vector<future_fixing> fixings;
    // December 9999's last rate would run to a business day after the last date.
    EXPECT_FALSE(future_fixings(maturity_unit::calendar_month, date_ordinal(9999, 12, 1), max_ordinal + 1,
                                c.calendar(), fixings));
    c.first_holiday_year = c.last_holiday_year = 2024;
    calendar_notes notes;
    // December 2024's last rate runs to a day of 2025, whose holidays are not known.
    EXPECT_FALSE(future_fixings(maturity_unit::calendar_month, date_ordinal(2024, 12, 1), date_ordinal(2025, 1, 1),
                                c.calendar(&notes), fixings));
    EXPECT_EQ(notes.unknown_day, date_ordinal(2025, 1, 1));
}

TEST(TradeDates, AnOisOfAYearOrLessFromItsStartPaysOnce) {
    const curve_conventions c = euro_like();
    const std::int32_t today = date_ordinal(2024, 1, 2);
    const std::optional<trade_dates> year =
        find_trade_dates({instrument_kind::ois, maturity_unit::years, 1, 0.0, maturity_unit::months, 6}, true, today, c);
    ASSERT_TRUE(year);
    EXPECT_EQ(year->periods.size(), 2u);
    const std::optional<trade_dates> longer =
        find_trade_dates({instrument_kind::ois, maturity_unit::months, 18, 0.0}, true, today, c);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->periods.size(), 3u);  // a short first period, then a year
    // An end not after its start is no trade.
    EXPECT_EQ(find_trade_dates({instrument_kind::swap, maturity_unit::end_date, date_ordinal(2024, 1, 3), 0.0,
                                maturity_unit::end_date, date_ordinal(2024, 2, 1)}, true, today, c),
              std::nullopt);
}
