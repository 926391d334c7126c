/*
 * Bootstraps a curve from deposits and swaps: the instruments are sorted by end date, and each in
 * turn becomes an equation in one unknown rate, whose root is the curve's value at that end. build
 * resets the members, finds spot, calls order, then hands the sorted positions to deposit or
 * swap_at, which both finish in solve; check_discount_factors reads off the pillars last. The
 * steps share the growing curve and the last pillar's date and rate, so they depend on that
 * sequence. Failures are returned as values, and an empty optional means success.
 */
#include "curves/curve_builder.h"

#include "bootstrap/cash_deposit.h"
#include "bootstrap/curve_interpolation.h"
#include "bootstrap/search_floor.h"
#include "bootstrap/swap.h"
#include "curves/schedule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrel::curves {

namespace {

// An instrument of -1 marks a failure that belongs to the build as a whole, not to one quote.
build_failure failure(failure_code code, std::int32_t instrument = -1) {
    build_failure result{code};
    result.instrument = instrument;
    return result;
}

}  // namespace

std::optional<build_failure> curve_builder::build(std::int32_t today, const instrument *instruments,
                                                  std::size_t count, const curve_conventions &conventions,
                                                  objective_log *log) {
    // The array is borrowed, not copied: deposit and swap_at read it through this pointer, so it
    // must outlive the call.
    instruments_ = instruments;
    log_ = log;
    if (log_) {
        log_->clear();
    }
    conventions_ = conventions;
    today_ = today;
    today_date_ = date_of_ordinal(today);
    curve_.reset(today, conventions);
    last_key_.reset();
    last_rate_ = 0.0;
    fixed_terms_.clear();
    pillars_.clear();
    // The empty case is tested after the reset, so even this early return leaves no pillars or
    // cached terms from an earlier build.
    if (count == 0) {
        return failure(failure_code::no_instruments);
    }
    const std::optional<std::int32_t> spot = spot_date(today, conventions);
    if (!spot) {
        return failure(failure_code::spot_out_of_range);
    }
    spot_ = *spot;
    spot_date_ = date_of_ordinal(spot_);
    if (auto failed = order(instruments, count)) {
        return failed;
    }
    // Ascending end dates matter here: each solve extends the curve past its last pillar and reads
    // what the earlier ones fixed.
    for (std::size_t position = 0; position < count; ++position) {
        const bool is_deposit = instruments[order_[position]].kind == instrument_kind::deposit;
        if (auto failed = is_deposit ? deposit(position) : swap_at(position)) {
            return failed;
        }
    }
    return check_discount_factors();
}

// End dates, then the instruments sorted by them (stable: equal ends keep their
// order), then the checks on the sorted list, in that order.
std::optional<build_failure> curve_builder::order(const instrument *instruments, std::size_t count) {
    ends_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::int32_t> end = maturity_date(instruments[i], spot_);
        if (!end) {
            // Failures carry the position in the caller's array, not the sorted position.
            build_failure failed = failure(failure_code::end_out_of_range, static_cast<std::int32_t>(i));
            failed.spot = spot_;
            return failed;
        }
        ends_[i] = *end;
    }
    // Insertion sort: stable, allocates nothing, and quotes mostly come in order.
    order_.resize(count);
    // order_ holds input indices. Ends 30, 10, 20 give [0], then [1, 0], then [1, 2, 0]; the
    // strict comparison leaves equal ends in input order.
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = i;
        while (at > 0 && ends_[order_[at - 1]] > ends_[i]) {
            order_[at] = order_[at - 1];
            --at;
        }
        order_[at] = static_cast<std::uint32_t>(i);
    }
    // Equal ends are adjacent once sorted, so comparing neighbours finds every duplicate. Two
    // instruments with one end would compete for the same pillar.
    for (std::size_t position = 1; position < count; ++position) {
        const std::uint32_t first = order_[position - 1];
        const std::uint32_t second = order_[position];
        if (ends_[first] == ends_[second]) {
            build_failure failed = failure(failure_code::duplicate_end, static_cast<std::int32_t>(first));
            failed.other = static_cast<std::int32_t>(second);
            failed.end_date = ends_[first];
            return failed;
        }
    }
    // Ends ascend by now, so the first index decides: if it lies after spot, so do the rest.
    for (std::uint32_t index : order_) {
        if (ends_[index] <= spot_) {
            build_failure failed = failure(failure_code::end_not_after_spot, static_cast<std::int32_t>(index));
            failed.end_date = ends_[index];
            failed.spot = spot_;
            return failed;
        }
    }
    return std::nullopt;
}

// The interpolation weight of the new pillar at `day`, beyond the last pillar;
// an empty curve is flat at the new rate.
double curve_builder::weight(std::int32_t day, std::int32_t end) const {
    if (!last_key_) {
        return 1.0;
    }
    return interpolation_weight(day, *last_key_, end);
}

// True where the curve can be read without the pillar being solved for. On an empty curve that is
// today alone, so a swap can come first only when spot is today.
bool curve_builder::on_curve(std::int32_t day) const { return day == today_ || (last_key_ && day <= *last_key_); }

// Caches year fraction times discount factor by start and payment date, since swaps of different
// lengths share their early periods. Callers pass payment dates no later than the last pillar, and
// reuse relies on later pillars leaving the curve there unchanged. build empties the cache because
// the terms also depend on its conventions and curve.
double curve_builder::fixed_term(const schedule_date &start, const schedule_date &pay) {
    // The start fills the high 32 bits and the payment date the low 32. Going through an unsigned
    // 32-bit type keeps a negative ordinal from spreading its sign over the other half.
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(start.ordinal)} << 32)
                              | static_cast<std::uint32_t>(pay.ordinal);
    auto found = fixed_terms_.find(key);
    if (found != fixed_terms_.end()) {
        return found->second;
    }
    const double term =
        year_fraction(conventions_.fixed_day_count, start.date, pay.date) * curve_.discount_factor(pay.ordinal);
    fixed_terms_.emplace(key, term);
    return term;
}

// Solves between the search floor and ceiling and writes the root at the
// instrument's end; the first pillar also holds from today.
template <typename Objective>
std::optional<build_failure> curve_builder::solve(const Objective &objective, std::size_t position, double t_max,
                                                  blended_terms gaps) {
    const std::uint32_t index = order_[position];
    const std::int32_t end = ends_[index];
    // The failure is filled in ahead of the search, so whichever exit is taken reports the end
    // date and the bracket reached so far.
    build_failure failed = failure(failure_code::no_root, static_cast<std::int32_t>(index));
    failed.end_date = end;
    failed.lo = search_floor(conventions_.compounding, t_max, conventions_.lo);
    // Each gap date has a rate blended from the last pillar's and the trial rate, so each may
    // raise the lowest rate the search can try.
    for (std::size_t i = 0; i < gaps.count; ++i) {
        failed.lo = std::max(failed.lo,
                             blended_floor(conventions_.compounding, gaps.t_todays[i], gaps.weights[i], last_rate_));
    }
    failed.hi = search_ceiling(conventions_.compounding, t_max, conventions_.hi);
    // The negated comparison also catches a NaN bound, which a plain lo >= hi would let through.
    if (!(failed.lo < failed.hi)) {
        failed.code = failure_code::empty_bracket;
        return failed;
    }
    double root;
    // A std::runtime_error becomes a no_root failure with its message; other exceptions leave
    // build.
    try {
        root = objective.solve(failed.lo, failed.hi, conventions_.xtol);
    } catch (const std::runtime_error &error) {
        failed.message = error.what();
        return failed;
    }
    if (log_) {
        log_->solved(objective, root);
    }
    curve_.set_point(end, root);
    // After the first pillar the curve has at most two keys, that end and today, so today takes
    // the same rate. The second pillar makes three, and today's point is then left alone.
    if (curve_.keys().size() <= 2) {
        curve_.set_point(today_, root);
    }
    // These move on only after a successful solve; the next instrument measures its gap from this
    // date and blends with this rate.
    last_key_ = end;
    last_rate_ = curve_.value(end);
    return std::nullopt;
}

std::optional<build_failure> curve_builder::deposit(std::size_t position) {
    const instrument &quoted = instruments_[order_[position]];
    const std::int32_t end = ends_[order_[position]];
    const year_month_day end_date = date_of_ordinal(end);
    double acc_start = 1.0;
    double t_today_start = 0.0;
    // A negative weight means spot needs no blending. A real one replaces it when spot lies beyond
    // the last pillar, as for a first deposit with a positive spot lag, where weight returns 1.
    double gap_frac = -1.0;
    if (on_curve(spot_)) {
        acc_start = curve_.accrual(spot_);
        note_read(&cash_deposit::acc_start, curve_read_kind::accrual, spot_);
    } else {
        t_today_start = curve_.time_from_today(spot_date_);
        gap_frac = weight(spot_, end);
    }
    note_last_rate(&cash_deposit::r_fixed);
    const double t_today_end = curve_.time_from_today(end_date);
    const cash_deposit objective{conversion(conventions_.compounding, RATE_TO_ACCRUAL),
                                 conversion(SIMPLE, ACCRUAL_TO_RATE),
                                 acc_start,
                                 t_today_end,
                                 year_fraction(conventions_.deposit_day_count, spot_date_, end_date),
                                 quoted.rate,
                                 t_today_start,
                                 gap_frac,
                                 last_rate_};
    // These pointers refer to locals of this call, which stay alive until solve returns.
    return solve(objective, position, t_today_end,
                 gap_frac >= 0 ? blended_terms{&t_today_start, &gap_frac, 1} : blended_terms{});
}

std::optional<build_failure> curve_builder::swap_at(std::size_t position) {
    const std::uint32_t index = order_[position];
    const instrument &quoted = instruments_[index];
    const std::int32_t end = ends_[index];
    // The equation takes the discount factor at spot as a known number, so spot must already be on
    // the curve.
    if (!on_curve(spot_)) {
        build_failure failed = failure(failure_code::spot_beyond_curve, static_cast<std::int32_t>(index));
        failed.end_date = end;
        failed.spot = spot_;
        return failed;
    }
    payment_dates(spot_, end, conventions_.fixed_leg_months, payments_);
    gap_dc_fracs_.clear();
    gap_t_todays_.clear();
    gap_fracs_.clear();
    double annuity_const = 0.0;
    // On an empty curve today stands in for the last pillar, so every later payment counts as a
    // gap.
    const std::int32_t last_key = last_key_ ? *last_key_ : today_;
    schedule_date start{spot_, spot_date_};
    // Splits the payments before the final one into known and unknown. With annual payments and a
    // last pillar at year 2, a 5-year swap puts years 1 and 2 into annuity_const and years 3 and 4
    // into the gap arrays; year 5 is handled apart. The three gap arrays are filled together and
    // stay parallel.
    for (std::size_t i = 0; i + 1 < payments_.size(); ++i) {
        const schedule_date &pay = payments_[i];
        if (pay.ordinal <= last_key) {
            annuity_const += fixed_term(start, pay);
            if (log_) {
                note_read(&swap::annuity_const, curve_read_kind::discount_factor, pay.ordinal,
                          year_fraction(conventions_.fixed_day_count, start.date, pay.date));
            }
        } else {
            gap_dc_fracs_.push_back(year_fraction(conventions_.fixed_day_count, start.date, pay.date));
            gap_t_todays_.push_back(curve_.time_from_today(pay.date));
            gap_fracs_.push_back(weight(pay.ordinal, end));
        }
        // After the loop start is the last payment date before the end, or spot if there is none,
        // and so opens the final period's year fraction below.
        start = pay;
    }
    const year_month_day end_date = payments_.back().date;
    const double t_today_last = curve_.time_from_today(end_date);
    note_read(&swap::df_spot, curve_read_kind::discount_factor, spot_);
    note_last_rate(&swap::r_fixed);
    const swap objective{conversion(conventions_.compounding, RATE_TO_ACCRUAL),
                         t_today_last,
                         annuity_const,
                         year_fraction(conventions_.fixed_day_count, start.date, end_date),
                         curve_.discount_factor(spot_),
                         quoted.rate,
                         gap_dc_fracs_.data(),
                         gap_t_todays_.data(),
                         gap_fracs_.data(),
                         gap_dc_fracs_.size(),
                         last_rate_};
    return solve(objective, position, t_today_last,
                 blended_terms{gap_t_todays_.data(), gap_fracs_.data(), gap_t_todays_.size()});
}

// Pillars in end-date order; the first whose discount factor is not finite and
// positive fails the curve.
std::optional<build_failure> curve_builder::check_discount_factors() {
    for (std::uint32_t index : order_) {
        const std::int32_t end = ends_[index];
        const pillar point{end, static_cast<std::int32_t>(index), curve_.value(end), curve_.discount_factor(end)};
        // Written as a negated conjunction so that NaN, infinity, zero and negative values all
        // fail.
        if (!(std::isfinite(point.discount_factor) && point.discount_factor > 0)) {
            build_failure failed = failure(failure_code::bad_discount_factor, point.instrument);
            failed.end_date = end;
            failed.value = point.discount_factor;
            // Drops the pillars already collected, so a failed build never exposes a partial list.
            pillars_.clear();
            return failed;
        }
        pillars_.push_back(point);
    }
    return std::nullopt;
}

}  // namespace ostrel::curves
