// Business-day arithmetic and schedules. The tables of expected dates were
// printed once with QuantLib-Python 1.44 from TARGET() and UnitedKingdom()
// (its default market, Settlement: the bank holidays of England and Wales):
// Calendar.holidayList(cal, 2019-01-01, 2031-12-31, False) for the holidays,
// cal.adjust(date, convention), cal.advance(date, n, Days),
// cal.advance(date, Period(n, unit), convention, endOfMonth) and
// Schedule(start, end, Period(months, Months), cal, convention, convention,
// rule, endOfMonth).dates(), with endOfMonth under the rule from the start
// whether cal.isEndOfMonth(start). Dates are written as YYYYMMDD numbers.
#include "scheduling/business_calendar.h"
#include "scheduling/business_day_convention.h"
#include "scheduling/day_ordinal.h"
#include "scheduling/month_end.h"
#include "scheduling/schedule.h"
#include "scheduling/tenor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

using namespace ostrel;

namespace {

// Splits the digits by division: 20240329 gives 2024, 3 and 29. Years below 1000 simply have fewer
// digits, so 10131 is 31 January of year 1. A leading zero must not be written, since C++ would
// read the number as octal.
int ordinal(int yyyymmdd) {
    return date_ordinal(yyyymmdd / 10000, static_cast<unsigned>(yyyymmdd / 100 % 100),
                       static_cast<unsigned>(yyyymmdd % 100));
}

// YYYYMMDD, or 0 for no date: readable in a failed comparison.
int yyyymmdd(std::optional<int> date) {
    // Zero cannot be mistaken for a date, since the earliest one, 1 January of year 1, is written
    // 10101. A comparison with a table therefore fails, instead of reading an empty optional, when
    // a call has no result.
    if (!date) {
        return 0;
    }
    const year_month_day civil = date_of_ordinal(*date);
    return civil.year * 10000 + civil.month * 100 + civil.day;
}

// Keeps the order of the list, so the holiday lists come out ascending, as they are written. Some
// tests compare the result directly with a std::vector<int>, which compiles because std::int32_t
// is int on the platforms in use.
std::vector<std::int32_t> ordinals(const std::vector<int> &dates) {
    std::vector<std::int32_t> result;
    for (int date : dates) {
        result.push_back(ordinal(date));
    }
    return result;
}

// Unscoped, so that failure messages can stream it as a number: 0 is TARGET, 1 the UK.
enum calendar_id { target, uk };

// The three month-end rules as the schedule tables use them. With always, the date the generation
// rolls from decides: the end when generating backward, the start when generating forward. If that
// date is a month end, the dates between are month ends too; if not, they keep its day. The third
// rule, from_start, also needs the start to be at a month end when generating backward.
constexpr end_of_month_rule never = end_of_month_rule::never;
constexpr end_of_month_rule always = end_of_month_rule::always;
constexpr end_of_month_rule from_start = end_of_month_rule::from_start;

// One date and what each convention makes of it, with room for a second answer under the UK
// calendar.
struct adjust_case {
    int date;
    // One entry for each convention, in the order of the conventions array below; the tests use
    // the same index for both.
    int expected[5];
    // Replaces the whole row, not single entries, so a row given here must repeat the columns in
    // which the two calendars agree.
    int uk_expected[5] = {};  // where the UK's dates differ from TARGET's, else all 0
    const int *expected_under(calendar_id id) const {
        // The first column is the unadjusted date, which is never 0 in a filled row, so a 0 there
        // means that no UK row was given. The pointer leads into this object and is good only as
        // long as the object lives; the cases are constants at namespace scope.
        return id == uk && uk_expected[0] != 0 ? uk_expected : expected;
    }
};

// A move by business days. A negative count goes back, and a count of 0 rolls a closed day forward
// to the next business day: from Good Friday, 29 March 2024, it gives 2 April.
struct advance_case {
    int date;
    int business_days;
    int expected;
    // A single date is enough here, since no convention takes part in a move by business days.
    int uk_expected = 0;  // where the UK's date differs from TARGET's, else 0
    int expected_under(calendar_id id) const { return id == uk && uk_expected != 0 ? uk_expected : expected; }
};

// The end of a tenor under each convention, with the end-of-month rule switched on or off for the
// row.
struct tenor_case {
    int start;
    tenor period;
    bool end_of_month;
    // Indexed like the conventions array. The unadjusted column may differ from the others in more
    // than a weekend roll: under the end-of-month rule it holds the last calendar day where the
    // others hold the last business day.
    int expected[5];
    // One date stands for all five conventions, so this field can only describe a case where the
    // UK's end is the same under each of them. The one row that uses it counts two days from 23
    // December 2021, and such a count lands on a business day, which no convention moves.
    int uk_expected = 0;  // the UK's end under every convention where it differs from TARGET's, else 0
    int expected_under(calendar_id id, int convention) const {
        return id == uk && uk_expected != 0 ? uk_expected : expected[convention];
    }
};

// A schedule rule and the dates it gives after adjustment, the start and the end included. The
// rule is filled in the order months, convention, month-end rule, generation; what a row leaves
// out takes its default.
struct schedule_case {
    calendar_id calendar;
    int start;
    int end;
    schedule_rule rule;
    std::vector<int> adjusted;
};

// The order is that of the columns in the adjust and tenor tables, whose tests pick column i for
// conventions[i]. Reordering this array without the tables would compare each convention with
// another one's dates.
constexpr business_day_convention conventions[] = {
    business_day_convention::unadjusted, business_day_convention::following,
    business_day_convention::modified_following, business_day_convention::preceding,
    business_day_convention::modified_preceding};

// Holds weekday holidays only, since weekends come from the calendar's own weekend days. That is
// why 1 May 2021, a Saturday, is absent while 1 May 2020 is listed. Outside 2019 to 2031 a
// calendar built from this list knows weekends alone, so an expected date taken from QuantLib must
// lie within those years. Keep the dates ascending when adding one.
const std::vector<int> target_holiday_dates = {
    20190101, 20190419, 20190422, 20190501, 20191225, 20191226, 20200101, 20200410,
    20200413, 20200501, 20201225, 20210101, 20210402, 20210405, 20220415, 20220418,
    20221226, 20230407, 20230410, 20230501, 20231225, 20231226, 20240101, 20240329,
    20240401, 20240501, 20241225, 20241226, 20250101, 20250418, 20250421, 20250501,
    20251225, 20251226, 20260101, 20260403, 20260406, 20260501, 20261225, 20270101,
    20270326, 20270329, 20280414, 20280417, 20280501, 20281225, 20281226, 20290101,
    20290330, 20290402, 20290501, 20291225, 20291226, 20300101, 20300419, 20300422,
    20300501, 20301225, 20301226, 20310101, 20310411, 20310414, 20310501, 20311225,
    20311226,
};
// Unlike the TARGET list, this one has substitute days: Christmas and Boxing Day 2021 fell on a
// weekend, so 27 and 28 December are closed, and 3 January 2022 stands for New Year's Day. It also
// has days that follow no yearly pattern, such as 19 September 2022 and 8 May 2023, so it cannot
// be rebuilt from a rule. The differences between the two calendars in the tables below come from
// such days and from 1 May.
const std::vector<int> uk_holiday_dates = {
    20190101, 20190419, 20190422, 20190506, 20190527, 20190826, 20191225, 20191226,
    20200101, 20200410, 20200413, 20200508, 20200525, 20200831, 20201225, 20201228,
    20210101, 20210402, 20210405, 20210503, 20210531, 20210830, 20211227, 20211228,
    20220103, 20220415, 20220418, 20220502, 20220602, 20220603, 20220829, 20220919,
    20221226, 20221227, 20230102, 20230407, 20230410, 20230501, 20230508, 20230529,
    20230828, 20231225, 20231226, 20240101, 20240329, 20240401, 20240506, 20240527,
    20240826, 20241225, 20241226, 20250101, 20250418, 20250421, 20250505, 20250526,
    20250825, 20251225, 20251226, 20260101, 20260403, 20260406, 20260504, 20260525,
    20260831, 20261225, 20261228, 20270101, 20270326, 20270329, 20270503, 20270531,
    20270830, 20271227, 20271228, 20280103, 20280414, 20280417, 20280501, 20280529,
    20280828, 20281225, 20281226, 20290101, 20290330, 20290402, 20290507, 20290528,
    20290827, 20291225, 20291226, 20300101, 20300419, 20300422, 20300506, 20300527,
    20300826, 20301225, 20301226, 20310101, 20310411, 20310414, 20310505, 20310526,
    20310825, 20311225, 20311226,
};
// date, then the date adjusted: unadjusted, following, modified following, preceding, modified
// preceding; the same under both calendars where no second list gives the UK's.
const adjust_case adjust_cases[] = {
    {20240328, {20240328, 20240328, 20240328, 20240328, 20240328}},
    {20240329, {20240329, 20240402, 20240328, 20240328, 20240328}},
    {20240330, {20240330, 20240402, 20240328, 20240328, 20240328}},
    {20240331, {20240331, 20240402, 20240328, 20240328, 20240328}},
    {20240401, {20240401, 20240402, 20240402, 20240328, 20240402}},
    {20290331, {20290331, 20290403, 20290329, 20290329, 20290329}},
    {20290401, {20290401, 20290403, 20290403, 20290329, 20290403}},
    {20211225, {20211225, 20211227, 20211227, 20211224, 20211224}, {20211225, 20211229, 20211229, 20211224, 20211224}},
    {20211226, {20211226, 20211227, 20211227, 20211224, 20211224}, {20211226, 20211229, 20211229, 20211224, 20211224}},
    {20211227, {20211227, 20211227, 20211227, 20211227, 20211227}, {20211227, 20211229, 20211229, 20211224, 20211224}},
    {20211228, {20211228, 20211228, 20211228, 20211228, 20211228}, {20211228, 20211229, 20211229, 20211224, 20211224}},
    {20220101, {20220101, 20220103, 20220103, 20211231, 20220103}, {20220101, 20220104, 20220104, 20211231, 20220104}},
    {20220102, {20220102, 20220103, 20220103, 20211231, 20220103}, {20220102, 20220104, 20220104, 20211231, 20220104}},
    {20220103, {20220103, 20220103, 20220103, 20220103, 20220103}, {20220103, 20220104, 20220104, 20211231, 20220104}},
    {20221225, {20221225, 20221227, 20221227, 20221223, 20221223}, {20221225, 20221228, 20221228, 20221223, 20221223}},
    {20221231, {20221231, 20230102, 20221230, 20221230, 20221230}, {20221231, 20230103, 20221230, 20221230, 20221230}},
    {20230101, {20230101, 20230102, 20230102, 20221230, 20230102}, {20230101, 20230103, 20230103, 20221230, 20230103}},
    {20240831, {20240831, 20240902, 20240830, 20240830, 20240830}},
    {20240630, {20240630, 20240701, 20240628, 20240628, 20240628}},
    {20230930, {20230930, 20231002, 20230929, 20230929, 20230929}},
    {20251130, {20251130, 20251201, 20251128, 20251128, 20251128}},
    {20240601, {20240601, 20240603, 20240603, 20240531, 20240603}},
    {20250601, {20250601, 20250602, 20250602, 20250530, 20250602}},
    {20250301, {20250301, 20250303, 20250303, 20250228, 20250303}},
    {20200229, {20200229, 20200302, 20200228, 20200228, 20200228}},
    {20200301, {20200301, 20200302, 20200302, 20200228, 20200302}},
    {20250501, {20250501, 20250502, 20250502, 20250430, 20250502}, {20250501, 20250501, 20250501, 20250501, 20250501}},
    {20260502, {20260502, 20260504, 20260504, 20260430, 20260504}, {20260502, 20260505, 20260505, 20260501, 20260501}},
    {20240430, {20240430, 20240430, 20240430, 20240430, 20240430}},
};
// date, business days, then the date reached, and the UK's where it differs
const advance_case advance_cases[] = {
    {20240327, -5, 20240320}, {20240327, -2, 20240325}, {20240327, -1, 20240326}, {20240327, 0, 20240327},
    {20240327, 1, 20240328}, {20240327, 2, 20240402}, {20240327, 3, 20240403}, {20240327, 10, 20240412},
    {20240329, -5, 20240322}, {20240329, -2, 20240327}, {20240329, -1, 20240328}, {20240329, 0, 20240402},
    {20240329, 1, 20240402}, {20240329, 2, 20240403}, {20240329, 3, 20240404}, {20240329, 10, 20240415},
    {20240330, -5, 20240322}, {20240330, -2, 20240327}, {20240330, -1, 20240328}, {20240330, 0, 20240402},
    {20240330, 1, 20240402}, {20240330, 2, 20240403}, {20240330, 3, 20240404}, {20240330, 10, 20240415},
    {20211223, -5, 20211216}, {20211223, -2, 20211221}, {20211223, -1, 20211222}, {20211223, 0, 20211223},
    {20211223, 1, 20211224}, {20211223, 2, 20211227, 20211229}, {20211223, 3, 20211228, 20211230},
    {20211223, 10, 20220106, 20220111},
    {20211225, -5, 20211220}, {20211225, -2, 20211223}, {20211225, -1, 20211224}, {20211225, 0, 20211227, 20211229},
    {20211225, 1, 20211227, 20211229}, {20211225, 2, 20211228, 20211230}, {20211225, 3, 20211229, 20211231},
    {20211225, 10, 20220107, 20220112},
    {20211231, -5, 20211224, 20211222}, {20211231, -2, 20211229}, {20211231, -1, 20211230}, {20211231, 0, 20211231},
    {20211231, 1, 20220103, 20220104}, {20211231, 2, 20220104, 20220105}, {20211231, 3, 20220105, 20220106},
    {20211231, 10, 20220114, 20220117},
    {20221223, -5, 20221216}, {20221223, -2, 20221221}, {20221223, -1, 20221222}, {20221223, 0, 20221223},
    {20221223, 1, 20221227, 20221228}, {20221223, 2, 20221228, 20221229}, {20221223, 3, 20221229, 20221230},
    {20221223, 10, 20230109, 20230111},
    {20240228, -5, 20240221}, {20240228, -2, 20240226}, {20240228, -1, 20240227}, {20240228, 0, 20240228},
    {20240228, 1, 20240229}, {20240228, 2, 20240301}, {20240228, 3, 20240304}, {20240228, 10, 20240313},
};
// start, tenor, end of month, then the end under each convention as in adjust_case,
// the same under both calendars where no last column gives the UK's: 27 and 28
// December 2021 are bank holidays in England and not TARGET holidays.
const tenor_case tenor_cases[] = {
    {20240131, {2, tenor_unit::days}, false, {20240202, 20240202, 20240202, 20240202, 20240202}},
    {20240131, {1, tenor_unit::weeks}, false, {20240207, 20240207, 20240207, 20240207, 20240207}},
    {20240131, {1, tenor_unit::months}, false, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20240131, {1, tenor_unit::months}, true, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20240131, {2, tenor_unit::months}, false, {20240331, 20240402, 20240328, 20240328, 20240328}},
    {20240131, {2, tenor_unit::months}, true, {20240331, 20240328, 20240328, 20240328, 20240328}},
    {20240131, {3, tenor_unit::months}, false, {20240430, 20240430, 20240430, 20240430, 20240430}},
    {20240131, {3, tenor_unit::months}, true, {20240430, 20240430, 20240430, 20240430, 20240430}},
    {20240131, {6, tenor_unit::months}, false, {20240731, 20240731, 20240731, 20240731, 20240731}},
    {20240131, {6, tenor_unit::months}, true, {20240731, 20240731, 20240731, 20240731, 20240731}},
    {20240131, {1, tenor_unit::years}, false, {20250131, 20250131, 20250131, 20250131, 20250131}},
    {20240131, {1, tenor_unit::years}, true, {20250131, 20250131, 20250131, 20250131, 20250131}},
    {20240131, {-1, tenor_unit::months}, false, {20231231, 20240102, 20231229, 20231229, 20231229}},
    {20240131, {-1, tenor_unit::months}, true, {20231231, 20231229, 20231229, 20231229, 20231229}},
    {20240229, {2, tenor_unit::days}, false, {20240304, 20240304, 20240304, 20240304, 20240304}},
    {20240229, {1, tenor_unit::weeks}, false, {20240307, 20240307, 20240307, 20240307, 20240307}},
    {20240229, {1, tenor_unit::months}, false, {20240329, 20240402, 20240328, 20240328, 20240328}},
    {20240229, {1, tenor_unit::months}, true, {20240331, 20240328, 20240328, 20240328, 20240328}},
    {20240229, {2, tenor_unit::months}, false, {20240429, 20240429, 20240429, 20240429, 20240429}},
    {20240229, {2, tenor_unit::months}, true, {20240430, 20240430, 20240430, 20240430, 20240430}},
    {20240229, {3, tenor_unit::months}, false, {20240529, 20240529, 20240529, 20240529, 20240529}},
    {20240229, {3, tenor_unit::months}, true, {20240531, 20240531, 20240531, 20240531, 20240531}},
    {20240229, {6, tenor_unit::months}, false, {20240829, 20240829, 20240829, 20240829, 20240829}},
    {20240229, {6, tenor_unit::months}, true, {20240831, 20240830, 20240830, 20240830, 20240830}},
    {20240229, {1, tenor_unit::years}, false, {20250228, 20250228, 20250228, 20250228, 20250228}},
    {20240229, {1, tenor_unit::years}, true, {20250228, 20250228, 20250228, 20250228, 20250228}},
    {20240229, {-1, tenor_unit::months}, false, {20240129, 20240129, 20240129, 20240129, 20240129}},
    {20240229, {-1, tenor_unit::months}, true, {20240131, 20240131, 20240131, 20240131, 20240131}},
    {20240328, {2, tenor_unit::days}, false, {20240403, 20240403, 20240403, 20240403, 20240403}},
    {20240328, {1, tenor_unit::weeks}, false, {20240404, 20240404, 20240404, 20240404, 20240404}},
    {20240328, {1, tenor_unit::months}, false, {20240428, 20240429, 20240429, 20240426, 20240426}},
    {20240328, {1, tenor_unit::months}, true, {20240428, 20240430, 20240430, 20240430, 20240430}},
    {20240328, {2, tenor_unit::months}, false, {20240528, 20240528, 20240528, 20240528, 20240528}},
    {20240328, {2, tenor_unit::months}, true, {20240528, 20240531, 20240531, 20240531, 20240531}},
    {20240328, {3, tenor_unit::months}, false, {20240628, 20240628, 20240628, 20240628, 20240628}},
    {20240328, {3, tenor_unit::months}, true, {20240628, 20240628, 20240628, 20240628, 20240628}},
    {20240328, {6, tenor_unit::months}, false, {20240928, 20240930, 20240930, 20240927, 20240927}},
    {20240328, {6, tenor_unit::months}, true, {20240928, 20240930, 20240930, 20240930, 20240930}},
    {20240328, {1, tenor_unit::years}, false, {20250328, 20250328, 20250328, 20250328, 20250328}},
    {20240328, {1, tenor_unit::years}, true, {20250328, 20250331, 20250331, 20250331, 20250331}},
    {20240328, {-1, tenor_unit::months}, false, {20240228, 20240228, 20240228, 20240228, 20240228}},
    {20240328, {-1, tenor_unit::months}, true, {20240228, 20240229, 20240229, 20240229, 20240229}},
    {20240329, {2, tenor_unit::days}, false, {20240403, 20240403, 20240403, 20240403, 20240403}},
    {20240329, {1, tenor_unit::weeks}, false, {20240405, 20240405, 20240405, 20240405, 20240405}},
    {20240329, {1, tenor_unit::months}, false, {20240429, 20240429, 20240429, 20240429, 20240429}},
    {20240329, {1, tenor_unit::months}, true, {20240429, 20240430, 20240430, 20240430, 20240430}},
    {20240329, {2, tenor_unit::months}, false, {20240529, 20240529, 20240529, 20240529, 20240529}},
    {20240329, {2, tenor_unit::months}, true, {20240529, 20240531, 20240531, 20240531, 20240531}},
    {20240329, {3, tenor_unit::months}, false, {20240629, 20240701, 20240628, 20240628, 20240628}},
    {20240329, {3, tenor_unit::months}, true, {20240629, 20240628, 20240628, 20240628, 20240628}},
    {20240329, {6, tenor_unit::months}, false, {20240929, 20240930, 20240930, 20240927, 20240927}},
    {20240329, {6, tenor_unit::months}, true, {20240929, 20240930, 20240930, 20240930, 20240930}},
    {20240329, {1, tenor_unit::years}, false, {20250329, 20250331, 20250331, 20250328, 20250328}},
    {20240329, {1, tenor_unit::years}, true, {20250329, 20250331, 20250331, 20250331, 20250331}},
    {20240329, {-1, tenor_unit::months}, false, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20240329, {-1, tenor_unit::months}, true, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20231130, {2, tenor_unit::days}, false, {20231204, 20231204, 20231204, 20231204, 20231204}},
    {20231130, {1, tenor_unit::weeks}, false, {20231207, 20231207, 20231207, 20231207, 20231207}},
    {20231130, {1, tenor_unit::months}, false, {20231230, 20240102, 20231229, 20231229, 20231229}},
    {20231130, {1, tenor_unit::months}, true, {20231231, 20231229, 20231229, 20231229, 20231229}},
    {20231130, {2, tenor_unit::months}, false, {20240130, 20240130, 20240130, 20240130, 20240130}},
    {20231130, {2, tenor_unit::months}, true, {20240131, 20240131, 20240131, 20240131, 20240131}},
    {20231130, {3, tenor_unit::months}, false, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20231130, {3, tenor_unit::months}, true, {20240229, 20240229, 20240229, 20240229, 20240229}},
    {20231130, {6, tenor_unit::months}, false, {20240530, 20240530, 20240530, 20240530, 20240530}},
    {20231130, {6, tenor_unit::months}, true, {20240531, 20240531, 20240531, 20240531, 20240531}},
    {20231130, {1, tenor_unit::years}, false, {20241130, 20241202, 20241129, 20241129, 20241129}},
    {20231130, {1, tenor_unit::years}, true, {20241130, 20241129, 20241129, 20241129, 20241129}},
    {20231130, {-1, tenor_unit::months}, false, {20231030, 20231030, 20231030, 20231030, 20231030}},
    {20231130, {-1, tenor_unit::months}, true, {20231031, 20231031, 20231031, 20231031, 20231031}},
    {20240531, {2, tenor_unit::days}, false, {20240604, 20240604, 20240604, 20240604, 20240604}},
    {20240531, {1, tenor_unit::weeks}, false, {20240607, 20240607, 20240607, 20240607, 20240607}},
    {20240531, {1, tenor_unit::months}, false, {20240630, 20240701, 20240628, 20240628, 20240628}},
    {20240531, {1, tenor_unit::months}, true, {20240630, 20240628, 20240628, 20240628, 20240628}},
    {20240531, {2, tenor_unit::months}, false, {20240731, 20240731, 20240731, 20240731, 20240731}},
    {20240531, {2, tenor_unit::months}, true, {20240731, 20240731, 20240731, 20240731, 20240731}},
    {20240531, {3, tenor_unit::months}, false, {20240831, 20240902, 20240830, 20240830, 20240830}},
    {20240531, {3, tenor_unit::months}, true, {20240831, 20240830, 20240830, 20240830, 20240830}},
    {20240531, {6, tenor_unit::months}, false, {20241130, 20241202, 20241129, 20241129, 20241129}},
    {20240531, {6, tenor_unit::months}, true, {20241130, 20241129, 20241129, 20241129, 20241129}},
    {20240531, {1, tenor_unit::years}, false, {20250531, 20250602, 20250530, 20250530, 20250530}},
    {20240531, {1, tenor_unit::years}, true, {20250531, 20250530, 20250530, 20250530, 20250530}},
    {20240531, {-1, tenor_unit::months}, false, {20240430, 20240430, 20240430, 20240430, 20240430}},
    {20240531, {-1, tenor_unit::months}, true, {20240430, 20240430, 20240430, 20240430, 20240430}},
    {20240628, {2, tenor_unit::days}, false, {20240702, 20240702, 20240702, 20240702, 20240702}},
    {20240628, {1, tenor_unit::weeks}, false, {20240705, 20240705, 20240705, 20240705, 20240705}},
    {20240628, {1, tenor_unit::months}, false, {20240728, 20240729, 20240729, 20240726, 20240726}},
    {20240628, {1, tenor_unit::months}, true, {20240728, 20240731, 20240731, 20240731, 20240731}},
    {20240628, {2, tenor_unit::months}, false, {20240828, 20240828, 20240828, 20240828, 20240828}},
    {20240628, {2, tenor_unit::months}, true, {20240828, 20240830, 20240830, 20240830, 20240830}},
    {20240628, {3, tenor_unit::months}, false, {20240928, 20240930, 20240930, 20240927, 20240927}},
    {20240628, {3, tenor_unit::months}, true, {20240928, 20240930, 20240930, 20240930, 20240930}},
    {20240628, {6, tenor_unit::months}, false, {20241228, 20241230, 20241230, 20241227, 20241227}},
    {20240628, {6, tenor_unit::months}, true, {20241228, 20241231, 20241231, 20241231, 20241231}},
    {20240628, {1, tenor_unit::years}, false, {20250628, 20250630, 20250630, 20250627, 20250627}},
    {20240628, {1, tenor_unit::years}, true, {20250628, 20250630, 20250630, 20250630, 20250630}},
    {20240628, {-1, tenor_unit::months}, false, {20240528, 20240528, 20240528, 20240528, 20240528}},
    {20240628, {-1, tenor_unit::months}, true, {20240528, 20240531, 20240531, 20240531, 20240531}},
    {20211223, {2, tenor_unit::days}, false, {20211227, 20211227, 20211227, 20211227, 20211227}, 20211229},
    {20211223, {1, tenor_unit::weeks}, false, {20211230, 20211230, 20211230, 20211230, 20211230}},
    {20211223, {1, tenor_unit::months}, false, {20220123, 20220124, 20220124, 20220121, 20220121}},
    {20211223, {1, tenor_unit::months}, true, {20220123, 20220124, 20220124, 20220121, 20220121}},
    {20211223, {2, tenor_unit::months}, false, {20220223, 20220223, 20220223, 20220223, 20220223}},
    {20211223, {2, tenor_unit::months}, true, {20220223, 20220223, 20220223, 20220223, 20220223}},
    {20211223, {3, tenor_unit::months}, false, {20220323, 20220323, 20220323, 20220323, 20220323}},
    {20211223, {3, tenor_unit::months}, true, {20220323, 20220323, 20220323, 20220323, 20220323}},
    {20211223, {6, tenor_unit::months}, false, {20220623, 20220623, 20220623, 20220623, 20220623}},
    {20211223, {6, tenor_unit::months}, true, {20220623, 20220623, 20220623, 20220623, 20220623}},
    {20211223, {1, tenor_unit::years}, false, {20221223, 20221223, 20221223, 20221223, 20221223}},
    {20211223, {1, tenor_unit::years}, true, {20221223, 20221223, 20221223, 20221223, 20221223}},
    {20211223, {-1, tenor_unit::months}, false, {20211123, 20211123, 20211123, 20211123, 20211123}},
    {20211223, {-1, tenor_unit::months}, true, {20211123, 20211123, 20211123, 20211123, 20211123}},
    {20240830, {2, tenor_unit::days}, false, {20240903, 20240903, 20240903, 20240903, 20240903}},
    {20240830, {1, tenor_unit::weeks}, false, {20240906, 20240906, 20240906, 20240906, 20240906}},
    {20240830, {1, tenor_unit::months}, false, {20240930, 20240930, 20240930, 20240930, 20240930}},
    {20240830, {1, tenor_unit::months}, true, {20240930, 20240930, 20240930, 20240930, 20240930}},
    {20240830, {2, tenor_unit::months}, false, {20241030, 20241030, 20241030, 20241030, 20241030}},
    {20240830, {2, tenor_unit::months}, true, {20241030, 20241031, 20241031, 20241031, 20241031}},
    {20240830, {3, tenor_unit::months}, false, {20241130, 20241202, 20241129, 20241129, 20241129}},
    {20240830, {3, tenor_unit::months}, true, {20241130, 20241129, 20241129, 20241129, 20241129}},
    {20240830, {6, tenor_unit::months}, false, {20250228, 20250228, 20250228, 20250228, 20250228}},
    {20240830, {6, tenor_unit::months}, true, {20250228, 20250228, 20250228, 20250228, 20250228}},
    {20240830, {1, tenor_unit::years}, false, {20250830, 20250901, 20250829, 20250829, 20250829}},
    {20240830, {1, tenor_unit::years}, true, {20250830, 20250829, 20250829, 20250829, 20250829}},
    {20240830, {-1, tenor_unit::months}, false, {20240730, 20240730, 20240730, 20240730, 20240730}},
    {20240830, {-1, tenor_unit::months}, true, {20240730, 20240731, 20240731, 20240731, 20240731}},
};
// calendar, start, end, months, convention, end of month, generation, then the adjusted dates
const schedule_case schedule_cases[] = {
    {target, 20240103, 20290103, {12, business_day_convention::modified_following, never, date_generation::backward},
     {20240103, 20250103, 20260105, 20270104, 20280103, 20290103}},
    {target, 20240103, 20260515, {6, business_day_convention::modified_following, never, date_generation::backward},
     {20240103, 20240515, 20241115, 20250515, 20251117, 20260515}},
    {target, 20240103, 20260515, {6, business_day_convention::modified_following, never, date_generation::forward},
     {20240103, 20240703, 20250103, 20250703, 20260105, 20260515}},
    {target, 20240103, 20260515, {3, business_day_convention::preceding, never, date_generation::backward},
     {20240103, 20240215, 20240515, 20240815, 20241115, 20250214, 20250515, 20250815, 20251114, 20260213, 20260515}},
    {target, 20240103, 20260515, {3, business_day_convention::following, never, date_generation::forward},
     {20240103, 20240403, 20240703, 20241003, 20250103, 20250403, 20250703, 20251003, 20260105, 20260407, 20260515}},
    {target, 20240229, 20260430, {3, business_day_convention::modified_following, always, date_generation::backward},
     {20240229, 20240430, 20240731, 20241031, 20250131, 20250430, 20250731, 20251031, 20260130, 20260430}},
    {target, 20240229, 20260415, {3, business_day_convention::modified_following, always, date_generation::forward},
     {20240229, 20240531, 20240830, 20241129, 20250228, 20250530, 20250829, 20251128, 20260227, 20260415}},
    {target, 20240229, 20260415, {3, business_day_convention::modified_following, never, date_generation::forward},
     {20240229, 20240529, 20240829, 20241129, 20250228, 20250529, 20250829, 20251128, 20260227, 20260415}},
    {target, 20240229, 20250615, {3, business_day_convention::modified_following, always, date_generation::backward},
     {20240229, 20240315, 20240617, 20240916, 20241216, 20250317, 20250616}},
    {target, 20240328, 20250328, {3, business_day_convention::modified_following, always, date_generation::forward},
     {20240328, 20240628, 20240930, 20241231, 20250328}},
    {target, 20240328, 20250829, {3, business_day_convention::modified_following, always, date_generation::backward},
     {20240328, 20240531, 20240830, 20241129, 20250228, 20250530, 20250829}},
    {target, 20240328, 20250829, {3, business_day_convention::preceding, always, date_generation::backward},
     {20240328, 20240531, 20240830, 20241129, 20250228, 20250530, 20250829}},
    {target, 20240229, 20280229, {12, business_day_convention::modified_following, never, date_generation::backward},
     {20240229, 20250228, 20260227, 20270226, 20280229}},
    {target, 20240229, 20280229, {12, business_day_convention::modified_following, never, date_generation::forward},
     {20240229, 20250228, 20260227, 20270226, 20280229}},
    {target, 20240229, 20280229, {12, business_day_convention::unadjusted, always, date_generation::backward},
     {20240229, 20250228, 20260228, 20270228, 20280229}},
    {target, 20240229, 20280229, {6, business_day_convention::unadjusted, never, date_generation::backward},
     {20240229, 20240829, 20250228, 20250829, 20260228, 20260829, 20270228, 20270829, 20280229}},
    {target, 20240301, 20240602, {3, business_day_convention::preceding, never, date_generation::backward},
     {20240301, 20240531}},
    {target, 20240301, 20240902, {3, business_day_convention::preceding, never, date_generation::backward},
     {20240301, 20240531, 20240902}},
    {target, 20240202, 20240601, {2, business_day_convention::following, never, date_generation::forward},
     {20240202, 20240402, 20240603}},
    {uk, 20210628, 20231228, {6, business_day_convention::modified_following, never, date_generation::backward},
     {20210628, 20211229, 20220628, 20221228, 20230628, 20231228}},
    {uk, 20210628, 20231228, {6, business_day_convention::following, never, date_generation::forward},
     {20210628, 20211229, 20220628, 20221228, 20230628, 20231228}},
    {uk, 20211229, 20221228, {1, business_day_convention::modified_following, never, date_generation::backward},
     {20211229, 20220128, 20220228, 20220328, 20220428, 20220530, 20220628,
      20220728, 20220830, 20220928, 20221028, 20221128, 20221228}},
    {uk, 20211229, 20221228, {1, business_day_convention::modified_preceding, never, date_generation::forward},
     {20211229, 20220128, 20220228, 20220329, 20220429, 20220527, 20220629,
      20220729, 20220826, 20220929, 20221028, 20221129, 20221228}},
    {uk, 20210630, 20231229, {6, business_day_convention::modified_following, always, date_generation::backward},
     {20210630, 20211231, 20220630, 20221230, 20230630, 20231229}},
    // From the start: an end at a month end rolls the dates to month ends only
    // when the start is at one too; otherwise they keep the end's day.
    {target, 20240227, 20260227, {6, business_day_convention::modified_following, always, date_generation::backward},
     {20240227, 20240830, 20250228, 20250829, 20260227}},
    {target, 20240227, 20260227, {6, business_day_convention::modified_following, from_start,
                                  date_generation::backward},
     {20240227, 20240827, 20250227, 20250827, 20260227}},
    {target, 20240315, 20250829, {3, business_day_convention::modified_following, from_start,
                                  date_generation::backward},
     {20240315, 20240529, 20240829, 20241129, 20250228, 20250529, 20250829}},
    {target, 20240328, 20250829, {3, business_day_convention::modified_following, from_start,
                                  date_generation::backward},
     {20240328, 20240531, 20240830, 20241129, 20250228, 20250530, 20250829}},
    {target, 20240229, 20250615, {3, business_day_convention::modified_following, from_start,
                                  date_generation::backward},
     {20240229, 20240315, 20240617, 20240916, 20241216, 20250317, 20250616}},
    {target, 20240229, 20260415, {3, business_day_convention::modified_following, from_start,
                                  date_generation::forward},
     {20240229, 20240531, 20240830, 20241129, 20250228, 20250530, 20250829, 20251128, 20260227, 20260415}},
    {target, 20240228, 20260415, {3, business_day_convention::modified_following, from_start,
                                  date_generation::forward},
     {20240228, 20240528, 20240828, 20241128, 20250228, 20250528, 20250828, 20251128, 20260227, 20260415}},
};

// Objects at namespace scope in one source file are initialised in the order of their definitions.
// The date lists must therefore stay above these vectors, and these vectors above the calendars
// that take their data pointers.
const std::vector<std::int32_t> target_holidays = ordinals(target_holiday_dates);
const std::vector<std::int32_t> uk_holidays = ordinals(uk_holiday_dates);
// The calendar is given a pointer and a length, so the vector behind them must stay alive and
// unchanged. Both are constants that last for the whole run, so the pointer stays valid.
const business_calendar target_calendar{target_holidays.data(), target_holidays.size(), saturday_sunday};
const business_calendar uk_calendar{uk_holidays.data(), uk_holidays.size(), saturday_sunday};

// Returns a reference to one of the two shared calendars. Any value other than target gives the
// UK's, so a third calendar needs a change here and not only in the enum.
const business_calendar &calendar_of(calendar_id id) { return id == target ? target_calendar : uk_calendar; }

}  // namespace

// A round trip alone would also pass if both conversions shared the same mistake, such as a
// skipped day. So the test also demands that each date is the calendar's successor of the one
// before, starting from a date known to lie in year 1.
TEST(DayOrdinal, EveryOrdinalRoundTripsAndFollowsTheDayBefore) {
    year_month_day previous = date_of_ordinal(min_ordinal);
    EXPECT_EQ(previous.year, 1);
    for (int date = min_ordinal + 1; date <= max_ordinal; ++date) {
        const year_month_day civil = date_of_ordinal(date);
        ASSERT_EQ(date_ordinal(civil.year, civil.month, civil.day), date);
        // The ordinary step: same month, day one higher. From 14 to 15 March it holds, and the
        // other condition does not.
        const bool next_day = civil.year == previous.year && civil.month == previous.month
                              && civil.day == previous.day + 1;
        // The step over a month end: the day returns to 1, and the day before must have been the
        // last of its month. From 29 February 2024 to 1 March this needs last_day_of_month to give
        // 29, so that function is checked for every month of every year too. The last part covers
        // 31 December to 1 January, where the year goes up by one.
        const bool next_month = civil.day == 1 && previous.day == last_day_of_month(previous.year, previous.month)
                                && (civil.month == previous.month + 1
                                    || (civil.month == 1 && previous.month == 12 && civil.year == previous.year + 1));
        // Stops at the first break, because every later date would be compared with a sequence
        // that has already gone wrong.
        ASSERT_TRUE(next_day || next_month) << date;
        // Moves on only after the check, so the next date is measured against one that has passed.
        previous = civil;
    }
}

TEST(BusinessCalendar, WeekendsHolidaysAndDaysOutsideTheYearsAreNoBusinessDays) {
    // The Thursday before Easter is an ordinary business day; the days after it are closed, the
    // first by the holiday list and the other two by the weekend.
    EXPECT_TRUE(target_calendar.is_business_day(ordinal(20240328)));
    EXPECT_FALSE(target_calendar.is_business_day(ordinal(20240329)));  // Good Friday
    EXPECT_FALSE(target_calendar.is_business_day(ordinal(20240330)));  // Saturday
    EXPECT_FALSE(target_calendar.is_business_day(ordinal(20240331)));  // Sunday
    // The same Good Friday is open where only weekends close, which shows that the holiday list
    // alone closed it above. Likewise the Saturday below is open in a calendar that closes
    // nothing.
    EXPECT_TRUE(weekends_only.is_business_day(ordinal(20240329)));
    EXPECT_TRUE(calendar_days.is_business_day(ordinal(20240330)));
    // Even a calendar without closed days must refuse an ordinal that stands for no date: 0 is one
    // before the first day, and max_ordinal + 1 one after the last. INT_MIN is there because
    // subtracting from it to find a weekday or an index would overflow, so the range has to be
    // checked first.
    for (const business_calendar *calendar : {&calendar_days, &weekends_only, &target_calendar}) {
        EXPECT_FALSE(calendar->is_business_day(0));
        EXPECT_FALSE(calendar->is_business_day(max_ordinal + 1));
        EXPECT_FALSE(calendar->is_business_day(INT_MIN));
    }
}

// Good Friday, 29 March 2024, shows all the rules at once. Following passes the weekend and Easter
// Monday and gives 2 April. That is in another month, so modified following turns back to 28
// March, the date preceding gives. For Easter Monday, 1 April, it is the mirror image: preceding
// gives 28 March, and modified preceding turns forward to 2 April.
TEST(BusinessCalendar, AdjustsAsQuantLibDoes) {
    for (calendar_id id : {target, uk}) {
        // Each row is run under both calendars, so a row without UK dates also claims that the two
        // agree. Saturday 2 May 2026 shows how far apart they can be: under preceding, TARGET goes
        // back to 30 April because 1 May is its holiday, while the UK stops at 1 May.
        for (const adjust_case &c : adjust_cases) {
            for (int i = 0; i < 5; ++i) {
                // A missing result becomes 0 here and fails against the table, as every row
                // expects a date.
                EXPECT_EQ(yyyymmdd(adjust(ordinal(c.date), conventions[i], calendar_of(id))), c.expected_under(id)[i])
                    << "calendar " << id << ", " << c.date << ", convention " << i;
            }
        }
    }
}

// Moving two days from Thursday 23 December 2021 counts the 24th and then the next open day. For
// TARGET that is Monday the 27th; the UK is closed on the 27th and 28th and arrives on the 29th.
// The rows that start on a closed day pin a finer point: from 29 March 2024 both 0 and 1 give 2
// April, since the first business day after the start already counts as one, while -1 gives 28
// March.
TEST(BusinessCalendar, AdvancesByBusinessDaysAsQuantLibDoes) {
    for (calendar_id id : {target, uk}) {
        for (const advance_case &c : advance_cases) {
            EXPECT_EQ(yyyymmdd(calendar_of(id).advance(ordinal(c.date), c.business_days)), c.expected_under(id))
                << "calendar " << id << ", " << c.date << " + " << c.business_days;
        }
    }
}

TEST(BusinessCalendar, CalendarDaysAdvanceByDaysAndAdjustNothing) {
    // With no closed days, two days after a Friday is the Sunday, and one day before 1 March 2024
    // is the leap day.
    EXPECT_EQ(yyyymmdd(calendar_days.advance(ordinal(20240329), 2)), 20240331);
    EXPECT_EQ(yyyymmdd(calendar_days.advance(ordinal(20240301), -1)), 20240229);
    // The same start and count with weekends closed: Monday 1 April counts as the first day,
    // because this calendar knows no Easter Monday, and Tuesday is the second.
    EXPECT_EQ(yyyymmdd(weekends_only.advance(ordinal(20240329), 2)), 20240402);
    // A Saturday stays where it is under all five conventions, since adjusting only moves days
    // that are closed and here none is.
    for (business_day_convention convention : conventions) {
        EXPECT_EQ(yyyymmdd(adjust(ordinal(20240330), convention, calendar_days)), 20240330);
    }
}

TEST(BusinessCalendar, MovesPastTheFirstOrLastDayHaveNoResult) {
    // Making both outermost days holidays leaves no open day beyond them, so a roll outward from
    // either has nowhere to go. With weekends closed too, the neighbours inward are a Tuesday and
    // a Thursday and thus open.
    const std::vector<std::int32_t> ends = {min_ordinal, max_ordinal};  // a Monday and a Friday
    const business_calendar closed_at_the_ends{ends.data(), ends.size(), saturday_sunday};
    // Rolling must stop at the edge of the supported years and report no date, rather than return
    // an ordinal that no date matches.
    EXPECT_FALSE(closed_at_the_ends.roll_forward(max_ordinal));
    EXPECT_FALSE(closed_at_the_ends.roll_backward(min_ordinal));
    // Rolling inward from the same closed day still works and needs a single step.
    EXPECT_EQ(closed_at_the_ends.roll_backward(max_ordinal), max_ordinal - 1);
    EXPECT_FALSE(adjust(max_ordinal, business_day_convention::following, closed_at_the_ends));
    // Modified following falls back to the previous business day when the next is beyond the years.
    EXPECT_EQ(adjust(max_ordinal, business_day_convention::modified_following, closed_at_the_ends),
              max_ordinal - 1);
    // The mirror of the case above: no business day lies before the first day, so modified
    // preceding goes to the next one. The plain conventions have no such second direction and give
    // no result.
    EXPECT_EQ(adjust(min_ordinal, business_day_convention::modified_preceding, closed_at_the_ends),
              min_ordinal + 1);
    // Both ends are tried on a calendar that walks past weekends, where running out of days has to
    // end the walk.
    EXPECT_FALSE(weekends_only.advance(max_ordinal, 1));
    EXPECT_FALSE(weekends_only.advance(min_ordinal, -1));
    // This count has no positive counterpart in an int, so code that negated it in that type to
    // walk backward would overflow.
    EXPECT_FALSE(weekends_only.advance(min_ordinal, INT_MIN));
    // Adding this count to the start as ints would overflow and might wrap to a small number that
    // looks like a date. The sum has to be refused before it is formed in so narrow a type.
    EXPECT_FALSE(calendar_days.advance(max_ordinal - 5, INT_MAX));
    // The move would end on ordinal 1, a real date, so a check of the result alone would let it
    // through. The start has to be a date as well.
    EXPECT_FALSE(calendar_days.advance(0, 1));
    // Unadjusted returns its input unmoved, yet an ordinal beyond the last day must still give no
    // result.
    EXPECT_FALSE(adjust(max_ordinal + 1, business_day_convention::unadjusted, calendar_days));
}

TEST(BusinessCalendar, ACalendarWithoutBusinessDaysFindsNone) {
    // All seven weekdays are closed and the holiday list is empty, given as a null pointer with
    // length 0. A search for an open day here can only end at the first or last supported day, so
    // these calls check that it does end.
    const business_calendar closed{nullptr, 0, every_weekday};
    EXPECT_FALSE(closed.roll_forward(ordinal(20240101)));
    EXPECT_FALSE(closed.roll_backward(ordinal(20240101)));
    EXPECT_FALSE(closed.advance(ordinal(20240101), 1));
    // The month exists, but it has no last business day to return, so there is no result instead
    // of a closed date.
    EXPECT_FALSE(month_end(ordinal(20240101), 1, closed));
}

// The step-by-step oracle's add_months (oracles/stepwise_builder.py), whose
// results these are: the same day, clipped to the end of a shorter month.
TEST(Tenor, AddMonthsClipsToTheMonthEndAsTheOracleDoes) {
    // The rows come in kinds. Clipping follows the leap-year rules: February has 29 days in 2024
    // and 2000 but 28 in 2023 and 2100. Steps back cross years, as in 13 months before January
    // 2024. The last two span the whole range: 9998 years and 11 months are 9998 * 12 + 11 =
    // 119,987 months, from January of year 1 to December 9999 and back, both times keeping the
    // 31st.
    const struct {
        int date;
        // As wide as the argument is allowed to be; the next test passes the limits of this type
        // through the same function.
        long long months;
        int expected;
    } cases[] = {
        {20240131, 1, 20240229},       {20240131, 13, 20250228},   {20230131, 1, 20230228},
        {20240331, -1, 20240229},      {20240229, 12, 20250228},   {20240229, 48, 20280229},
        {20240831, -6, 20240229},      {20241115, 3, 20250215},    {20240115, -13, 20221215},
        {21000129, 1, 21000228},       {20000130, 1, 20000229},    {10131, 119987, 99991231},
        {99991231, -119987, 10131},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(yyyymmdd(add_months(ordinal(c.date), c.months)), c.expected) << c.date << " + " << c.months;
        // Without the end-of-month rule the calendar plays no part.
        EXPECT_EQ(yyyymmdd(add_months(ordinal(c.date), c.months, false, target_calendar)), c.expected);
    }
}

TEST(Tenor, AddMonthsBeyondTheYearsHasNoResult) {
    // One month past December 9999 and one before January of year 1: the nearest steps that leave
    // the range.
    EXPECT_FALSE(add_months(max_ordinal, 1));
    EXPECT_FALSE(add_months(min_ordinal, -1));
    // Adding either limit to a month count already overflows or lands far outside, so the size of
    // the step has to be judged before the sum is formed.
    EXPECT_FALSE(add_months(ordinal(20240115), LLONG_MAX));
    EXPECT_FALSE(add_months(ordinal(20240115), LLONG_MIN));
    // One month after ordinal 0 might look like a valid date, but 0 is no date to start from.
    EXPECT_FALSE(add_months(0, 1));
    // The month end asked for lies in year 10000, so the calendar is of no help, even one with
    // every day open.
    EXPECT_FALSE(month_end(max_ordinal, 1, calendar_days));
    // Three days before the last day, one week is four days too many. This goes through the tenor
    // function, which has to pass on the missing result for every unit.
    EXPECT_FALSE(advance(max_ordinal - 3, {1, tenor_unit::weeks}, business_day_convention::unadjusted, false,
                         calendar_days));
    // Turned into months this is 2,147,483,647 * 12, about 25.8 billion, which does not fit in an
    // int; the product must be formed in a wider type or refused beforehand.
    EXPECT_FALSE(advance(ordinal(20240115), {INT_MAX, tenor_unit::years}, business_day_convention::unadjusted, false,
                         calendar_days));
}

// Take 28 March 2024, a Thursday and the last open day of its month under TARGET. One month on
// without the end-of-month rule is Sunday 28 April, which following moves to the 29th. With the
// rule the start counts as a month end, so the result is 30 April. The unadjusted column stays at
// 28 April in both rows, because under that convention a month end is the last calendar day, and
// 28 March is not.
TEST(Tenor, AdvancesAsQuantLibDoes) {
    for (calendar_id id : {target, uk}) {
        for (const tenor_case &c : tenor_cases) {
            // The index picks the convention and the table's column together. It is also what the
            // failure message prints: 0 is unadjusted and 4 is modified preceding.
            for (int i = 0; i < 5; ++i) {
                // Five conventions on one row also show where the month-end rule and the
                // convention interact. Two months from 31 January 2024 end on Sunday 31 March:
                // following gives 2 April without the rule, but 28 March with it.
                EXPECT_EQ(yyyymmdd(advance(ordinal(c.start), c.period, conventions[i], c.end_of_month,
                                           calendar_of(id))),
                          c.expected_under(id, i))
                    << "calendar " << id << ", " << c.start << " + " << c.period.count << " unit "
                    << static_cast<int>(c.period.unit) << (c.end_of_month ? " eom" : "") << ", convention " << i;
            }
        }
    }
}

// The unadjusted date is the one a swap schedule is generated from: the
// month's date, or its last business day under the end-of-month rule, not
// yet moved by the convention.
TEST(Tenor, UnadjustedAdvanceStopsBeforeTheConvention) {
    // Fixes the TARGET calendar and converts to and from written dates, so each line below reads
    // as start, tenor, convention, month-end rule and expected date. The convention matters even
    // though no adjustment is made, since it decides what a month end is.
    const auto unadjusted = [](int start, tenor period, business_day_convention convention, bool end_of_month) {
        return yyyymmdd(unadjusted_advance(ordinal(start), period, convention, end_of_month, target_calendar));
    };
    // 31 March 2024 is a Sunday and is returned as it is. With the rule on, the next line gives
    // the 28th, the last open day of March, so the date is already a business day before any
    // convention is applied.
    EXPECT_EQ(unadjusted(20240131, {2, tenor_unit::months}, business_day_convention::following, false), 20240331);
    EXPECT_EQ(unadjusted(20240131, {2, tenor_unit::months}, business_day_convention::following, true), 20240328);
    // Unadjusted, a month end is the month's last calendar day.
    EXPECT_EQ(unadjusted(20240131, {2, tenor_unit::months}, business_day_convention::unadjusted, true), 20240331);
    // A week is seven calendar days whatever the calendar says; here the result happens to be
    // open.
    EXPECT_EQ(unadjusted(20240328, {1, tenor_unit::weeks}, business_day_convention::preceding, false), 20240404);
    // Days are counted as business days, unlike weeks: from the Thursday before Easter, one day
    // leads to 2 April. The unadjusted convention does not switch that off.
    EXPECT_EQ(unadjusted(20240328, {1, tenor_unit::days}, business_day_convention::unadjusted, false), 20240402);
    // Ties the two functions together on every row of the table: adjusting the unadjusted date
    // must give exactly what advance gives. If one of them changed its handling of month ends or
    // days alone, a schedule and a tenor could end on different dates.
    for (const tenor_case &c : tenor_cases) {
        for (business_day_convention convention : conventions) {
            const std::optional<int> date =
                unadjusted_advance(ordinal(c.start), c.period, convention, c.end_of_month, target_calendar);
            // The optional is dereferenced in the next statement, which is undefined if it is
            // empty, so the check must end the test and not only record a failure.
            ASSERT_TRUE(date) << c.start;
            EXPECT_EQ(advance(ordinal(c.start), c.period, convention, c.end_of_month, target_calendar),
                      adjust(*date, convention, target_calendar))
                << c.start;
        }
    }
}

// Every unit meets every count, as each unit scales differently: weeks multiply by 7 and years by
// 12 months, where the limits of the type overflow, while days go to the calendar unscaled.
TEST(Tenor, CountsBeyondTheYearsHaveNoResultInAnyUnit) {
    for (tenor_unit unit : {tenor_unit::days, tenor_unit::weeks, tenor_unit::months, tenor_unit::years}) {
        // The two smaller counts overflow nothing but still leave the range. There are 3,652,059
        // days in all, so max_ordinal + 1 days forward or 4,000,000 days back pass the edge from
        // any start, and in the larger units even more so.
        for (long long count : {LLONG_MAX, LLONG_MIN, static_cast<long long>(max_ordinal) + 1, -4'000'000LL}) {
            // The three calendars differ in what they have to do: one closes nothing, one has
            // weekends and one holidays as well. Each must give up at the edge and not return a
            // date.
            for (const business_calendar *calendar : {&calendar_days, &weekends_only, &target_calendar}) {
                EXPECT_FALSE(unadjusted_advance(ordinal(20240115), {count, unit}, business_day_convention::following,
                                                true, *calendar))
                    << count << " unit " << static_cast<int>(unit);
            }
        }
    }
    // The longest move that still has a result: the first ordinal is 1, so max_ordinal - 1 days
    // reach the last day exactly. Together with the reverse below it shows that the limit on the
    // count is not drawn too tight.
    EXPECT_EQ(advance(min_ordinal, {max_ordinal - 1, tenor_unit::days}, business_day_convention::unadjusted, false,
                      calendar_days),
              max_ordinal);
    EXPECT_EQ(advance(max_ordinal, {1 - max_ordinal, tenor_unit::days}, business_day_convention::unadjusted, false,
                      calendar_days),
              min_ordinal);
}

// Without holidays or weekend days a count of business days is plain
// arithmetic; it must agree with walking the days one by one, as a calendar
// with a single holiday far away does.
TEST(BusinessCalendar, CalendarDaysCountAsAWalkOfTheDaysWould) {
    // The single holiday is the very last day. The starts and counts below never get there: the
    // latest is max_ordinal - 60, and 45 days on from it is still 15 days short. So the calendar
    // behaves as if every day were open without being recognised as such.
    const std::vector<std::int32_t> far_away = {max_ordinal};
    const business_calendar walking{far_away.data(), far_away.size(), no_weekend};
    // Makes sure that the comparison means something. If both calendars reported every day as
    // open, they would answer in the same way, and the loop would compare a result with itself.
    ASSERT_FALSE(walking.every_day_is_a_business_day());
    ASSERT_TRUE(calendar_days.every_day_is_a_business_day());
    // The starts are chosen for what lies around them: a leap day, the first days and the last
    // weeks. From min_ordinal + 3, which is ordinal 4, three days back reach ordinal 1, and from
    // four days back on both calendars must have no result. Empty optionals compare equal, so
    // agreeing on failure passes as well.
    for (int start : {ordinal(20240229), min_ordinal + 3, max_ordinal - 60}) {
        for (long long n = -45; n <= 45; ++n) {
            EXPECT_EQ(calendar_days.advance(start, n), walking.advance(start, n)) << start << " + " << n;
        }
    }
}

// In the second row the end is 15 May 2026 and the step six months, so the dates fall on the 15th
// and the first period is short, from 3 January to 15 May 2024. 15 November 2025 is a Saturday and
// moves to the 17th. The forward row below it keeps the 3rd instead and leaves the short period at
// the end.
TEST(Schedule, GivesQuantLibsAdjustedDates) {
    // Declared outside the loop and reused, so each call must replace what the last one left.
    // Appending to it would show up as extra dates from the second case on.
    std::vector<int> unadjusted;
    std::vector<int> adjusted;
    for (const schedule_case &c : schedule_cases) {
        // Stops the test on failure, because the calls to front and back below are undefined on an
        // empty vector.
        ASSERT_TRUE(make_schedule(ordinal(c.start), ordinal(c.end), c.rule, calendar_of(c.calendar), unadjusted,
                                  adjusted));
        std::vector<int> dates;
        // The two results run in parallel: entry i of one is the adjusted form of entry i of the
        // other. A date dropped from one must be dropped from both. From 1 March to 2 June 2024
        // under preceding, the step back to Saturday 2 March would adjust to 1 March, the start
        // itself, so the schedule has two dates and not three.
        for (std::size_t i = 0; i < adjusted.size(); ++i) {
            dates.push_back(yyyymmdd(adjusted[i]));
            EXPECT_EQ(adjust(unadjusted[i], c.rule.convention, calendar_of(c.calendar)), adjusted[i]);
        }
        EXPECT_EQ(dates, c.adjusted) << "calendar " << c.calendar << ", " << c.start << " to " << c.end;
        // The first and last unadjusted dates are the ones given, also when they are closed days.
        // The schedule ending on Sunday 15 June 2025 has the 15th here and the 16th among its
        // adjusted dates.
        EXPECT_EQ(unadjusted.front(), ordinal(c.start));
        EXPECT_EQ(unadjusted.back(), ordinal(c.end));
    }
}

// Without a calendar, generated backward, the period ends after the start are
// those of the step-by-step oracle's payment_dates (oracles/stepwise_builder.py),
// whose results these are.
TEST(Schedule, UnadjustedBackwardDatesAreTheOraclesPaymentDates) {
    // Here the step is varied along with how the end meets the month. From 31 January 2034 back by
    // six months the dates alternate between January and July and always keep the 31st; from 29
    // February 2028 back by a year they are clipped to the 28th where there is no leap day, and
    // the 29th is not lost for good.
    const struct {
        int start;
        int end;
        int months;
        std::vector<int> payments;
    } cases[] = {
        {20240104, 20260104, 12, {20250104, 20260104}},
        {20240104, 20250301, 6, {20240301, 20240901, 20250301}},
        {20240102, 20340131, 6, {20240131, 20240731, 20250131, 20250731, 20260131, 20260731, 20270131,
                                 20270731, 20280131, 20280731, 20290131, 20290731, 20300131, 20300731,
                                 20310131, 20310731, 20320131, 20320731, 20330131, 20330731, 20340131}},
        {20231130, 20260228, 3, {20240228, 20240528, 20240828, 20241128, 20250228, 20250528, 20250828,
                                 20251128, 20260228}},
        {20240229, 20280229, 12, {20250228, 20260228, 20270228, 20280229}},
    };
    std::vector<int> unadjusted;
    std::vector<int> adjusted;
    for (const auto &c : cases) {
        // The month-end rule and the generation are left to their defaults, and the rows depend on
        // these being never and backward. The row from 30 November 2023 to 28 February 2026 shows
        // it: both ends are the last day of their month, yet the dates between stay on the 28th.
        const schedule_rule rule{c.months, business_day_convention::unadjusted};
        ASSERT_TRUE(make_schedule(ordinal(c.start), ordinal(c.end), rule, calendar_days, unadjusted, adjusted));
        // With no adjustment the two vectors must agree in length as well as in content, so
        // nothing was dropped from only one of them.
        EXPECT_EQ(unadjusted, adjusted);
        std::vector<int> payments;
        // Starts at 1 because entry 0 is the start of the first period, on which nothing is paid;
        // the payment list holds period ends only.
        for (std::size_t i = 1; i < unadjusted.size(); ++i) {
            payments.push_back(yyyymmdd(unadjusted[i]));
        }
        EXPECT_EQ(payments, c.payments) << c.start << " to " << c.end;
    }
}

// Where QuantLib's schedules differ, on purpose: our month-end rule is one for
// tenors and schedules. Under following, QuantLib's schedule rolls to the
// month's last calendar day and then into the next month; ours stays on the
// last business day, as its tenor arithmetic does. Unadjusted, a month end is
// the month's last calendar day, not its last business day (QuantLib takes an
// end on 2025-08-29, a Friday, for a month end and rolls to 2025-05-31).
TEST(Schedule, KeepsToOneMonthEndRuleWhereQuantLibsSchedulesDiffer) {
    std::vector<int> unadjusted;
    std::vector<int> adjusted;
    // The end, Monday 30 June 2025, is a month end, so the rule applies to the dates between. June
    // 2024 ends on a Sunday, so its date is Friday the 28th. That is already a business day, and
    // following has nothing left to move.
    const schedule_rule following{3, business_day_convention::following, always};
    ASSERT_TRUE(make_schedule(ordinal(20240229), ordinal(20250630), following, target_calendar, unadjusted,
                              adjusted));
    std::vector<int> dates;
    for (int date : adjusted) {
        dates.push_back(yyyymmdd(date));
    }
    // QuantLib: 20240229, 20240402, 20240701, 20240930, 20241231, 20250331, 20250630
    EXPECT_EQ(dates, (std::vector<int>{20240229, 20240328, 20240628, 20240930, 20241231, 20250331, 20250630}));

    // 29 August 2025 is the last business day of its month but not the last calendar day.
    // Unadjusted takes only the latter for a month end, so the dates keep to the 29th, clipped to
    // the 28th in February 2025.
    const schedule_rule unadjusted_rule{3, business_day_convention::unadjusted, always};
    ASSERT_TRUE(make_schedule(ordinal(20240328), ordinal(20250829), unadjusted_rule, target_calendar, unadjusted,
                              adjusted));
    // The list still holds the dates of the first schedule; without this the second comparison
    // would see both.
    dates.clear();
    for (int date : adjusted) {
        dates.push_back(yyyymmdd(date));
    }
    // QuantLib: 20240328, 20240531, 20240831, 20241130, 20250228, 20250531, 20250829
    EXPECT_EQ(dates, (std::vector<int>{20240328, 20240529, 20240829, 20241129, 20250228, 20250529, 20250829}));
}

TEST(Schedule, ForwardGenerationLeavesAShortLastPeriodAndBackwardAShortFirst) {
    std::vector<int> unadjusted;
    std::vector<int> adjusted;
    // Steps of six months from 15 January 2024 reach 15 July and 15 January 2025. The next, 15
    // July 2025, is past the end, so the end closes a period of about six weeks.
    ASSERT_TRUE(make_schedule(ordinal(20240115), ordinal(20250301), {6, business_day_convention::unadjusted, never,
                                                                     date_generation::forward},
                              calendar_days, unadjusted, adjusted));
    EXPECT_EQ(unadjusted, ordinals({20240115, 20240715, 20250115, 20250301}));
    // The same start, end and step with the generation left out, which means backward. From 1
    // March 2025 the steps reach 1 September and 1 March 2024, and the next would be before the
    // start, so the short period now comes first.
    ASSERT_TRUE(make_schedule(ordinal(20240115), ordinal(20250301), {6, business_day_convention::unadjusted},
                              calendar_days, unadjusted, adjusted));
    EXPECT_EQ(unadjusted, ordinals({20240115, 20240301, 20240901, 20250301}));
    // One period shorter than the months.
    ASSERT_TRUE(make_schedule(ordinal(20240115), ordinal(20240201), {12}, weekends_only, unadjusted, adjusted));
    // The first step already passes the start, so only the two ends remain. They still make one
    // period, which is the smallest schedule there is.
    EXPECT_EQ(unadjusted, ordinals({20240115, 20240201}));
}

TEST(Schedule, ReachesTheFirstAndLastDays) {
    std::vector<int> unadjusted;
    std::vector<int> adjusted;
    // Backward from 20 February of year 1, the first step gives 20 January. The next has no date
    // at all, and generation must take that as having passed the start, not as a failure of the
    // whole schedule.
    ASSERT_TRUE(make_schedule(min_ordinal, ordinal(10220), {1}, weekends_only, unadjusted, adjusted));
    EXPECT_EQ(unadjusted, ordinals({10101, 10120, 10220}));  // one month before is in year 0
    // The forward counterpart: after 15 December 9999 the next step falls in year 10000. The
    // schedule closes with the end it was given, the last supported day, which is a Friday and
    // needs no adjustment.
    ASSERT_TRUE(make_schedule(ordinal(99991115), max_ordinal, {1, business_day_convention::modified_following,
                                                                    never, date_generation::forward},
                              weekends_only, unadjusted, adjusted));
    EXPECT_EQ(unadjusted, ordinals({99991115, 99991215, 99991231}));
}

TEST(Schedule, RefusesWhatHasNoSchedule) {
    // Filled beforehand, so that the check for empty vectors can tell a call that clears its
    // results from one that merely returns false and leaves old ones in place.
    std::vector<int> unadjusted{1, 2};
    std::vector<int> adjusted{1, 2};
    const std::vector<std::int32_t> last_day = {max_ordinal};
    // Closed on the last supported day, so an end there has no following business day to move to.
    const business_calendar closed_on_the_last_day{last_day.data(), last_day.size(), saturday_sunday};
    const struct {
        int start;
        int end;
        schedule_rule rule;
        // A reference, so one row can name a shared calendar and another write one in place. The
        // last row's calendar is a temporary, which lives as long as the array because it is bound
        // by brace initialisation of an aggregate. If this struct were given a constructor taking
        // the reference, that extension would be lost and the reference would dangle.
        const business_calendar &calendar;
    } cases[] = {
        {ordinal(20240115), ordinal(20240115), {3}, calendar_days},  // no period
        {ordinal(20240115), ordinal(20240114), {3}, calendar_days},
        {ordinal(20240115), ordinal(20250115), {0}, calendar_days},
        {ordinal(20240115), ordinal(20250115), {-3}, calendar_days},
        {0, ordinal(20250115), {3}, calendar_days},
        {ordinal(20240115), max_ordinal + 1, {3}, calendar_days},
        {ordinal(20240302), ordinal(20240303), {3, business_day_convention::following}, weekends_only},  // one day
        {ordinal(99991115), max_ordinal, {1, business_day_convention::following}, closed_on_the_last_day},
        {ordinal(20240115), ordinal(20250115), {3}, {nullptr, 0, every_weekday}},
    };
    // The rows fail for different reasons. An end on or before the start leaves no period, and a
    // step of zero or fewer months would never get from one end to the other. Ordinals outside the
    // range are no dates. On Saturday 2 and Sunday 3 March 2024 both ends move to Monday the 4th,
    // so the one period shrinks to nothing. In the last two rows, a date that has to be adjusted
    // has no business day to go to.
    for (const auto &c : cases) {
        EXPECT_FALSE(make_schedule(c.start, c.end, c.rule, c.calendar, unadjusted, adjusted)) << c.start;
        // A refused call leaves both vectors empty, so a caller that overlooks the return value
        // finds no dates rather than half a schedule or the one from the call before.
        EXPECT_TRUE(unadjusted.empty() && adjusted.empty());
    }
}
