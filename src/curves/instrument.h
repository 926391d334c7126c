// A quoted instrument: its kind, its maturity and its quote.
#pragma once

#include <cstdint>

namespace ostrel::curves {

enum class instrument_kind : int { deposit = 0, swap = 1 };
constexpr int instrument_kind_count = 2;

// A tenor counted from spot (days, weeks, months, years) or an end date given
// as a day ordinal.
enum class maturity_unit : int { days = 0, weeks = 1, months = 2, years = 3, end_date = 4 };
constexpr int maturity_unit_count = 5;

struct instrument {
    instrument_kind kind;
    maturity_unit unit;
    std::int64_t count;  // tenor units, or the end date's ordinal
    double rate;
};

// Throws std::invalid_argument for a kind or unit code outside its range.
void check_instrument(const instrument &quoted);

}  // namespace ostrel::curves
