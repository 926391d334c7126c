/*
 * Builds one curve per date and lays all pillars end to end in parallel columns, with offsets
 * marking where each date's pillars begin and end. A date that fails adds no pillars but still
 * gets its offset, and its failure is kept with its index.
 */
#include "curves/curve_history.h"

#include "curves/curve_builder.h"

namespace ostrel::curves {

curve_history build_history(const std::int32_t *todays, std::size_t count, const instrument *instruments,
                            const std::int64_t *quote_offsets, const curve_conventions &conventions) {
    curve_history history;
    history.offsets.reserve(count + 1);
    history.offsets.push_back(0);
    curve_builder builder;
    for (std::size_t k = 0; k < count; ++k) {
        // quote_offsets needs count + 1 entries. Instrument indices in the result count from this
        // date's first quote, not from the start of the array.
        const std::int64_t first = quote_offsets[k];
        const auto quotes = static_cast<std::size_t>(quote_offsets[k + 1] - first);
        if (auto failed = builder.build(todays[k], instruments + first, quotes, conventions)) {
            history.failures.emplace_back(k, std::move(*failed));
        } else {
            for (const pillar &point : builder.pillars()) {
                history.pillar_dates.push_back(point.date);
                history.pillar_instruments.push_back(point.instrument);
                history.zero_rates.push_back(point.zero_rate);
                history.discount_factors.push_back(point.discount_factor);
            }
        }
        // Pushed on success and failure alike: 2 pillars, a failure and 3 pillars give 0, 2, 2, 5.
        history.offsets.push_back(static_cast<std::int64_t>(history.pillar_dates.size()));
    }
    return history;
}

}  // namespace ostrel::curves
