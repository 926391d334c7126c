// Date ordinals and the engine's schedule arithmetic, including dates that
// would fall outside the years 1 to 9999.
#include "conventions/calendar_date.h"
#include "curves/schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace ostrel;
using namespace ostrel::curves;

// Walks the whole supported range, year 1 to year 9999, so no leap-year or century rule escapes.
// ASSERT rather than EXPECT stops at the first mismatch; otherwise one wrong rule could print
// millions of failures.
TEST(DateOrdinals, EveryOrdinalRoundTripsThroughItsDate) {
    for (std::int32_t ordinal = min_ordinal; ordinal <= max_ordinal; ++ordinal) {
        ASSERT_EQ(date_ordinal(date_of_ordinal(ordinal)), ordinal);
    }
}

TEST(Schedule, AddMonthsClipsToTheEndOfAShorterMonth) {
    EXPECT_EQ(add_months(date_ordinal(2024, 1, 31), 1), date_ordinal(2024, 2, 29));
    // 2023 is no leap year, so the same step that gave the 29th above now gives the 28th. The last
    // case goes back past two Januaries: 13 months before January 2024 is December 2022.
    EXPECT_EQ(add_months(date_ordinal(2023, 1, 31), 1), date_ordinal(2023, 2, 28));
    EXPECT_EQ(add_months(date_ordinal(2024, 3, 31), -1), date_ordinal(2024, 2, 29));
    EXPECT_EQ(add_months(date_ordinal(2024, 1, 15), -13), date_ordinal(2022, 12, 15));
}

TEST(Schedule, DatesOutsideTheYearsOneTo9999AreNone) {
    EXPECT_EQ(add_months(date_ordinal(9999, 12, 1), 1), std::nullopt);
    EXPECT_EQ(add_months(date_ordinal(1, 1, 31), -1), std::nullopt);
    const std::int32_t spot = date_ordinal(2024, 1, 4);
    // The largest 64-bit count overflows if it is multiplied by 7 or 12 or added to the spot date
    // before being checked, so it must be refused in every unit.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    for (maturity_unit unit : {maturity_unit::days, maturity_unit::weeks, maturity_unit::months, maturity_unit::years}) {
        EXPECT_EQ(maturity_date({instrument_kind::swap, unit, huge, 0.0}, spot), std::nullopt);
        // 8000 * 366 is 2,928,000. Even as plain days, from 4 January 2024 (ordinal 738,889) that
        // gives 3,666,889, past the last ordinal 3,652,059.
        EXPECT_EQ(maturity_date({instrument_kind::swap, unit, 8000 * 366, 0.0}, spot), std::nullopt);
    }
    // 2024 + 7975 = 9999, the last year that still has a date, so the limit itself is allowed.
    EXPECT_EQ(maturity_date({instrument_kind::swap, maturity_unit::years, 7975, 0.0}, spot),
              date_ordinal(9999, 1, 4));
    // With an end date, the count is itself the ordinal: one past the last day here, and 0, one
    // before the first, below.
    EXPECT_EQ(maturity_date({instrument_kind::deposit, maturity_unit::end_date, max_ordinal + 1, 0.0}, spot),
              std::nullopt);
    EXPECT_EQ(maturity_date({instrument_kind::deposit, maturity_unit::end_date, 0, 0.0}, spot), std::nullopt);
    curve_conventions late;
    late.spot_lag_days = 3;
    // Three days after the last day but two is one day too far.
    EXPECT_EQ(spot_date(max_ordinal - 2, late), std::nullopt);
}

// Checks on the way that both halves of each payment, date and ordinal, name the same day. EXPECT
// works in a function that returns a value; ASSERT needs one returning void.
std::vector<std::int32_t> payment_ordinals(std::int32_t start, std::int32_t end, int months) {
    std::vector<schedule_date> payments;
    payment_dates(start, end, months, payments);
    std::vector<std::int32_t> ordinals;
    for (const schedule_date &pay : payments) {
        EXPECT_EQ(date_ordinal(pay.date), pay.ordinal);
        ordinals.push_back(pay.ordinal);
    }
    return ordinals;
}

TEST(Schedule, PaymentDatesRunBackwardFromTheEnd) {
    // Six-month steps back from 1 March 2025 give 1 September and 1 March 2024; the next, 1
    // September 2023, is before the start and ends the walk. The start is no payment.
    EXPECT_EQ(payment_ordinals(date_ordinal(2024, 1, 4), date_ordinal(2025, 3, 1), 6),
              (std::vector<std::int32_t>{date_ordinal(2024, 3, 1), date_ordinal(2024, 9, 1),
                                         date_ordinal(2025, 3, 1)}));
    // From a month end, each date is the same day or its month's last.
    EXPECT_EQ(payment_ordinals(date_ordinal(2023, 8, 31), date_ordinal(2024, 8, 31), 3),
              (std::vector<std::int32_t>{date_ordinal(2023, 11, 30), date_ordinal(2024, 2, 29),
                                         date_ordinal(2024, 5, 31), date_ordinal(2024, 8, 31)}));
    // A step before the year 1 ends the schedule instead of leaving the calendar.
    EXPECT_EQ(payment_ordinals(date_ordinal(1, 3, 1), date_ordinal(1, 12, 1), 12),
              (std::vector<std::int32_t>{date_ordinal(1, 12, 1)}));
}
