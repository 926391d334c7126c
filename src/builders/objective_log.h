// The record that a curve's quote sensitivities are taken from: each pillar's
// objective as the builder assembled and solved it, its root, and where each
// input that it read from the curve built so far came from. The builder fills
// it only when asked, so a plain build pays nothing for it.
#pragma once

#include "bootstrap/cash_deposit.h"
#include "bootstrap/log_linear_deposit.h"
#include "bootstrap/log_linear_swap.h"
#include "bootstrap/swap.h"
#include "bootstrap/terms_objective.h"
#include "instruments/instrument_terms.h"
#include "curves/zero_curve.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::curves {

// One term of an objective's input: `coefficient` times the `source` curve's
// `kind` at `ordinal`. An input read from the curves is the sum of its terms.
struct curve_read {
    std::size_t input;  // index into the objective's inputs()
    curve_read_kind kind;
    std::int32_t ordinal;
    double coefficient;
    curve_source source = curve_source::built;
};

class objective_log {
public:
    using any_objective =
        std::variant<cash_deposit, swap, log_linear_deposit, log_linear_swap, terms_objective>;

    void clear() {
        global_jacobian_.clear();
        entries_.clear();
        reads_.clear();
        arrays_.clear();
    }

    // Notes that the objective being assembled reads `coefficient` times the
    // curve's `kind` at `ordinal` into its input `member`.
    template <typename Objective>
    void read(double Objective::*member, curve_read_kind kind, std::int32_t ordinal, double coefficient = 1.0,
              curve_source source = curve_source::built) {
        reads_.push_back({input_index(member), kind, ordinal, coefficient, source});
    }

    // The objective just assembled, solved at `root`: the reads noted since
    // the last one are its own.
    template <typename Objective>
    void solved(const Objective &objective, double root) {
        const std::size_t reads_begin = entries_.empty() ? 0 : entries_.back().reads_end;
        entries_.push_back({objective, root, reads_begin, reads_.size(), arrays_.size()});
        keep_arrays(objective);
    }

    std::size_t size() const { return entries_.size(); }

    // Keeps the first `count` objectives and their reads: the pillars from there on are solved again.
    void truncate(std::size_t count) {
        if (count >= entries_.size()) {
            return;
        }
        reads_.resize(entries_[count].reads_begin);
        arrays_.resize(entries_[count].arrays_begin);
        entries_.resize(count);
    }

    // A curve solved globally logs no objectives but its repricing equations'
    // Jacobian in its node values at the solution (row: quote, column: node
    // after today's, both in pillar order), n x n row-major.
    void solved_globally(std::vector<double> jacobian) { global_jacobian_ = std::move(jacobian); }
    bool global() const { return !global_jacobian_.empty(); }
    const std::vector<double> &global_jacobian() const { return global_jacobian_; }
    double root(std::size_t pillar) const { return entries_[pillar].root; }
    const curve_read *reads_begin(std::size_t pillar) const { return reads_.data() + entries_[pillar].reads_begin; }
    const curve_read *reads_end(std::size_t pillar) const { return reads_.data() + entries_[pillar].reads_end; }

    // Calls `visitor` with the pillar's objective, its arrays pointing into the log.
    template <typename Visitor>
    void visit(std::size_t pillar, Visitor &&visitor) const {
        const entry &logged = entries_[pillar];
        std::visit(
            [&](auto objective) {
                point_arrays(objective, logged.arrays_begin);
                visitor(objective);
            },
            logged.objective);
    }

private:
    struct entry {
        any_objective objective;
        double root;
        std::size_t reads_begin;
        std::size_t reads_end;
        std::size_t arrays_begin;  // into arrays_
    };

    // The place of `member` among the objective's inputs().
    template <typename Objective>
    static std::size_t input_index(double Objective::*member) {
        Objective probe{};
        const auto inputs = probe.inputs();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] == &(probe.*member)) {
                return i;
            }
        }
        throw std::logic_error("a curve read into a member that is not an input of its objective");
    }

    // The builder reuses its gap arrays from one pillar to the next, so the log keeps copies.
    template <typename Deposit>
    void keep_arrays(const Deposit &) {}
    void keep_arrays(const swap &objective) {
        keep({objective.gap_dc_fracs, objective.gap_t_todays, objective.gap_fracs}, objective.gap_count);
    }
    void keep_arrays(const log_linear_swap &objective) {
        keep({objective.gap_dc_fracs, objective.gap_weights}, objective.gap_count);
    }
    void keep_arrays(const terms_objective &objective) {
        arrays_.insert(arrays_.end(), objective.points, objective.points + 2 * objective.point_count);
        arrays_.insert(arrays_.end(), objective.terms,
                       objective.terms + term_width * (objective.quoted_count + objective.other_count));
        arrays_.insert(arrays_.end(), objective.annuity, objective.annuity + annuity_width * objective.annuity_count);
    }
    void keep(std::initializer_list<const double *> arrays, std::size_t count) {
        for (const double *array : arrays) {
            arrays_.insert(arrays_.end(), array, array + count);
        }
    }
    template <typename Deposit>
    void point_arrays(Deposit &, std::size_t) const {}
    void point_arrays(swap &objective, std::size_t begin) const {
        const double *kept = arrays_.data() + begin;
        objective.gap_dc_fracs = kept;
        objective.gap_t_todays = kept + objective.gap_count;
        objective.gap_fracs = kept + 2 * objective.gap_count;
    }
    void point_arrays(log_linear_swap &objective, std::size_t begin) const {
        const double *kept = arrays_.data() + begin;
        objective.gap_dc_fracs = kept;
        objective.gap_weights = kept + objective.gap_count;
    }

    void point_arrays(terms_objective &objective, std::size_t begin) const {
        objective.points = arrays_.data() + begin;
        objective.terms = objective.points + 2 * objective.point_count;
        objective.annuity = objective.terms + term_width * (objective.quoted_count + objective.other_count);
    }

    std::vector<double> global_jacobian_;
    std::vector<entry> entries_;
    std::vector<curve_read> reads_;
    std::vector<double> arrays_;
};

}  // namespace ostrel::curves
