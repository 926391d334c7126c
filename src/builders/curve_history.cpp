/*
 * Builds a curve per date with one reused builder and appends its pillars to flat arrays, which
 * the offsets split by date. The stored node rates let a single curve be loaded again later
 * without solving.
 */
#include "builders/curve_history.h"

#include "builders/curve_builder.h"

#include <stdexcept>

namespace ostrel::curves {

curve_history build_history(const std::int32_t *todays, std::size_t count, const instrument *instruments,
                            const std::int64_t *quote_offsets, const curve_conventions &conventions) {
    curve_history history;
    history.offsets.reserve(count + 1);
    history.offsets.push_back(0);
    curve_builder builder;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t first = quote_offsets[k];
        const auto quotes = static_cast<std::size_t>(quote_offsets[k + 1] - first);
        // The results are copied out within the same iteration because the next date's build
        // reuses this builder. A failure is kept with its date index and adds no pillars.
        if (auto failed = builder.build(todays[k], instruments + first, quotes, conventions)) {
            history.failures.emplace_back(k, std::move(*failed));
        } else {
            // Pillar j is the curve's node j + 1, after today's.
            const std::vector<double> &rates = builder.curve().rates();
            std::size_t node = 1;
            for (const pillar &point : builder.pillars()) {
                history.node_rates.push_back(rates[node++]);
                history.pillar_dates.push_back(point.date);
                history.pillar_instruments.push_back(point.instrument);
                history.zero_rates.push_back(point.zero_rate);
                history.discount_factors.push_back(point.discount_factor);
            }
        }
        // Runs for failed dates too, so offsets stay aligned with dates: 3 pillars, a failure,
        // then 2 pillars give 0, 3, 3, 5.
        history.offsets.push_back(static_cast<std::int64_t>(history.pillar_dates.size()));
    }
    return history;
}

zero_curve curve_of_nodes(std::int32_t today, const std::int32_t *dates, const double *node_rates,
                          std::size_t count, const curve_conventions &conventions) {
    zero_curve curve(today, conventions);
    // Starting from today makes the first comparison refuse a pillar dated today, and duplicates
    // fail the same test.
    std::int32_t previous = today;
    for (std::size_t j = 0; j < count; ++j) {
        if (dates[j] <= previous) {
            throw std::invalid_argument("pillar dates must be after today and increasing");
        }
        previous = dates[j];
    }
    curve.load_nodes(dates, node_rates, count);
    return curve;
}

}  // namespace ostrel::curves
