// A quoted instrument: its kind, its maturity and its quote.
#pragma once

#include <cstdint>

namespace ostrel::curves {

// Exported with their names as ostrel_curves._engine.InstrumentKind and MaturityUnit.
// A basis swap pays the forecast curve's index plus the quoted spread against
// the index of another forecast curve; it is built only on those curves.
enum class instrument_kind : int { deposit = 0, swap = 1, fra = 2, ois = 3, future = 4, basis = 5 };
constexpr int instrument_kind_count = 6;

// A tenor counted from spot (days, weeks, months, years); an end date given
// as a day ordinal; an overnight deposit starting today (count 0, ON) or the
// next business day (count 1, TN); or a FRA's start and end in months from
// spot, packed as start << 32 | end. A future's contract month, counted as
// year * 12 + month - 1: a three-month contract from the month's IMM date (its
// third Wednesday) to the IMM date three months later (imm_quarter), or a
// one-month contract over the calendar month (calendar_month); a future has
// one of these two units and no other kind has them.
enum class maturity_unit : int { days = 0, weeks = 1, months = 2, years = 3, end_date = 4, overnight = 5,
                                 forward_months = 6, imm_quarter = 7, calendar_month = 8 };
constexpr int maturity_unit_count = 9;

// A swap or OIS may start after spot: its start is a unit and count like its
// end, a tenor counted from spot (days to years) or a date's ordinal
// (end_date). The default, 0 days, is spot itself, and every other instrument
// keeps it.
struct instrument {
    instrument_kind kind;
    maturity_unit unit;
    std::int64_t count;  // tenor units, the end date's ordinal, or as the unit says
    double rate;  // a future's: its forward rate, the rate its price implies less its convexity adjustment
    maturity_unit start_unit = maturity_unit::days;
    std::int64_t start_count = 0;

    bool starts_at_spot() const { return start_unit == maturity_unit::days && start_count == 0; }
};

// Throws std::invalid_argument for a kind or unit code outside its range, for
// a future without a contract month (or a contract month on another kind), and
// for a start other than spot on what is not a swap or OIS with a tenor or end
// date, or one whose unit is not a tenor's or an end date's.
void check_instrument(const instrument &quoted);

}  // namespace ostrel::curves
