#include "builders/curve_builder.h"

#include "bootstrap/cash_deposit.h"
#include "interpolation/linear_zero.h"
#include "bootstrap/log_linear_deposit.h"
#include "bootstrap/log_linear_swap.h"
#include "bootstrap/search_floor.h"
#include "bootstrap/swap.h"
#include "numeric/dual.h"
#include "curves/global_curve.h"
#include "scheduling/tenor.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <stdexcept>

namespace ostrel::curves {

namespace {

build_failure failure(failure_code code, std::int32_t instrument = -1) {
    build_failure result{code};
    result.instrument = instrument;
    return result;
}

}  // namespace

// A failure when a date query of `instrument` (-1: the spot date) stepped onto
// a day whose holidays the conventions do not carry: a date found past it
// could be wrong, so none is used.
std::optional<build_failure> curve_builder::unknown_day_failure(std::int32_t instrument) const {
    if (notes_.unknown_day == 0) {
        return std::nullopt;
    }
    build_failure failed = failure(failure_code::outside_holidays, instrument);
    failed.end_date = notes_.unknown_day;
    failed.spot = instrument < 0 ? 0 : spot_;
    failed.first_holiday_year = conventions_.first_holiday_year;
    failed.last_holiday_year = conventions_.last_holiday_year;
    return failed;
}

// The failure of an instrument whose dates could not be found: a month to
// roll to without a business day, or else an end past the years 1 to 9999.
build_failure curve_builder::dates_failure(std::int32_t instrument) const {
    build_failure failed = failure(notes_.closed_month != 0 ? failure_code::closed_month
                                                              : failure_code::end_out_of_range, instrument);
    failed.spot = spot_;
    failed.end_date = notes_.closed_month;
    return failed;
}

// The failure of an instrument whose payment after `period_end` would fall
// past the last date: an end out of range whose end date is the period's.
build_failure curve_builder::payment_failure(std::int32_t instrument, std::int32_t period_end) const {
    build_failure failed = dates_failure(instrument);
    if (failed.code == failure_code::end_out_of_range) {
        failed.end_date = period_end;
    }
    return failed;
}

std::optional<build_failure> curve_builder::build(std::int32_t today, const instrument *instruments,
                                                  std::size_t count, const curve_conventions &conventions,
                                                  objective_log *log, const forecast_inputs &underlying) {
    instruments_ = instruments;
    log_ = log;
    underlying_ = underlying;
    if (log_) {
        log_->clear();
    }
    conventions_ = conventions;  // reuses the holidays' storage
    notes_ = calendar_notes{};
    calendar_ = conventions_.calendar(&notes_);
    today_ = today;
    curve_.reset(today, conventions);
    last_key_.reset();
    last_rate_ = 0.0;
    fixed_terms_.clear();
    pillars_.clear();
    written_.resize(count);
    for (instrument_terms &terms : written_) {
        terms.written = false;
    }
    reads_past_.assign(count, 0);
    count_ = count;
    solved_ = 0;
    resumed_at_ = 0;
    if (count == 0) {
        return failure(failure_code::no_instruments);
    }
    // A forecast curve refuses the global solve whatever its size (solve_from).
    if (curve_.global() && !forecasting() && count > max_global_pillars) {
        return failure(failure_code::too_many_pillars);
    }
    const std::optional<std::int32_t> spot = spot_date(today, conventions_, &notes_);
    if (auto failed = unknown_day_failure(-1)) {
        return failed;
    }
    if (!spot) {
        return failure(failure_code::spot_out_of_range);
    }
    spot_ = *spot;
    if (auto failed = order(instruments, count)) {
        return failed;
    }
    positions_.resize(count);
    for (std::size_t position = 0; position < count; ++position) {
        positions_[order_[position]] = position;
    }
    return solve_from(0);
}

std::optional<build_failure> curve_builder::resume(std::size_t position) {
    log_ = nullptr;
    position = std::min(position, solved_);
    // A local interpolation moves the curve only between a pillar and the one
    // before (and beyond the last), so the pillars before a changed quote's
    // stay; under a global curve every pillar depends on every quote.
    if (curve_.global()) {
        position = 0;
    }
    // Pillars from the first that reads past its own were solved again by the
    // repeat passes, on later quotes: a build solves them once before those
    // passes, and so does this.
    position = std::min(position, first_reading_past());
    resumed_at_ = position;
    rewind_to(position);
    // A pillar's record reads the curve up to the next pillar: the records
    // before the last kept pillar's read kept nodes alone.
    pillars_.resize(std::min(pillars_.size(), position == 0 ? std::size_t{0} : position - 1));
    notes_ = calendar_notes{};
    return solve_from(position);
}

void curve_builder::rewind_to(std::size_t position) {
    if (position == 0) {
        curve_.reset(today_, conventions_);
        last_key_.reset();
        last_rate_ = 0.0;
    } else {
        curve_.truncate(keys_after_[position - 1]);
        last_key_ = ends_[order_[position - 1]];
        last_rate_ = last_rate_after_[position - 1];
    }
    // A memoised term read the curve at its payment date: one on or before the
    // last pillar kept read kept pillars alone; a later one is read again.
    if (position == 0) {
        fixed_terms_.clear();
    } else {
        const auto kept = static_cast<std::uint32_t>(*last_key_);
        for (auto term = fixed_terms_.begin(); term != fixed_terms_.end();) {
            term = static_cast<std::uint32_t>(term->first) > kept ? fixed_terms_.erase(term) : std::next(term);
        }
    }
}

std::size_t curve_builder::first_reading_past() const {
    const auto solved = reads_past_.begin() + static_cast<std::ptrdiff_t>(std::min(solved_, reads_past_.size()));
    return static_cast<std::size_t>(std::find(reads_past_.begin(), solved, std::uint8_t{1}) - reads_past_.begin());
}

std::optional<build_failure> curve_builder::solve_from(std::size_t position) {
    const std::size_t count = count_;
    keys_after_.resize(count);
    last_rate_after_.resize(count);
    reads_past_.resize(count);
    roots_.resize(count);
    solved_misses_.resize(count);
    if (curve_.global()) {
        // Every pillar moves with every quote: all are solved at once, from the first.
        solved_ = 0;
        if (forecasting()) {
            return failure(failure_code::global_forecast);
        }
        if (auto failed = global_build()) {
            return failed;
        }
        solved_ = count;
        return check_discount_factors();
    }
    if (auto failed = pass_from(position)) {
        return failed;
    }
    if (first_reading_past() < count) {
        if (auto failed = repeat_passes()) {
            return failed;
        }
    }
    return check_discount_factors();
}

std::optional<build_failure> curve_builder::pass_from(std::size_t position) {
    const std::size_t count = count_;
    for (; position < count; ++position) {
        if (auto failed = solve_at(position)) {
            solved_ = position;
            return failed;
        }
        keys_after_[position] = curve_.keys().size();
        last_rate_after_[position] = last_rate_;
    }
    solved_ = count;
    return std::nullopt;
}

// The pillar's objective, chosen by the form its terms take: no kind is known here.
std::optional<build_failure> curve_builder::solve_at(std::size_t position) {
    const bool log_linear = curve_.log_linear();
    reading_past_ = false;
    const instrument_terms *terms = nullptr;
    std::optional<build_failure> failed = written_terms(order_[position], terms);
    if (!failed) {
        switch (terms->form) {
            case terms_form::deposit:
                failed = log_linear ? log_linear_deposit_at(position, *terms) : deposit_at(position, *terms);
                break;
            case terms_form::swap:
                failed = log_linear ? log_linear_swap_at(position, *terms) : swap_at(position, *terms);
                break;
            case terms_form::general:
                failed = terms_at(position, *terms);
                break;
        }
    }
    if (!failed && !checking_) {
        reads_past_[position] = reading_past_ ? 1 : 0;
    }
    return failed;
}

// Each pass solves the pillars from the first that reads past its own again,
// taking the short forward from a pillar to a date past it from the curve the
// pass before left (curve_point): at its fixed point every quote reprices on
// the curve itself. The forward moves little with the pillars, so a pass
// shrinks a miss many times over.
std::optional<build_failure> curve_builder::repeat_passes() {
    const std::size_t first = first_reading_past();
    for (int pass = 0;; ++pass) {
        // Each quote that reads past its pillar, evaluated on the curve as it now is.
        std::size_t worst = count_;
        double worst_miss = 0.0;
        double worst_excess = 0.0;
        objective_log *const log = log_;
        log_ = nullptr;
        checking_ = true;
        past_curve_ = &curve_;
        for (std::size_t position = first; position < count_; ++position) {
            if (!reads_past_[position]) {
                continue;
            }
            // The dates are those the pass found: assembling them again meets no failure.
            solve_at(position);
            const double miss = std::abs(checked_miss_);
            const double excess = miss - std::abs(solved_misses_[position]);
            if (!(excess <= repricing_target) && (worst == count_ || !(excess <= worst_excess))) {
                worst = position;
                worst_miss = miss;
                worst_excess = excess;
            }
        }
        checking_ = false;
        past_curve_ = nullptr;
        log_ = log;
        if (worst == count_ || (pass == max_repeat_passes && worst_excess <= repricing_tolerance)) {
            return std::nullopt;
        }
        if (pass == max_repeat_passes) {
            build_failure failed = failure(failure_code::not_repriced, static_cast<std::int32_t>(order_[worst]));
            failed.end_date = ends_[order_[worst]];
            failed.value = worst_miss;
            solved_ = first;
            return failed;
        }
        previous_curve_ = curve_;
        past_curve_ = &previous_curve_;
        rewind_to(first);
        if (log_) {
            log_->truncate(first);
        }
        std::optional<build_failure> failed = pass_from(first);
        past_curve_ = nullptr;
        if (failed) {
            return failed;
        }
    }
}

// End dates, then the instruments sorted by them (stable: equal ends keep their
// order), then the checks on the sorted list, in that order.
std::optional<build_failure> curve_builder::order(const instrument *instruments, std::size_t count) {
    const terms_market market = market_of();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto failed = check_curve(instruments[i], market)) {
            return terms_failed(static_cast<std::int32_t>(i), *failed);
        }
    }
    starts_.resize(count);
    ends_.resize(count);
    accrual_ends_.resize(count);
    unadjusted_ends_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<accrual_dates> dates =
            instrument_dates(instruments[i], today_, spot_, conventions_, &notes_);
        if (auto failed = unknown_day_failure(static_cast<std::int32_t>(i))) {
            return failed;
        }
        if (!dates) {
            return dates_failure(static_cast<std::int32_t>(i));
        }
        starts_[i] = dates->start;
        accrual_ends_[i] = dates->end;
        unadjusted_ends_[i] = dates->unadjusted_end;
        if (auto failed = write_pillar(instruments[i], *dates, today_, market, ends_[i])) {
            return terms_failed(static_cast<std::int32_t>(i), *failed);
        }
    }
    // Insertion sort: stable, allocates nothing, and quotes mostly come in order.
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = i;
        while (at > 0 && ends_[order_[at - 1]] > ends_[i]) {
            order_[at] = order_[at - 1];
            --at;
        }
        order_[at] = static_cast<std::uint32_t>(i);
    }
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
    for (std::uint32_t index : order_) {
        if (starts_[index] < today_) {
            build_failure failed = failure(failure_code::start_before_today, static_cast<std::int32_t>(index));
            failed.spot = starts_[index];
            return failed;
        }
        if (accrual_ends_[index] <= starts_[index]) {
            build_failure failed = failure(failure_code::end_not_after_spot, static_cast<std::int32_t>(index));
            failed.end_date = accrual_ends_[index];
            failed.spot = starts_[index];
            return failed;
        }
    }
    // Log-linear nodes are interpolated in time: two pillars at one time on the
    // time basis (the 30th and 31st under 30E/360), or one at today's, leave no
    // gap to interpolate across.
    if (curve_.log_linear() || is_smooth(conventions_.interpolation)) {
        double previous_time = 0.0;
        std::int32_t previous = -1;
        for (std::uint32_t index : order_) {
            const double t = time_of(ends_[index]);
            if (!(t > previous_time)) {
                build_failure failed = failure(failure_code::equal_times, previous < 0 ? static_cast<std::int32_t>(index)
                                                                                       : previous);
                failed.end_date = previous < 0 ? ends_[index] : ends_[static_cast<std::size_t>(previous)];
                failed.other = previous < 0 ? -1 : static_cast<std::int32_t>(index);
                failed.other_end_date = previous < 0 ? 0 : ends_[index];
                return failed;
            }
            previous_time = t;
            previous = static_cast<std::int32_t>(index);
        }
    }
    return std::nullopt;
}

// The gap weight of `day` under linear zero: where it lies from the last
// pillar (weight 0) to the new one (weight 1); an empty curve is flat at the new rate.
double curve_builder::gap_weight_at(std::int32_t day, std::int32_t pillar) const {
    if (!last_key_) {
        return 1.0;
    }
    return interpolation_weight(day, *last_key_, pillar);
}

bool curve_builder::on_curve(std::int32_t day) const { return day == today_ || (last_key_ && day <= *last_key_); }

double curve_builder::fixed_term(const annuity_days &paid) {
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(paid.start)} << 32)
                              | static_cast<std::uint32_t>(paid.pay);
    auto found = fixed_terms_.find(key);
    if (found != fixed_terms_.end()) {
        return found->second;
    }
    const double term = paid.fraction * curve_.discount_factor(paid.pay);
    fixed_terms_.emplace(key, term);
    return term;
}

terms_market curve_builder::market_of() const {
    return {conventions_, calendar_, forecasting(), underlying_.basis != nullptr, underlying_.basis_leg_months};
}

// The failure of writing an instrument's pillar or terms: a day stepped onto
// outside the holidays first (a date found past it could be wrong), then what
// the writer met.
build_failure curve_builder::terms_failed(std::int32_t instrument, const terms_failure &failed) const {
    if (failed.why == terms_failure::reason::started) {
        build_failure started = failure(failure_code::future_started, instrument);
        started.end_date = failed.day;
        return started;
    }
    if (failed.why == terms_failure::reason::overnight_on_forecast_curve) {
        return failure(failure_code::not_on_forecast_curve, instrument);
    }
    if (failed.why == terms_failure::reason::basis_without_curves) {
        return failure(failure_code::basis_without_curves, instrument);
    }
    if (auto unknown = unknown_day_failure(instrument)) {
        return *unknown;
    }
    return failed.why == terms_failure::reason::no_payment ? payment_failure(instrument, failed.day)
                                                            : dates_failure(instrument);
}

// An instrument's terms, written once: they depend on no rate, so a resume
// and the repeat passes read them again rather than rolling the schedules.
// Kept when writing them noted nothing on the calendar, so that reading them
// back leaves the notes as writing them would.
std::optional<build_failure> curve_builder::written_terms(std::uint32_t index, const instrument_terms *&terms) {
    instrument_terms &kept = written_[index];
    terms = &kept;
    if (kept.written) {
        return std::nullopt;
    }
    const bool unnoted = notes_.unknown_day == 0 && notes_.closed_month == 0;
    const accrual_dates dates{starts_[index], accrual_ends_[index], unadjusted_ends_[index]};
    if (auto failed = write_terms(instruments_[index], dates, ends_[index], market_of(), scratch_, kept)) {
        return terms_failed(static_cast<std::int32_t>(index), *failed);
    }
    kept.written = unnoted && notes_.unknown_day == 0 && notes_.closed_month == 0;
    return std::nullopt;
}

// Solves between the search floor and ceiling and writes the root at the
// instrument's end; the first pillar also holds from today.
template <typename Objective>
std::optional<build_failure> curve_builder::solve(const Objective &objective, std::size_t position, double t_max,
                                                  blended_terms gaps) {
    const std::uint32_t index = order_[position];
    const std::int32_t end = ends_[index];
    if (checking_) {
        checked_miss_ = objective.objective(roots_[position]);
        return std::nullopt;
    }
    build_failure failed = failure(failure_code::no_root, static_cast<std::int32_t>(index));
    failed.end_date = end;
    // Under log-linear discount the unknown is a continuously compounded rate.
    const int compounding = curve_.log_linear() ? CONTINUOUS : conventions_.compounding;
    failed.lo = search_floor(compounding, t_max, conventions_.lo);
    for (std::size_t i = 0; i < gaps.count; ++i) {
        failed.lo = std::max(failed.lo, blended_floor(compounding, gaps.times[i], gaps.weights[i], last_rate_));
    }
    failed.hi = search_ceiling(compounding, t_max, conventions_.hi);
    if (!(failed.lo < failed.hi)) {
        failed.code = failure_code::empty_bracket;
        return failed;
    }
    double root;
    try {
        root = objective.solve(failed.lo, failed.hi, conventions_.xtol);
    } catch (const std::runtime_error &error) {
        failed.message = error.what();
        return failed;
    }
    if (log_) {
        note_solved_reads(objective, root);
        log_->solved(objective, root);
    }
    if (reading_past_) {
        roots_[position] = root;
        solved_misses_[position] = objective.objective(root);
    }
    curve_.set_point(end, root);
    last_key_ = end;
    if (curve_.log_linear()) {
        return std::nullopt;
    }
    if (curve_.keys().size() <= 2) {
        curve_.set_point(today_, root);
    }
    last_rate_ = curve_.value(end);
    return std::nullopt;
}

std::optional<build_failure> curve_builder::deposit_at(std::size_t position, const instrument_terms &terms) {
    const instrument &quoted = instruments_[order_[position]];
    const std::int32_t start = starts_[order_[position]];
    const std::int32_t end = ends_[order_[position]];
    const year_month_day end_date = date_of_ordinal(end);
    double acc_start = 1.0;
    double t_today_start = 0.0;
    double start_weight = -1.0;
    if (on_curve(start)) {
        acc_start = curve_.accrual(start);
        note_read(&cash_deposit::acc_start, curve_read_kind::accrual, start);
    } else {
        t_today_start = time_of(start);
        start_weight = gap_weight_at(start, end);
    }
    note_last_rate(&cash_deposit::r_fixed);
    const double t_today_end = curve_.time_from_today(end_date);
    const cash_deposit objective{conversion(conventions_.compounding, RATE_TO_ACCRUAL),
                                 conversion(SIMPLE, ACCRUAL_TO_RATE),
                                 acc_start,
                                 t_today_end,
                                 terms.deposit_fraction,
                                 quoted.rate,
                                 t_today_start,
                                 start_weight,
                                 last_rate_};
    return solve(objective, position, t_today_end,
                 start_weight >= 0 ? blended_terms{&t_today_start, &start_weight, 1} : blended_terms{});
}

// The fixed leg's payments on the curve are read from it (fixed_term); those
// after the last pillar and the spot date, when it lies there too, move with r.
std::optional<build_failure> curve_builder::swap_at(std::size_t position, const instrument_terms &terms) {
    const std::uint32_t index = order_[position];
    const instrument &quoted = instruments_[index];
    const std::int32_t end = ends_[index];
    clear_gaps();
    double annuity_const = 0.0;
    const std::int32_t last_key = last_key_ ? *last_key_ : today_;
    for (std::size_t k = 0; k + 1 < terms.annuity.size(); ++k) {
        const annuity_days &paid = terms.annuity[k];
        if (paid.pay <= last_key) {
            annuity_const += fixed_term(paid);
            note_fixed_term(&swap::annuity_const, paid);
        } else {
            gap_fractions_.push_back(paid.fraction);
            gap_times_.push_back(time_of(paid.pay));
            gap_weights_.push_back(gap_weight_at(paid.pay, end));
        }
    }
    const term_days &floating = terms.terms.front();  // DF(start) - DF(end)
    const double t_today_last = curve_.time_from_today(date_of_ordinal(floating.end));
    // A start beyond the curve so far (an OIS-only or swap-only curve, spot
    // after today, or a forward start) is read from the curve with this pillar
    // in it: flat before the first pillar, else blended like the payments in the gap.
    const std::int32_t first = floating.start;
    const bool spot_on_curve = on_curve(first);
    double t_today_spot = 0.0;
    double spot_weight = -1.0;
    if (spot_on_curve) {
        note_read(&swap::df_spot, curve_read_kind::discount_factor, first);
    } else {
        t_today_spot = time_of(first);
        spot_weight = gap_weight_at(first, end);
        gap_times_.push_back(t_today_spot);
        gap_weights_.push_back(spot_weight);
    }
    note_last_rate(&swap::r_fixed);
    const swap objective{conversion(conventions_.compounding, RATE_TO_ACCRUAL),
                         t_today_last,
                         annuity_const,
                         terms.annuity.back().fraction,
                         spot_on_curve ? curve_.discount_factor(first) : 0.0,
                         quoted.rate,
                         gap_fractions_.data(),
                         gap_times_.data(),
                         gap_weights_.data(),
                         gap_fractions_.size(),
                         last_rate_,
                         t_today_spot,
                         spot_weight};
    // The search floor covers the spot date's blended rate too, kept after the payments' terms.
    return solve(objective, position, t_today_last,
                 blended_terms{gap_times_.data(), gap_weights_.data(), gap_times_.size()});
}

// The log-linear gap runs from the last pillar (today before the first) to the
// new one: a date on the curve has its discount factor, one in the gap a weight.
std::optional<build_failure> curve_builder::log_linear_deposit_at(std::size_t position,
                                                                  const instrument_terms &terms) {
    const std::uint32_t index = order_[position];
    const std::int32_t start = starts_[index];
    const std::int32_t end = ends_[index];
    const double t_end = time_of(end);
    const bool start_on_curve = on_curve(start);
    if (start_on_curve) {
        note_read(&log_linear_deposit::log_df_start, curve_read_kind::log_discount_factor, start);
    }
    note_last_log_df(&log_linear_deposit::log_df_last_pillar);
    const log_linear_deposit objective{
        conversion(SIMPLE, ACCRUAL_TO_RATE),
        t_end,
        terms.deposit_fraction,
        instruments_[index].rate,
        curve_.last_log_df(),
        start_on_curve ? -1.0 : gap_weight(time_of(start), curve_.last_time(), t_end),
        start_on_curve ? -std::log(curve_.accrual(start)) : 0.0};
    return solve(objective, position, t_end, blended_terms{});
}

std::optional<build_failure> curve_builder::log_linear_swap_at(std::size_t position, const instrument_terms &terms) {
    const std::uint32_t index = order_[position];
    const term_days &floating = terms.terms.front();  // DF(start) - DF(end)
    const double t_last = time_of(floating.end);
    const double t0 = curve_.last_time();
    clear_gaps();
    double annuity_const = 0.0;
    for (std::size_t k = 0; k + 1 < terms.annuity.size(); ++k) {
        const annuity_days &paid = terms.annuity[k];
        if (on_curve(paid.pay)) {
            annuity_const += fixed_term(paid);
            note_fixed_term(&log_linear_swap::annuity_const, paid);
        } else {
            gap_fractions_.push_back(paid.fraction);
            gap_weights_.push_back(gap_weight(time_of(paid.pay), t0, t_last));
        }
    }
    const std::int32_t first = floating.start;  // spot, or a dated start
    const bool spot_on_curve = on_curve(first);
    if (spot_on_curve) {
        note_read(&log_linear_swap::df_spot, curve_read_kind::discount_factor, first);
    }
    note_last_log_df(&log_linear_swap::log_df_last_pillar);
    const log_linear_swap objective{
        t_last,
        annuity_const,
        terms.annuity.back().fraction,
        instruments_[index].rate,
        curve_.last_log_df(),
        spot_on_curve ? -1.0 : gap_weight(time_of(first), t0, t_last),
        spot_on_curve ? curve_.discount_factor(first) : 0.0,
        gap_fractions_.data(),
        gap_weights_.data(),
        gap_fractions_.size()};
    return solve(objective, position, t_last, blended_terms{});
}

std::size_t curve_builder::curve_point(std::int32_t day, std::int32_t pillar, double t_pillar, double *factor) {
    // Every date an objective reads passes here: the one place that tells whether it reads past its pillar.
    reading_past_ = reading_past_ || day > pillar;
    if (factor != nullptr) {
        *factor = 1.0;
        if (day > pillar && past_curve_ != nullptr) {
            *factor = past_curve_->discount_factor(day) / past_curve_->discount_factor(pillar);
            day = pillar;
        }
    }
    if (on_curve(day)) {
        points_.push_back(curve_.discount_factor(day));
        points_.push_back(-1.0);
    } else {
        const double t = time_of(day);
        points_.push_back(t);
        // Past the pillar (a future's last overnight rate) the linear-zero curve is flat in the zero rate.
        points_.push_back(curve_.log_linear() ? gap_weight(t, curve_.last_time(), t_pillar)
                                              : std::min(gap_weight_at(day, pillar), 1.0));
        gap_times_.push_back(t);
        gap_weights_.push_back(points_.back());
    }
    point_days_.push_back(day);
    point_sources_.push_back(curve_source::built);
    return point_days_.size() - 1;
}

// Every date the terms read becomes a point: on the curve so far, in the gap
// before the pillar, past it (a one-month future's last overnight rate), or a
// known of another curve. A term that starts where the one before it in its
// leg ended shares that point, and an annuity term paid with a term its
// payment's.
std::optional<build_failure> curve_builder::terms_at(std::size_t position, const instrument_terms &terms) {
    const std::uint32_t index = order_[position];
    const std::int32_t pillar = ends_[index];
    const double t_pillar = time_of(pillar);
    clear_terms();
    past_pillar_ = pillar;
    std::int32_t last_built = pillar;  // the latest day read on the curve being built
    const auto point = [&](curve_source source, std::int32_t day, double *factor = nullptr) {
        if (source != curve_source::built) {
            return known_point(source, day);
        }
        const std::size_t made = curve_point(day, pillar, t_pillar, factor);
        last_built = std::max(last_built, point_days_[made]);
        return made;
    };
    std::size_t end = no_point;
    for (std::size_t k = 0; k < terms.terms.size(); ++k) {
        const term_days &term = terms.terms[k];
        const bool chained = k != 0 && k != terms.quoted_count && terms.terms[k - 1].end == term.start;
        const std::size_t start = chained ? end : point(term.rates, term.start);
        double factor = 1.0;
        end = point(term.rates, term.end, &factor);
        if (term.end > pillar && past_curve_ != nullptr) {
            past_terms_.emplace_back(k, term.end);
        }
        const std::size_t pay = term.pay == no_day ? no_point : point(term.payments, term.pay);
        term_pays_.push_back(pay);
        add_term(start, end, pay, term.coefficient, factor);
    }
    for (const annuity_days &paid : terms.annuity) {
        add_annuity(paid.paid_with >= 0 ? term_pays_[static_cast<std::size_t>(paid.paid_with)]
                                        : point(paid.payments, paid.pay),
                    paid.fraction);
    }
    // The search floor covers the last overnight rate's end, which can lie past the pillar.
    std::optional<build_failure> failed =
        solve_terms(position, t_pillar, time_of(last_built), terms.terms.size() - terms.quoted_count);
    if (failed && pillar != accrual_ends_[index]) {
        // Its pillar is a payment date: the message tells its period's end, and whether the pillar moves any amount.
        failed->period_end = accrual_ends_[index];
        failed->previous_pillar = last_key_ ? *last_key_ : 0;
    }
    return failed;
}

std::size_t curve_builder::known_point(curve_source source, std::int32_t day) {
    points_.push_back((source == curve_source::basis ? underlying_.basis : underlying_.discount)->discount_factor(day));
    points_.push_back(-1.0);
    point_days_.push_back(day);
    point_sources_.push_back(source);
    return point_days_.size() - 1;
}

void curve_builder::clear_gaps() {
    gap_fractions_.clear();
    gap_times_.clear();
    gap_weights_.clear();
}

void curve_builder::clear_terms() {
    clear_gaps();
    term_pays_.clear();
    points_.clear();
    point_days_.clear();
    point_sources_.clear();
    terms_.clear();
    annuity_.clear();
    past_terms_.clear();
}

void curve_builder::add_term(std::size_t start, std::size_t end, std::size_t pay, double coefficient, double factor) {
    terms_.insert(terms_.end(), {static_cast<double>(start), static_cast<double>(end),
                                 pay == no_point ? -1.0 : static_cast<double>(pay), coefficient, factor});
}

void curve_builder::add_annuity(std::size_t pay, double fraction) {
    annuity_.insert(annuity_.end(), {static_cast<double>(pay), fraction});
}

// The terms assembled since clear_terms(), the last `other_count` of them the
// other leg's, as the objective of the pillar at `position`, ending at t_pillar.
std::optional<build_failure> curve_builder::solve_terms(std::size_t position, double t_pillar, double t_max,
                                                        std::size_t other_count) {
    const bool log_linear = curve_.log_linear();
    if (log_linear) {
        note_last_log_df(&terms_objective::log_df_last_pillar);
    } else {
        note_last_rate(&terms_objective::last_rate);
    }
    const terms_objective objective{
        conversion(log_linear ? CONTINUOUS : conventions_.compounding, RATE_TO_ACCRUAL),
        log_linear,
        t_pillar,
        instruments_[order_[position]].rate,
        last_rate_,
        log_linear ? curve_.last_log_df() : 0.0,
        0.0,
        points_.data(),
        point_days_.size(),
        terms_.data(),
        terms_.size() / term_width - other_count,
        other_count,
        annuity_.data(),
        annuity_.size() / annuity_width};
    // Under linear zero the search floor covers every rate blended in the gap.
    return solve(objective, position, t_max,
                 log_linear ? blended_terms{}
                            : blended_terms{gap_times_.data(), gap_weights_.data(), gap_times_.size()});
}

// The objective's derivatives in the known discount factors it read: the
// curve's own first, then the other curves', then each term read past the
// pillar in a repeat pass, through ln DF(day) - ln DF(pillar) in its factor.
void curve_builder::note_solved_reads(const terms_objective &objective, double root) {
    const auto note_known = [&](bool built) {
        for (std::size_t i = 0; i < objective.point_count; ++i) {
            if (objective.points[2 * i + 1] >= 0 || (point_sources_[i] == curve_source::built) != built) {
                continue;  // in the gap: it moves with the root and the last pillar, noted already
            }
            auto seeded = objective.on<dual>();
            seeded.seeded_point = static_cast<std::ptrdiff_t>(i);
            seeded.point_seed = dual(0.0, 1.0);
            const double derivative = seeded.objective(dual(root)).derivative;
            log_->read(&terms_objective::offset, curve_read_kind::discount_factor, point_days_[i], derivative,
                       point_sources_[i]);
        }
    };
    note_known(true);
    note_known(false);
    for (const auto &[term, day] : past_terms_) {
        auto seeded = objective.on<dual>();
        seeded.seeded_term = static_cast<std::ptrdiff_t>(term);
        seeded.term_seed = dual(0.0, 1.0);
        const double in_log = seeded.objective(dual(root)).derivative * objective.terms[term_width * term + term_factor];
        log_->read(&terms_objective::offset, curve_read_kind::log_discount_factor, day, in_log);
        log_->read(&terms_objective::offset, curve_read_kind::log_discount_factor, past_pillar_, -in_log);
    }
}

// Pillars in end-date order; the first whose discount factor is not finite and
// positive fails the curve.
std::optional<build_failure> curve_builder::check_discount_factors() {
    for (std::size_t position = pillars_.size(); position < order_.size(); ++position) {
        const std::uint32_t index = order_[position];
        const std::int32_t end = ends_[index];
        const pillar point{end, static_cast<std::int32_t>(index), curve_.zero_rate(end), curve_.discount_factor(end)};
        if (!(std::isfinite(point.discount_factor) && point.discount_factor > 0)) {
            build_failure failed = failure(failure_code::bad_discount_factor, point.instrument);
            failed.end_date = end;
            failed.value = point.discount_factor;
            pillars_.clear();
            return failed;
        }
        pillars_.push_back(point);
    }
    return std::nullopt;
}

}  // namespace ostrel::curves
