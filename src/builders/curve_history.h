// Curves for many dates, each from its own quotes, into flat arrays: curve k's
// pillars are elements offsets[k] to offsets[k + 1] of the pillar arrays (none
// for a failed date). One builder serves every date, so each curve costs the
// same whatever came before it.
#pragma once

#include "builders/build_failure.h"
#include "scheduling/curve_conventions.h"
#include "instruments/instrument.h"
#include "curves/zero_curve.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ostrel::curves {

struct curve_history {
    std::vector<std::int64_t> offsets;  // one more than the dates
    std::vector<std::int32_t> pillar_dates;
    std::vector<std::int32_t> pillar_instruments;  // index into the date's own quotes
    std::vector<double> zero_rates;
    std::vector<double> discount_factors;
    // The curve's node rate at each pillar (its rate as the curve stores it),
    // from which curve_of_nodes makes the curve again for queries.
    std::vector<double> node_rates;
    std::vector<std::pair<std::size_t, build_failure>> failures;  // (date index, failure), by date
};

// Date k's quotes are instruments[quote_offsets[k]] to instruments[quote_offsets[k + 1]];
// quote_offsets has one more element than todays and does not decrease.
curve_history build_history(const std::int32_t *todays, std::size_t count, const instrument *instruments,
                            const std::int64_t *quote_offsets, const curve_conventions &conventions);

// The curve whose nodes are today and the pillars at `dates` with their node
// rates (curve_history's), in increasing date order: the curve that the
// build stored, for queries, under the conventions' time basis, compounding
// and interpolation. std::invalid_argument for dates not after today and
// increasing.
zero_curve curve_of_nodes(std::int32_t today, const std::int32_t *dates, const double *node_rates,
                          std::size_t count, const curve_conventions &conventions);

}  // namespace ostrel::curves
