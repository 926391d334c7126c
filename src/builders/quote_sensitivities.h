// How a built curve moves with its quotes, exactly, by differentiating through
// its bootstrap rather than by bumping and rebuilding. Each pillar's objective
// F(r; quote, inputs read from the curve so far) is zero at its root, so by the
// implicit function theorem dr/dq = -(dF/dq + dF/dinputs dinputs/dq) / dF/dr,
// and the inputs move with the earlier pillars' roots through the curve's
// interpolation: the pillars' sensitivities chain in pillar order into a
// lower-triangular matrix. The partial derivatives come from the objectives and
// the curve's reads evaluated on dual numbers, one direction at a time, at the
// roots the build found; the solver is not differentiated.
#pragma once

#include "builders/curve_builder.h"
#include "builders/objective_log.h"
#include "curves/zero_curve.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

// An underlying curve that a forecast curve was built on, with its node rates'
// derivatives in the quotes it moves with: row-major, one row per node (its
// keys()), `columns` wide. Those quotes come before the forecast curve's own,
// the first `columns` of them.
struct underlying_curve_risk {
    const zero_curve *curve = nullptr;
    const double *node_rows = nullptr;
    std::size_t columns = 0;
};

// Derivatives per unit of quote, in row-major matrices whose columns are the
// underlying curves' quotes (`prefix` of them, as their rows give them), then this
// curve's quotes in pillar order (column prefix + j: the quote of pillar j).
struct quote_sensitivities {
    std::size_t prefix = 0;
    std::size_t quotes = 0;  // every column: the prefix and this curve's
    std::vector<double> pillar_zero_rates;  // one row per pillar
    std::vector<double> zero_rates;         // one row per date asked for
    std::vector<double> discount_factors;   // one row per date asked for
    std::vector<double> node_rates;         // one row per node of the curve, for a curve built on this one
};

// The sensitivities of the curve and pillars of a successful build whose
// objectives went into `log`, with the zero rates and discount factors at
// `ordinals` (checked as the curve's queries check them). A forecast curve's
// build takes the risk of the curves it was built on.
quote_sensitivities sensitivities(const zero_curve &curve, const std::vector<pillar> &pillars,
                                  const objective_log &log, const std::int64_t *ordinals, std::size_t count,
                                  const underlying_curve_risk &discount = {}, const underlying_curve_risk &basis = {});

}  // namespace ostrel::curves
