/*
 * Checks that an instrument's codes are in range and that its kind and unit belong together,
 * throwing std::invalid_argument otherwise. The count and the rate are not examined.
 */
#include "curves/instrument.h"

#include <stdexcept>
#include <string>

namespace ostrel::curves {

void check_instrument(const instrument &quoted) {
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
    // Both sides are booleans, so this throws when exactly one holds: a future without a contract
    // month, or a contract month on another kind. A deposit with imm_quarter gives false != true
    // and is refused, with the first of the two messages.
    if ((quoted.kind == instrument_kind::future) != contract_month) {
        throw std::invalid_argument("maturity unit code " + std::to_string(unit)
                                    + (contract_month ? " is a future's, not of instrument kind code "
                                                      : " is not a future's contract month, for instrument kind code ")
                                    + std::to_string(kind));
    }
}

}  // namespace ostrel::curves
