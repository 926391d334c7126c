// The curve engine's curve: what curve_builder bootstraps and every engine
// query reads, exposed to Python as _engine.Curve (which the package's
// BuiltCurve wraps). It is not the core library's BDateCurve, the date-keyed
// curve that ostrel's bootstrap routines write into and BRateCurve reads,
// though under linear zero it stores and reads its points with the same
// functions (interpolation/curve_points.h), so the two agree to the last bit.
//
// Two interpolations. Linear zero: rates at date ordinals, linear in the date
// between them and flat beyond them; with today, the curve's compounding and
// its time basis, the accrual and discount factors that BRateCurve gives for
// a traitable view of it. Log-linear discount: nodes of ln DF at times on the
// time basis, from ln DF = 0 at today, linear in time between them (flat
// forwards, interpolation/log_linear_discount.h), the last forward held beyond the last
// node; a node's rate is its continuously compounded zero rate. The smooth
// interpolations, and any interpolation with jumps, are read through all
// their nodes at once (curves/global_curve.h).
#pragma once

#include "interpolation/curve_points.h"
#include "interpolation/log_linear_discount.h"
#include "conventions/calendar_date.h"
#include "conventions/compounding.h"
#include "numeric/dual.h"
#include "scheduling/curve_conventions.h"
#include "curves/global_curve.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::curves {

// Throws std::invalid_argument for the first ordinal outside the years 1 to 9999.
void check_ordinals(const std::int64_t *ordinals, std::size_t count);

// What is read from the curve at a date: the linear-zero blend of its node
// rates, its zero rate in the curve's compounding, its accrual, discount
// factor or ln DF.
enum class curve_read_kind { rate, zero_rate, accrual, discount_factor, log_discount_factor };

class zero_curve {
public:
    zero_curve(std::int32_t today, const curve_conventions &conventions);

    // Starts again at `today`, keeping the storage.
    void reset(std::int32_t today, const curve_conventions &conventions);

    // Stores `rate` at `key`, replacing the rate of a key already there. Under
    // log-linear discount, keys come in increasing order after today's and
    // `rate` is the continuously compounded zero rate.
    void set_point(std::int32_t key, double rate);
    // Keeps the first `count` nodes (today's among them under log-linear
    // discount, count >= 1 there), as they were when the curve had that many.
    void truncate(std::size_t count);

    bool log_linear() const { return interpolation_ == curve_interpolation::log_linear_discount; }
    // Read through every node (global_curve.h): a smooth interpolation, or jumps.
    bool global() const { return global_; }
    curve_interpolation interpolation() const { return interpolation_; }
    int compounding() const { return compounding_; }
    const curve_jumps &jumps() const { return jumps_; }
    // The node times on the time basis, today's first (log-linear and global curves).
    const std::vector<double> &times() const { return times_; }
    // A global curve's nodes after today's, all at once: ascending keys and their values.
    void set_nodes(const std::int32_t *keys, const double *values, std::size_t count);
    // The nodes after today's, ascending, as a build leaves them (a curve read
    // back from its node rates): a global curve's all at once, another's one
    // by one, a linear-zero curve's first rate held back to today.
    void load_nodes(const std::int32_t *keys, const double *values, std::size_t count);
    // The global curve of this one's keys with other node values (values[0], today's, ignored).
    template <typename T>
    global_curve<T> fitted(const T *values) const {
        global_curve<T> result;
        result.fit(interpolation_, compounding_, keys_.data(), times_.data(), values, keys_.size());
        return result;
    }
    // A read of a global curve whose nodes were fitted with `fit`.
    template <typename T>
    T global_read(curve_read_kind kind, std::int64_t ordinal, const global_curve<T> &fit) const {
        using std::exp;
        if (kind == curve_read_kind::rate || kind == curve_read_kind::zero_rate) {
            if (ordinal == today_ && keys_.size() > 1) {
                ordinal = keys_[1];  // today's zero rate: the first pillar's
            }
            if (ordinal == today_) {
                return fit.log_df(ordinal, 0.0);
            }
            const double t = time_of_ordinal(ordinal);
            const T log_df = fit.log_df(ordinal, t) + jumps_.log_factor(ordinal);
            const T accrual = exp(-log_df);
            if (!in_range(accrual)) {
                return rate_of_log_accrual(compounding_, t, -log_df);
            }
            return basic_compounding_table<T>[compounding_ * 2 + ACCRUAL_TO_RATE](t, accrual);
        }
        const T log_df = ordinal == today_ ? T(0.0)
                                           : fit.log_df(ordinal, time_of_ordinal(ordinal)) + jumps_.log_factor(ordinal);
        switch (kind) {
            case curve_read_kind::accrual: return exp(-log_df);
            case curve_read_kind::discount_factor: return exp(log_df);
            default: return log_df;
        }
    }
    // ln DF at the last node (0 at today) and that node's time.
    double last_log_df() const { return log_dfs_.back(); }
    double last_time() const { return times_.back(); }

    std::int32_t today() const { return today_; }
    const std::vector<std::int32_t> &keys() const { return keys_; }
    const std::vector<double> &rates() const { return rates_; }

    // The linear-zero rate at `ordinal`; the curve has at least one point.
    double value(std::int64_t ordinal) const { return read_at(curve_read_kind::rate, ordinal); }
    // The zero rate at `ordinal` in the curve's compounding.
    double zero_rate(std::int32_t ordinal) const { return read_at(curve_read_kind::zero_rate, ordinal); }
    // Years from today to `date` on the time basis.
    double time_from_today(year_month_day date) const;
    // 1.0 at today, else the curve's compounding of its rate over its time.
    double accrual(std::int32_t ordinal) const {
        return ordinal == today_ ? 1.0 : read_at(curve_read_kind::accrual, ordinal);
    }
    double discount_factor(std::int32_t ordinal) const {
        if (global_) {
            return global_read(curve_read_kind::discount_factor, ordinal, fit_);
        }
        const double a = accrual(ordinal);
        return in_range(a) ? 1.0 / a : std::exp(-log_accrual_at(ordinal));
    }

    // Vectorised queries over ordinals that are checked first (std::invalid_argument
    // for one outside the years 1 to 9999). The forward rate of element i runs
    // from ordinals[i - 1], or today for i = 0, to ordinals[i], in the curve's
    // compounding over the time basis' year fraction of that period.
    void discount_factors(const std::int64_t *ordinals, std::size_t count, double *out) const;
    void zero_rates(const std::int64_t *ordinals, std::size_t count, double *out) const;
    void forward_rates(const std::int64_t *ordinals, std::size_t count, double *out) const;

    // Every read is a function of the rates of two nodes: which they are and
    // the weight of the upper one (in the date for a linear-zero rate, else in
    // the curve's interpolation), and what ordinal the read is taken at. One
    // node twice where the curve is flat.
    struct segment : point_bracket {
        std::int64_t ordinal;
    };
    // The segment that `kind` reads at `ordinal`; the curve has at least one point.
    segment segment_of(curve_read_kind kind, std::int64_t ordinal) const;

    // The read from its segment's node rates, on any scalar: on doubles it is
    // the curve's own value, on dual numbers it also gives the derivative in
    // either node's rate, which quote sensitivities chain through.
    template <typename T>
    T read(curve_read_kind kind, const segment &at, T lower_rate, T upper_rate) const {
        using std::exp;
        using std::log;
        switch (kind) {
            case curve_read_kind::rate: break;
            case curve_read_kind::zero_rate: {
                if (!log_linear()) {
                    break;
                }
                const T accrual = read(curve_read_kind::accrual, at, lower_rate, upper_rate);
                if (!in_range(accrual)) {
                    return rate_of_log_accrual(compounding_, time_at(at), log_accrual(at, lower_rate, upper_rate));
                }
                return basic_compounding_table<T>[compounding_ * 2 + ACCRUAL_TO_RATE](time_at(at), accrual);
            }
            case curve_read_kind::accrual:
                if (at.ordinal == today_) {
                    return T(1.0);
                }
                if (log_linear()) {
                    return exp(-log_discount(at, lower_rate, upper_rate));
                }
                return basic_compounding_table<T>[compounding_ * 2 + RATE_TO_ACCRUAL](
                    time_at(at), read(curve_read_kind::rate, at, lower_rate, upper_rate));
            case curve_read_kind::discount_factor: {
                const T accrual = read(curve_read_kind::accrual, at, lower_rate, upper_rate);
                return in_range(accrual) ? 1.0 / accrual : exp(-log_accrual(at, lower_rate, upper_rate));
            }
            case curve_read_kind::log_discount_factor: {
                const T accrual = read(curve_read_kind::accrual, at, lower_rate, upper_rate);
                return in_range(accrual) ? -log(accrual) : -log_accrual(at, lower_rate, upper_rate);
            }
        }
        return bracket_value(at, lower_rate, upper_rate);
    }

private:
    // Whether an accrual (or a ratio of two) is a normal double: then the
    // compounding's own formulas read it as ever. Beyond (an overflow to
    // infinity, an underflow to zero or to a subnormal) the curve is read in
    // log space instead, from its rates and times.
    template <typename T>
    static bool in_range(const T &value) { return std::isnormal(plain_value(value)); }

    // ln of the accrual at a segment, from its rates: no accrual is formed.
    template <typename T>
    T log_accrual(const segment &at, T lower_rate, T upper_rate) const {
        if (at.ordinal == today_) {
            return T(0.0);
        }
        if (log_linear()) {
            return -log_discount(at, lower_rate, upper_rate);
        }
        return ostrel::log_accrual(compounding_, time_at(at), bracket_value(at, lower_rate, upper_rate));
    }
    double log_accrual_at(std::int64_t ordinal) const {
        if (global_) {
            return -global_read(curve_read_kind::log_discount_factor, ordinal, fit_);
        }
        const segment at = segment_of(curve_read_kind::accrual, ordinal);
        return log_accrual(at, rates_[at.lower], rates_[at.upper]);
    }

    double read_at(curve_read_kind kind, std::int64_t ordinal) const {
        if (global_) {
            return global_read(kind, ordinal, fit_);
        }
        const segment at = segment_of(kind, ordinal);
        return read(kind, at, rates_[at.lower], rates_[at.upper]);
    }
    double time_of_ordinal(std::int64_t ordinal) const {
        return time_from_today(date_of_ordinal(static_cast<std::int32_t>(ordinal)));
    }
    double time_at(const segment &at) const {
        return time_from_today(date_of_ordinal(static_cast<std::int32_t>(at.ordinal)));
    }
    // ln DF between two log-linear nodes; today's is 0 whatever its rate.
    template <typename T>
    T log_discount(const segment &at, T lower_rate, T upper_rate) const {
        const T lower = at.lower == 0 ? T(0.0) : -lower_rate * times_[at.lower];
        if (at.lower == at.upper) {
            return lower;
        }
        return gap_log_df(lower, -upper_rate * times_[at.upper], at.weight);
    }

    std::int32_t today_;
    year_month_day today_date_;
    day_count time_basis_;
    int compounding_;
    conversion_fn accrual_to_rate_;
    curve_interpolation interpolation_;
    std::vector<std::int32_t> keys_;
    std::vector<double> rates_;
    std::vector<double> times_;    // log-linear nodes' times, today's first
    std::vector<double> log_dfs_;  // and their ln DF
    bool global_ = false;
    curve_jumps jumps_;
    global_curve<double> fit_;  // a global curve's reads
};

}  // namespace ostrel::curves
