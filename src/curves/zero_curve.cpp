/*
 * Holds a curve as parallel arrays of node keys and rates, with node times and ln DF beside them
 * unless it is linear zero without jumps, and answers reads from them. A reset fixes the
 * conventions and the starting node; nodes are then added one at a time or, for a global curve,
 * all at once with a fit. Reads use the two nodes of a segment, or the fit. The array queries
 * check all their ordinals and then repeat the single reads.
 */
#include "curves/zero_curve.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ostrel::curves {

// The array queries run this before writing any output, so a bad ordinal leaves `out` untouched
// and their casts to 32 bits lose nothing.
void check_ordinals(const std::int64_t *ordinals, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_ordinal_in_range(ordinals[i])) {
            throw std::invalid_argument("date ordinal " + std::to_string(ordinals[i]) + " at index "
                                        + std::to_string(i) + " is outside the years 1 to 9999");
        }
    }
}

zero_curve::zero_curve(std::int32_t today, const curve_conventions &conventions) { reset(today, conventions); }

void zero_curve::reset(std::int32_t today, const curve_conventions &conventions) {
    today_ = today;
    today_date_ = date_of_ordinal(today);
    time_basis_ = conventions.time_basis;
    compounding_ = checked_compounding_code(conventions.compounding);
    accrual_to_rate_ = conversion(conventions.compounding, ACCRUAL_TO_RATE);
    interpolation_ = conventions.interpolation;
    jumps_.assign(conventions);
    // Must be settled, with interpolation_, before the test below, which decides whether the curve
    // starts with a node or empty.
    global_ = is_smooth(interpolation_) || !jumps_.empty();
    keys_.clear();
    rates_.clear();
    times_.clear();
    log_dfs_.clear();
    if (log_linear() || global_) {  // the node of discount factor 1 at today; its rate is the first pillar's
        keys_.push_back(today);
        rates_.push_back(0.0);
        times_.push_back(0.0);
        log_dfs_.push_back(0.0);
    }
}

// Log-linear nodes are appended without a search, hence the increasing keys: 3% at 2 years stores
// a ln DF of -0.06.
void zero_curve::set_point(std::int32_t key, double rate) {
    if (log_linear()) {
        const double t = time_from_today(date_of_ordinal(key));
        keys_.push_back(key);
        rates_.push_back(rate);
        times_.push_back(t);
        log_dfs_.push_back(-rate * t);
        if (keys_.size() == 2) {
            rates_.front() = rate;  // ln DF linear from today: the zero rate is flat up to the first pillar
        }
        return;
    }
    set_curve_point(keys_, rates_, key, rate);
}

// `count` must not exceed the nodes present, as resizing upwards would add zero-valued ones.
void zero_curve::truncate(std::size_t count) {
    keys_.resize(count);
    rates_.resize(count);
    if (log_linear()) {
        times_.resize(count);
        log_dfs_.resize(count);
        if (count == 1) {
            rates_.front() = 0.0;  // as reset leaves it, before a first pillar
        }
    }
}

void zero_curve::load_nodes(const std::int32_t *keys, const double *values, std::size_t count) {
    if (global_) {
        set_nodes(keys, values, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        set_point(keys[i], values[i]);
        if (i == 0 && !log_linear()) {
            set_point(today_, values[0]);  // flat before the first pillar
        }
    }
}

void zero_curve::set_nodes(const std::int32_t *keys, const double *values, std::size_t count) {
    // Shrinks to today's node, which reset must already have placed, then refills after it.
    keys_.resize(1);
    rates_.resize(1);
    times_.resize(1);
    log_dfs_.resize(1);
    for (std::size_t i = 0; i < count; ++i) {
        keys_.push_back(keys[i]);
        rates_.push_back(values[i]);
        times_.push_back(time_from_today(date_of_ordinal(keys[i])));
    }
    rates_.front() = count > 0 ? values[0] : 0.0;
    if (count > 0) {
        // The fit reads keys_, times_ and rates_ together, so all three are complete by here,
        // today's rate included.
        fit_ = fitted(rates_.data());
        log_dfs_.resize(keys_.size());
        for (std::size_t i = 1; i < keys_.size(); ++i) {
            log_dfs_[i] = fit_.log_df(keys_[i], times_[i]);
        }
    }
}

zero_curve::segment zero_curve::segment_of(curve_read_kind kind, std::int64_t ordinal) const {
    if (kind == curve_read_kind::rate || !log_linear()) {
        return {bracket_of(keys_, ordinal), ordinal};  // linear in the date between nodes, flat outside them
    }
    // Log-linear: today's zero rate is the first pillar's, flat up to it.
    if (kind == curve_read_kind::zero_rate && ordinal == today_ && keys_.size() > 1) {
        // Today's time is zero and yields no rate, so the read moves to the first pillar. The
        // other kinds keep today's ordinal, where the accrual is 1.
        ordinal = keys_[1];
    }
    if (keys_.size() < 2) {
        // Node 0 on both sides makes log_discount return 0, so a curve with today's node alone has
        // a discount factor of 1 at every date.
        return {{0, 0, 0.0}, ordinal};
    }
    // Linear in time within the segment holding `ordinal`; the first or last one outside the nodes.
    const double t = time_from_today(date_of_ordinal(static_cast<std::int32_t>(ordinal)));
    auto upper = static_cast<std::size_t>(std::upper_bound(keys_.begin(), keys_.end(), ordinal) - keys_.begin());
    // With keys 100, 200 and 300, ordinal 350 finds 3, clamped to 2, so the last segment is
    // extended. An ordinal before the first key finds 0, raised to 1 so that `lower` does not wrap
    // around.
    upper = std::clamp<std::size_t>(upper, 1, keys_.size() - 1);
    const std::size_t lower = upper - 1;
    return {{lower, upper, gap_weight(t, times_[lower], times_[upper])}, ordinal};
}

double zero_curve::time_from_today(year_month_day date) const {
    return year_fraction(time_basis_, today_date_, date);
}

void zero_curve::discount_factors(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = discount_factor(static_cast<std::int32_t>(ordinals[i]));
    }
}

void zero_curve::zero_rates(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = zero_rate(static_cast<std::int32_t>(ordinals[i]));
    }
}

// Chains the periods: each end and its accrual become the next start, so accrual() is called once
// per date. Accruals of 1.02 and then 1.05 give a growth of about 1.0294 over the second period.
void zero_curve::forward_rates(const std::int64_t *ordinals, std::size_t count, double *out) const {
    check_ordinals(ordinals, count);
    std::int32_t start = today_;
    double start_accrual = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto end = static_cast<std::int32_t>(ordinals[i]);
        const double end_accrual = accrual(end);
        const double period = year_fraction(time_basis_, date_of_ordinal(start), date_of_ordinal(end));
        const double growth = end_accrual / start_accrual;
        // The ratio is tested as well as its parts, since two normal doubles such as 1e200 and
        // 1e-200 can divide to infinity.
        if (in_range(start_accrual) && in_range(end_accrual) && in_range(growth)) {
            out[i] = accrual_to_rate_(period, growth);
        } else {  // far from today: the difference of the logs, as the ratio over- or underflows
            out[i] = rate_of_log_accrual(compounding_, period, log_accrual_at(end) - log_accrual_at(start));
        }
        start = end;
        start_accrual = end_accrual;
    }
}

}  // namespace ostrel::curves
