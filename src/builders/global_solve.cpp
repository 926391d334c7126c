// The global solve: under a smooth interpolation every pillar moves the curve
// before it, so a pillar-by-pillar bootstrap would leave earlier quotes
// mispriced. Every quote is written as a function of the discount factors at
// the dates it reads (curves/global_curve.h gives them from the node values),
// and all node values are found at once by Newton's method on the repricing
// equations, the Jacobian exact from dual numbers, a block of nodes per pass. Jumps
// enter as constant factors of the discount factors after their dates, so a
// curve with jumps under a local interpolation is solved the same way.
#include "builders/curve_builder.h"
#include "numeric/dense_solve.h"

#include "numeric/multi_dual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel::curves {

namespace {

// Newton runs until a step no longer reduces the worst residual (rounding
// then dominates), so that rebuilt curves differ by their quotes alone; a
// result worse than `accepted` (in a quote's own units, a rate) is a failure.
constexpr double accepted = 1e-12;
constexpr int max_iterations = 60;
constexpr int max_halvings = 30;
// Far from the solution, steps reuse the factors of an older Jacobian (chord
// steps: a residual pass each instead of a Jacobian) while each cuts the worst
// residual at least `chord_contraction` times; a weaker or failed one takes a
// fresh Jacobian. Below `chord_floor` every step is Newton's, as the last
// digits need: a chord step leaves an error in proportion to the one before
// it, and rebuilt curves would differ by more than their quotes' effect.
constexpr double chord_contraction = 0.1;
constexpr double chord_floor = 1e-5;

// The largest residual in size (NaN counting as infinite) and where it is.
double max_abs(const std::vector<double> &values, std::size_t *worst = nullptr) {
    double largest = -1.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double size = std::isnan(values[i]) ? std::numeric_limits<double>::infinity() : std::fabs(values[i]);
        if (size > largest) {
            largest = size;
            if (worst != nullptr) {
                *worst = i;
            }
        }
    }
    return largest;
}

}  // namespace

std::uint32_t curve_builder::global_point(std::int32_t day) {
    // One point per date: swaps read the same payment dates again and again,
    // and every Jacobian pass reads each point once.
    const auto found = global_point_of_day_.find(day);
    if (found != global_point_of_day_.end()) {
        return found->second;
    }
    global_point_of_day_.emplace(day, static_cast<std::uint32_t>(global_days_.size()));
    global_days_.push_back(day);
    global_times_.push_back(time_of(day));
    global_jump_logs_.push_back(curve_.jumps().log_factor(day));
    return static_cast<std::uint32_t>(global_days_.size() - 1);
}

// The terms of the quote at `position`, its bootstrap objective's, on points one per date.
std::optional<build_failure> curve_builder::global_instrument(std::size_t position) {
    const std::uint32_t index = order_[position];
    const instrument_terms *terms = nullptr;
    if (auto failed = written_terms(index, terms)) {
        return failed;
    }
    for (const term_days &term : terms->terms) {
        const std::uint32_t start = global_point(term.start);
        const std::uint32_t end = global_point(term.end);
        global_terms_.insert(global_terms_.end(),
                             {static_cast<double>(start), static_cast<double>(end),
                              term.pay == no_day ? -1.0 : static_cast<double>(global_point(term.pay)),
                              term.coefficient, 1.0});
    }
    for (const annuity_days &paid : terms->annuity) {
        global_annuities_.insert(global_annuities_.end(), {static_cast<double>(global_point(paid.pay)), paid.fraction});
    }
    global_quotes_.push_back({global_terms_.size() / term_width, global_annuities_.size() / annuity_width,
                              instruments_[index].rate});
    return std::nullopt;
}

template <typename T>
void curve_builder::global_residuals(const global_curve<T> &curve, std::vector<T> &dfs, T *out) const {
    using std::exp;
    dfs.resize(global_days_.size());
    for (std::size_t p = 0; p < global_days_.size(); ++p) {
        dfs[p] = exp(curve.log_df(global_days_[p], global_times_[p]) + global_jump_logs_[p]);
    }
    std::size_t terms_begin = 0;
    std::size_t annuity_begin = 0;
    for (std::size_t k = 0; k < global_quotes_.size(); ++k) {
        const global_quote &quoted = global_quotes_[k];
        out[k] = terms_residual<T>(global_terms_.data() + term_width * terms_begin, quoted.terms_end - terms_begin,
                                   0, global_annuities_.data() + annuity_width * annuity_begin,
                                   quoted.annuity_end - annuity_begin, quoted.quote,
                                   [&](std::size_t point) -> const T & { return dfs[point]; });
        terms_begin = quoted.terms_end;
        annuity_begin = quoted.annuity_end;
    }
}

// Columns j to j + node_block - 1: the residuals' derivatives in nodes j + 1
// on, from one pass on duals that carry a block of directions.
void curve_builder::global_jacobian(const std::vector<double> &values, std::vector<double> &jacobian) {
    const std::size_t n = global_quotes_.size();
    jacobian.assign(n * n, 0.0);
    std::vector<node_dual> seeded(values.begin(), values.end());
    std::vector<node_dual> dfs;
    std::vector<node_dual> residuals(n);
    for (std::size_t first = 0; first < n; first += node_block) {
        const std::size_t width = std::min(node_block, n - first);
        for (std::size_t lane = 0; lane < width; ++lane) {
            seeded[first + lane + 1].derivative[lane] = 1.0;
        }
        const global_curve<node_dual> curve = curve_.fitted(seeded.data());
        global_residuals(curve, dfs, residuals.data());
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t lane = 0; lane < width; ++lane) {
                jacobian[k * n + first + lane] = residuals[k].derivative[lane];
            }
        }
        for (std::size_t lane = 0; lane < width; ++lane) {
            seeded[first + lane + 1].derivative[lane] = 0.0;
        }
    }
}

std::optional<build_failure> curve_builder::global_build() {
    const std::size_t n = order_.size();
    global_days_.clear();
    global_point_of_day_.clear();
    global_times_.clear();
    global_jump_logs_.clear();
    global_terms_.clear();
    global_annuities_.clear();
    global_quotes_.clear();
    global_keys_.clear();
    for (std::size_t position = 0; position < n; ++position) {
        if (auto failed = global_instrument(position)) {
            return failed;
        }
        global_keys_.push_back(ends_[order_[position]]);
    }
    // Node values start at the quotes: rates all, near the zero rates and forwards sought.
    std::vector<double> values(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        values[k + 1] = global_quotes_[k].quote;
    }
    curve_.set_nodes(global_keys_.data(), values.data() + 1, n);
    std::vector<double> residuals(n);        // at `values`
    std::vector<double> trial_residuals(n);  // at `trial`
    std::vector<double> dfs;
    const auto evaluate = [&](const std::vector<double> &at, std::vector<double> &out) {
        global_residuals(curve_.fitted(at.data()), dfs, out.data());
        return max_abs(out);
    };
    double size = evaluate(values, residuals);
    std::vector<double> jacobian;
    dense_lu factors;
    bool current = false;  // `jacobian` and its factors are at `values`
    bool reuse = false;    // the last step cut the worst residual enough to take another on the same factors
    std::vector<double> step(n);
    std::vector<double> trial(n + 1);
    for (int iteration = 0; iteration < max_iterations && size > 0.0; ++iteration) {
        current = !reuse;
        if (current) {
            global_jacobian(values, jacobian);
            if (!factors.factor(jacobian, n)) {
                break;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            step[k] = -residuals[k];
        }
        factors.solve(step.data(), 1);
        // Backtracking on a Newton step: halve it until the worst residual
        // falls. Near the solution a full step that does not help means
        // rounding: stop there. A chord step (older factors) is taken whole,
        // and only when it cuts the worst residual `chord_contraction` times;
        // else the Jacobian is taken here and the Newton step tried instead.
        double scale = 1.0;
        double trial_size = 0.0;
        const int halvings = !current || size <= accepted ? 1 : max_halvings;
        for (int halving = 0; halving < halvings; ++halving, scale *= 0.5) {
            trial = values;
            for (std::size_t k = 0; k < n; ++k) {
                trial[k + 1] += scale * step[k];
            }
            trial_size = evaluate(trial, trial_residuals);
            if (trial_size < size) {
                break;
            }
        }
        const bool contracting = trial_size <= chord_contraction * size;
        if (!(trial_size < size) || (!current && !contracting)) {
            if (current) {
                break;  // no progress: rounding, or no solution near
            }
            reuse = false;
            continue;
        }
        reuse = contracting && trial_size > chord_floor;
        current = false;
        values.swap(trial);
        residuals.swap(trial_residuals);
        size = trial_size;
    }
    curve_.set_nodes(global_keys_.data(), values.data() + 1, n);
    std::size_t worst = 0;
    size = max_abs(residuals, &worst);
    if (!(size <= accepted)) {
        build_failure failed{failure_code::not_converged};
        failed.instrument = static_cast<std::int32_t>(order_[worst]);
        failed.end_date = ends_[order_[worst]];
        failed.value = residuals[worst];
        return failed;
    }
    if (log_) {
        // The last Newton step, refused, was taken from the solution: its Jacobian is the one the risk needs.
        if (!current) {
            global_jacobian(values, jacobian);
        }
        log_->solved_globally(std::move(jacobian));
    }
    return std::nullopt;
}

}  // namespace ostrel::curves
