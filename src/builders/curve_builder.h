// Bootstraps quoted instruments, in pillar order, into a zero curve: on its
// own, or on a given discount curve into the forecast curve of a term index.
// Each instrument's terms come from instruments/instrument_terms.h, which alone
// knows the kinds; each pillar solves the objective its terms' form picks.
// The plain deposits and swaps under linear zero rates: the same objectives,
// solver, schedules, year fractions and interpolation weights as driving
// ostrel's bootstrap routines one instrument at a time, so the pillars agree
// with that to the last bit; under log-linear discount, their log-linear
// twins; every other instrument, the terms objective. A builder keeps its
// storage from one curve to the next, so a batch allocates only while its
// curves grow.
#pragma once

#include "builders/build_failure.h"
#include "scheduling/curve_conventions.h"
#include "instruments/instrument.h"
#include "instruments/instrument_terms.h"
#include "instruments/market_dates.h"
#include "builders/objective_log.h"
#include "curves/zero_curve.h"
#include "bootstrap/terms_objective.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ostrel::curves {

struct pillar {
    std::int32_t date;        // ordinal of the instrument's end, or of a lagged swap's last payment
    std::int32_t instrument;  // index into the instruments as given
    double zero_rate;
    double discount_factor;
};

// The underlying curves that a forecast curve of a term index is built on: the
// discount curve that discounts every swap payment, and for basis swaps the
// forecast curve of the other index, whose tenor is basis_leg_months. With no
// discount curve a build is an ordinary one-curve build.
struct forecast_inputs {
    const zero_curve *discount = nullptr;
    const zero_curve *basis = nullptr;
    int basis_leg_months = 6;
};

class curve_builder {
public:
    // Builds the curve of `today`: nullopt and the curve and pillars on success,
    // else the first failure. Conventions and instruments are checked by the
    // caller (check_conventions, check_instrument). With a log, each pillar's
    // objective goes into it, in pillar order, for the curve's sensitivities.
    // With a discount curve in `underlying`, the curve is the forecast curve of the
    // conventions' term index: swaps and basis swaps discount on the underlying curves.
    std::optional<build_failure> build(std::int32_t today, const instrument *instruments, std::size_t count,
                                       const curve_conventions &conventions, objective_log *log = nullptr,
                                       const forecast_inputs &underlying = {});

    const zero_curve &curve() const { return curve_; }
    // The pillars of the last build or resume that succeeded.
    const std::vector<pillar> &pillars() const { return pillars_; }

    // Solves again from `position` in pillar order, keeping the pillars before
    // it as the last build or resume left them: for the same instruments, with
    // only the rates of instruments at `position` or later changed. Starts no
    // later than the first position that the last call did not solve. Under an
    // interpolation not local to each gap between pillars, where a pillar moves
    // the curve before it, solves every pillar again; where an instrument
    // before `position` reads the curve past its pillar, solves again from the
    // first such instrument, repeat passes included. Gives what build gives.
    std::optional<build_failure> resume(std::size_t position);
    // The position of instrument `index` (as given) in pillar order, after a build.
    std::size_t position_of(std::size_t index) const { return positions_[index]; }
    // Where the last resume started.
    std::size_t resumed_at() const { return resumed_at_; }

    // A repriced quote may miss by the solver's own residual plus this, in its objective's units (a rate).
    static constexpr double repricing_tolerance = 1e-12;
    // The repeat passes go on until a tenth of it, so that the rounding of a repricing keeps within it.
    static constexpr double repricing_target = repricing_tolerance / 10;
    // Repeat passes tried before a quote that reads past its pillar is reported as not repriced.
    static constexpr int max_repeat_passes = 100;

private:
    std::optional<build_failure> solve_from(std::size_t position);
    // The pillars from `position` on solved in order, one at a time.
    std::optional<build_failure> pass_from(std::size_t position);
    std::optional<build_failure> solve_at(std::size_t position);
    // Keeps the curve and the memoised terms as they were after the pillars before `position` were solved.
    void rewind_to(std::size_t position);
    // Repeats the pillar-by-pillar pass from the first instrument that reads
    // the curve past its pillar until every such quote reprices on the curve.
    std::optional<build_failure> repeat_passes();
    // The first position solved whose instrument reads the curve past its pillar; count_ for none.
    std::size_t first_reading_past() const;
    std::optional<build_failure> order(const instrument *instruments, std::size_t count);
    std::optional<build_failure> unknown_day_failure(std::int32_t instrument) const;
    build_failure dates_failure(std::int32_t instrument) const;
    build_failure payment_failure(std::int32_t instrument, std::int32_t period_end) const;
    double gap_weight_at(std::int32_t day, std::int32_t pillar) const;
    bool on_curve(std::int32_t day) const;
    // A fixed-leg payment on the curve: its fraction times its discount factor, memoised.
    double fixed_term(const annuity_days &paid);
    double time_of(std::int32_t day) const { return curve_.time_from_today(date_of_ordinal(day)); }
    // The times and weights of the rates an objective blends with the last pillar's.
    struct blended_terms {
        const double *times = nullptr;
        const double *weights = nullptr;
        std::size_t count = 0;
    };
    template <typename Objective>
    std::optional<build_failure> solve(const Objective &objective, std::size_t position, double t_max,
                                       blended_terms gaps);
    // What the instruments' terms are written against, and a failure to write them.
    terms_market market_of() const;
    build_failure terms_failed(std::int32_t instrument, const terms_failure &failed) const;
    // The terms of instrument `index` (as given), written or kept from before.
    std::optional<build_failure> written_terms(std::uint32_t index, const instrument_terms *&terms);
    // The objectives of the terms' forms (instrument_terms.h).
    std::optional<build_failure> deposit_at(std::size_t position, const instrument_terms &terms);
    std::optional<build_failure> swap_at(std::size_t position, const instrument_terms &terms);
    std::optional<build_failure> log_linear_deposit_at(std::size_t position, const instrument_terms &terms);
    std::optional<build_failure> log_linear_swap_at(std::size_t position, const instrument_terms &terms);
    std::optional<build_failure> terms_at(std::size_t position, const instrument_terms &terms);
    bool forecasting() const { return underlying_.discount != nullptr; }
    // A discount factor of an underlying curve, as a known point.
    std::size_t known_point(curve_source source, std::int32_t day);
    // A point for `day` on the curve being built: its known discount factor,
    // or its place in the gap before `pillar` (or past it).
    // With `factor`, in a repeat pass, a day past the pillar is the pillar's
    // point, and *factor the ratio DF(day)/DF(pillar) the pass before left.
    std::size_t curve_point(std::int32_t day, std::int32_t pillar, double t_pillar, double *factor = nullptr);
    // The objective's derivatives in the known discount factors it read, noted into the log.
    template <typename Objective>
    void note_solved_reads(const Objective &, double) {}
    void note_solved_reads(const terms_objective &objective, double root);
    // The terms of the pillar being assembled (bootstrap/terms_objective.h):
    // points_ and the rest cleared, each term's and annuity term's points added.
    static constexpr std::size_t no_point = static_cast<std::size_t>(-1);
    void clear_gaps();
    void clear_terms();
    void add_term(std::size_t start, std::size_t end, std::size_t pay, double coefficient, double factor = 1.0);
    void add_annuity(std::size_t pay, double fraction);
    std::optional<build_failure> solve_terms(std::size_t position, double t_pillar, double t_max,
                                             std::size_t other_count);
    // Records the pillars from pillars_.size() on, checking their discount factors.
    std::optional<build_failure> check_discount_factors();
    // A curve read through all its nodes (a smooth interpolation, or jumps):
    // every pillar solved at once by Newton's method (builders/global_solve.cpp).
    // A quote's terms and annuity terms end at these counts (bootstrap/terms_objective.h's layout).
    struct global_quote {
        std::size_t terms_end;
        std::size_t annuity_end;
        double quote;
    };
    std::optional<build_failure> global_build();
    std::optional<build_failure> global_instrument(std::size_t position);
    std::uint32_t global_point(std::int32_t day);
    template <typename T>
    void global_residuals(const global_curve<T> &curve, std::vector<T> &dfs, T *out) const;
    void global_jacobian(const std::vector<double> &values, std::vector<double> &jacobian);
    std::vector<std::int32_t> global_days_;  // the dates the quotes read, and their times and jumps
    std::unordered_map<std::int32_t, std::uint32_t> global_point_of_day_;
    std::vector<double> global_times_;
    std::vector<double> global_jump_logs_;
    std::vector<double> global_terms_;
    std::vector<double> global_annuities_;
    std::vector<global_quote> global_quotes_;
    std::vector<std::int32_t> global_keys_;
    // What an objective reads from the curve built so far, into the log when there is one.
    template <typename Objective>
    void note_read(double Objective::*input, curve_read_kind kind, std::int32_t day, double coefficient = 1.0) {
        if (log_) {
            log_->read(input, kind, day, coefficient);
        }
    }
    // A fixed-leg payment on the curve: its year fraction times its discount factor.
    template <typename Objective>
    void note_fixed_term(double Objective::*input, const annuity_days &paid) {
        note_read(input, curve_read_kind::discount_factor, paid.pay, paid.fraction);
    }
    // The last pillar's rate, which linear-zero objectives blend with r in the gap before their end.
    template <typename Objective>
    void note_last_rate(double Objective::*input) {
        if (last_key_) {
            note_read(input, curve_read_kind::rate, *last_key_);
        }
    }
    // ln DF at the last pillar, from which log-linear objectives interpolate to r's.
    template <typename Objective>
    void note_last_log_df(double Objective::*input) {
        if (last_key_) {
            note_read(input, curve_read_kind::log_discount_factor, *last_key_);
        }
    }

    const instrument *instruments_ = nullptr;
    objective_log *log_ = nullptr;
    curve_conventions conventions_;
    std::int32_t today_ = 0;
    std::int32_t spot_ = 0;
    business_calendar calendar_{};  // views conventions_.holidays, noting into notes_
    calendar_notes notes_;  // what the date queries of this build met
    zero_curve curve_{date_ordinal(1970, 1, 1), curve_conventions{}};
    std::optional<std::int32_t> last_key_;  // no pillar yet
    double last_rate_ = 0.0;
    std::vector<std::int32_t> starts_;       // by instrument as given
    std::vector<std::int32_t> ends_;  // the pillars (write_pillar)
    std::vector<std::int32_t> accrual_ends_;
    std::vector<std::int32_t> unadjusted_ends_;
    std::vector<std::uint32_t> order_;       // instruments by end date, stable
    // Each instrument's terms (by instrument as given), and the writer's scratch.
    std::vector<instrument_terms> written_;
    terms_scratch scratch_;
    // The pillar's dates after the last pillar: the kept swap objectives'
    // payments there (year fractions), and for the search floor the time and
    // gap weight of each rate blended with the last pillar's.
    std::vector<double> gap_fractions_;
    std::vector<double> gap_times_;
    std::vector<double> gap_weights_;
    // The pillar's points, each one's day and curve, its terms and annuity (bootstrap/terms_objective.h).
    std::vector<double> points_;
    std::vector<std::int32_t> point_days_;
    std::vector<curve_source> point_sources_;
    std::vector<double> terms_;
    std::vector<double> annuity_;
    // In a repeat pass, the terms that end past the pillar: each one's index and day, and the pillar.
    std::vector<std::pair<std::size_t, std::int32_t>> past_terms_;
    std::int32_t past_pillar_ = 0;
    std::vector<std::size_t> term_pays_;  // each term's payment point, for the annuity terms paid with it
    forecast_inputs underlying_;
    // Fixed-leg terms of payments on the curve: later pillars do not move them.
    std::unordered_map<std::uint64_t, double> fixed_terms_;
    std::vector<pillar> pillars_;
    // For resume: the instruments' count, positions in pillar order, and the
    // curve's key count and last pillar rate after each position was solved.
    std::size_t count_ = 0;
    std::size_t solved_ = 0;  // positions solved consistently with the instruments' rates
    std::size_t resumed_at_ = 0;
    std::vector<std::size_t> positions_;
    std::vector<std::size_t> keys_after_;
    std::vector<double> last_rate_after_;
    // A pillar's objective that reads the curve past its pillar (a one-month
    // future's last overnight rate into the next month) first reads it as the
    // curve extrapolates from the pillar, which later pillars change; the
    // repeat passes read such a date as the pillar's discount factor times the
    // forward to it that the curve of the pass before has (past_curve_),
    // until the quote reprices on the curve as built.
    bool reading_past_ = false;              // the objective being assembled reads past its pillar
    std::vector<std::uint8_t> reads_past_;   // by position: its objective did
    std::vector<double> roots_;              // by position: the root written at its pillar
    std::vector<double> solved_misses_;      // by position, where it reads past: its objective at its root
    const zero_curve *past_curve_ = nullptr;
    zero_curve previous_curve_{date_ordinal(1970, 1, 1), curve_conventions{}};
    bool checking_ = false;  // solve() evaluates the objective at the pillar's root into checked_miss_
    double checked_miss_ = 0.0;
};

}  // namespace ostrel::curves
