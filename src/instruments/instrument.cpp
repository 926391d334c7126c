/*
 * Checks a quoted instrument's codes and how they combine, throwing at the first rule broken. The
 * range checks come first, then the pairing of futures with contract months, then the rules that
 * hold only for a start other than spot. The instrument is not changed.
 */
#include "instruments/instrument.h"

#include <stdexcept>
#include <string>

namespace ostrel::curves {

void check_instrument(const instrument &quoted) {
    // The enums have int as their underlying type, so a cast can put any int in them.
    const int kind = static_cast<int>(quoted.kind);
    if (kind < 0 || kind >= instrument_kind_count) {
        throw std::invalid_argument("instrument kind code " + std::to_string(kind) + " is outside 0 to "
                                    + std::to_string(instrument_kind_count - 1));
    }
    const int unit = static_cast<int>(quoted.unit);
    if (unit < 0 || unit >= maturity_unit_count) {
        throw std::invalid_argument("maturity unit code " + std::to_string(unit) + " is outside 0 to "
                                    + std::to_string(maturity_unit_count - 1));
    }
    const bool contract_month = quoted.unit == maturity_unit::imm_quarter || quoted.unit == maturity_unit::calendar_month;
    // The inequality catches both mismatches: a future on another unit, and another kind on a
    // contract month.
    if ((quoted.kind == instrument_kind::future) != contract_month) {
        throw std::invalid_argument("maturity unit code " + std::to_string(unit)
                                    + (contract_month ? " is a future's, not of instrument kind code "
                                                      : " is not a future's contract month, for instrument kind code ")
                                    + std::to_string(kind));
    }
    // Only 0 days counts as spot: a start of 0 weeks goes on to the checks below, so a deposit
    // carrying it is refused.
    if (quoted.starts_at_spot()) {
        return;
    }
    const auto dated = [](maturity_unit code) {
        return code == maturity_unit::days || code == maturity_unit::weeks || code == maturity_unit::months
               || code == maturity_unit::years || code == maturity_unit::end_date;
    };
    // start_unit has had no range check, but this list of accepted units also turns away codes
    // outside the enum.
    if (!dated(quoted.start_unit)) {
        throw std::invalid_argument("start unit code " + std::to_string(static_cast<int>(quoted.start_unit))
                                    + " is not a tenor's or an end date's");
    }
    if (quoted.kind != instrument_kind::swap && quoted.kind != instrument_kind::ois) {
        throw std::invalid_argument("only a swap or an OIS starts after spot");
    }
    if (!dated(quoted.unit)) {
        throw std::invalid_argument("an instrument with a start ends on a tenor or an end date");
    }
    if (quoted.start_count < 0) {
        throw std::invalid_argument("start count " + std::to_string(quoted.start_count) + " is negative");
    }
}

}  // namespace ostrel::curves
