#include "builders/quote_sensitivities.h"

#include "numeric/dual.h"
#include "numeric/dense_solve.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <tuple>

namespace ostrel::curves {

namespace {

// The passes over pillars that read past themselves stop when one changes no
// row by more than this share of the rows' largest entry: a few ulps.
constexpr double sensitivity_tolerance = 1e-15;
constexpr int max_sensitivity_passes = 200;

// A global curve read on dual numbers, one fit per block of nodes after
// today's, each node seeded along its own lane: a read's gradient in every node.
class global_gradients {
public:
    explicit global_gradients(const zero_curve *curve) {
        if (curve == nullptr || !curve->global()) {
            return;
        }
        nodes_ = curve->rates().size() - 1;
        std::vector<node_dual> seeded(curve->rates().begin(), curve->rates().end());
        for (std::size_t first = 0; first < nodes_; first += node_block) {
            const std::size_t width = std::min(node_block, nodes_ - first);
            for (std::size_t lane = 0; lane < width; ++lane) {
                seeded[first + lane + 1].derivative[lane] = 1.0;
            }
            fits_.push_back(curve->fitted(seeded.data()));
            for (std::size_t lane = 0; lane < width; ++lane) {
                seeded[first + lane + 1].derivative[lane] = 0.0;
            }
        }
    }
    // Calls add(d read / d node j, j) for each node after today's.
    template <typename Add>
    void each(const zero_curve &curve, curve_read_kind kind, std::int32_t ordinal, Add &&add) const {
        for (std::size_t block = 0; block < fits_.size(); ++block) {
            const node_dual read = curve.global_read(kind, ordinal, fits_[block]);
            const std::size_t first = block * node_block;
            const std::size_t width = std::min(node_block, nodes_ - first);
            for (std::size_t lane = 0; lane < width; ++lane) {
                add(read.derivative[lane], first + lane + 1);
            }
        }
    }

private:
    std::size_t nodes_ = 0;
    std::vector<global_curve<node_dual>> fits_;
};

// Adds scale times the gradient of `curve`'s `kind` at `ordinal` in its node
// rates to `row`, chained through each node's row by `add(scale, node, row)`.
template <typename Add>
void add_curve_read(const zero_curve &curve, const global_gradients &gradients, double scale, curve_read_kind kind,
                    std::int32_t ordinal, Add &&add) {
    if (scale == 0.0) {
        return;
    }
    if (curve.global()) {
        gradients.each(curve, kind, ordinal, [&](double derivative, std::size_t node) {
            add(scale * derivative, node);
        });
        return;
    }
    const zero_curve::segment at = curve.segment_of(kind, ordinal);
    const double lower = curve.rates()[at.lower];
    const double upper = curve.rates()[at.upper];
    add(scale * curve.read(kind, at, dual::variable(lower), dual(upper)).derivative, at.lower);
    if (at.upper != at.lower) {
        add(scale * curve.read(kind, at, dual(lower), dual::variable(upper)).derivative, at.upper);
    }
}

// d(node rate i)/d(quote j) for the curve's nodes, filled in pillar order. A
// node's row is zero past its pillar's column, so only that prefix is added,
// unless its pillar reads the curve past itself: then its row is full.
// The columns of the underlying curves' quotes come first; their reads chain
// through the underlying curves' own node rows.
class node_sensitivities {
public:
    node_sensitivities(const zero_curve &curve, std::size_t prefix, std::size_t quotes,
                       const underlying_curve_risk &discount, const underlying_curve_risk &basis)
        : curve_(curve), prefix_(prefix), quotes_(quotes), discount_(discount), basis_(basis),
          rows_(curve.keys().size() * quotes, 0.0), widths_(curve.keys().size(), 0), gradients_(&curve),
          discount_gradients_(discount.curve), basis_gradients_(basis.curve) {}

    // Adds scale times the gradient of the `source` curve's `kind` at `ordinal` to `row`.
    void add_read(double scale, curve_read_kind kind, std::int32_t ordinal, double *row,
                  curve_source source = curve_source::built) const {
        if (source == curve_source::built) {
            add_curve_read(curve_, gradients_, scale, kind, ordinal, [&](double s, std::size_t node) {
                add(s, rows_.data() + node * quotes_, widths_[node], row);
            });
            return;
        }
        const underlying_curve_risk &underlying = source == curve_source::discount ? discount_ : basis_;
        if (underlying.curve == nullptr) {
            throw std::logic_error("a read of a fixed curve whose risk was not given");
        }
        add_curve_read(*underlying.curve, source == curve_source::discount ? discount_gradients_ : basis_gradients_, scale,
                       kind, ordinal, [&](double s, std::size_t node) {
            add(s, underlying.node_rows + node * underlying.columns, underlying.columns, row);
        });
    }

    // The pillar in column prefix + `pillar`, ending on `key`, holds `row`
    // there; nonzero up to its own column, or in every column when `full`.
    // Returns the largest change in the node's row.
    double set(std::int32_t key, std::size_t pillar, const double *row, bool full = false) {
        const std::size_t node = point_position(curve_.keys(), key);
        const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(node * quotes_);
        double change = 0.0;
        for (std::size_t j = 0; j < quotes_; ++j) {
            change = std::max(change, std::abs(row[j] - begin[static_cast<std::ptrdiff_t>(j)]));
        }
        std::copy(row, row + quotes_, begin);
        widths_[node] = full ? quotes_ : prefix_ + pillar + 1;
        return change;
    }

    const std::vector<double> &rows() const { return rows_; }

    // A globally solved curve's nodes after today's in one go: `rows` holds
    // each node's derivatives in this curve's quotes (n x n, pillar order).
    // Today's node moves with the first pillar's.
    void set_global(const std::vector<double> &rows, std::size_t n) {
        for (std::size_t node = 0; node <= n; ++node) {
            const double *source = rows.data() + (node == 0 ? 0 : node - 1) * n;
            std::copy(source, source + n, rows_.begin() + static_cast<std::ptrdiff_t>(node * quotes_ + prefix_));
            widths_[node] = quotes_;
        }
    }

private:
    static void add(double scale, const double *node_row, std::size_t width, double *row) {
        if (scale == 0.0) {
            return;
        }
        for (std::size_t j = 0; j < width; ++j) {
            row[j] += scale * node_row[j];
        }
    }

    const zero_curve &curve_;
    std::size_t prefix_;
    std::size_t quotes_;
    underlying_curve_risk discount_;
    underlying_curve_risk basis_;
    std::vector<double> rows_;
    std::vector<std::size_t> widths_;  // nonzero prefix of each node's row
    global_gradients gradients_;
    global_gradients discount_gradients_;
    global_gradients basis_gradients_;
};

// Pillar k's row: its root's derivative in every quote, from its objective's
// partial derivatives at the root and the rows of what it read.
template <typename Objective>
void pillar_row(const Objective &objective, double root, std::size_t column, const curve_read *reads_begin,
                const curve_read *reads_end, const node_sensitivities &nodes, double *row) {
    auto on_duals = objective.template on<dual>();
    const double in_root = on_duals.objective(dual::variable(root)).derivative;
    std::array<double, std::tuple_size<decltype(on_duals.inputs())>::value> in_input{};
    for (std::size_t i = 0; i < in_input.size(); ++i) {
        auto seeded = on_duals;
        seeded.inputs()[i]->derivative = 1.0;
        in_input[i] = seeded.objective(dual(root)).derivative;
    }
    // The quote comes first among the inputs.
    row[column] = -in_input[0] / in_root;
    for (const curve_read *term = reads_begin; term != reads_end; ++term) {
        nodes.add_read(-in_input[term->input] * term->coefficient / in_root, term->kind, term->ordinal, row,
                       term->source);
    }
}

}  // namespace

quote_sensitivities sensitivities(const zero_curve &curve, const std::vector<pillar> &pillars,
                                  const objective_log &log, const std::int64_t *ordinals, std::size_t count,
                                  const underlying_curve_risk &discount, const underlying_curve_risk &basis) {
    check_ordinals(ordinals, count);
    const std::size_t n = pillars.size();
    quote_sensitivities result;
    result.prefix = std::max(discount.columns, basis.columns);
    const std::size_t columns = result.prefix + n;
    result.quotes = columns;
    node_sensitivities nodes(curve, result.prefix, columns, discount, basis);
    std::vector<double> row(columns);
    if (log.global()) {
        // The repricing equations F(values, quotes) = 0 with dF/dquotes = -1 on
        // the diagonal: d values / d quotes = J^-1 (implicit function theorem).
        std::vector<double> inverse(n * n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            inverse[k * n + k] = 1.0;
        }
        if (!dense_solve(log.global_jacobian(), inverse, n, n)) {
            throw std::runtime_error("the global solve's Jacobian is singular at the curve");
        }
        nodes.set_global(inverse, n);
    }
    // A pillar that reads the curve past itself (a one-month future's last
    // overnight rate) depends on later pillars too: from the first such, the
    // rows are the solution of a linear system, (I - A) rows = b, with A
    // mostly below the diagonal. They are found as the build found the
    // pillars, by repeated passes in pillar order, each taking the rows the
    // one before left, until a pass changes none.
    std::size_t coupled = n;
    for (std::size_t k = 0; k < n && !log.global(); ++k) {
        for (const curve_read *term = log.reads_begin(k); term != log.reads_end(k); ++term) {
            if (term->source == curve_source::built && term->ordinal > pillars[k].date) {
                coupled = std::min(coupled, k);
            }
        }
    }
    const auto pass_from = [&](std::size_t first) {
        double change = 0.0;
        double size = 0.0;
        for (std::size_t k = first; k < n; ++k) {
            std::fill(row.begin(), row.end(), 0.0);
            log.visit(k, [&](const auto &objective) {
                pillar_row(objective, log.root(k), result.prefix + k, log.reads_begin(k), log.reads_end(k), nodes,
                           row.data());
            });
            for (double value : row) {
                size = std::max(size, std::abs(value));
            }
            change = std::max(change, nodes.set(pillars[k].date, k, row.data(), k >= coupled));
            // The first root is also the rate of the node at today: the curve is flat up to its first pillar.
            if (k == 0) {
                nodes.set(curve.today(), k, row.data(), k >= coupled);
            }
        }
        return change <= size * sensitivity_tolerance;
    };
    if (!log.global()) {
        pass_from(0);
        int passes = 0;
        while (coupled < n && !pass_from(coupled)) {
            if (++passes == max_sensitivity_passes) {
                throw std::runtime_error("the quote sensitivities of pillars that read the curve past themselves "
                                         "did not settle");
            }
        }
    }
    const auto rows_of = [&](curve_read_kind kind, auto ordinal_of, std::size_t rows) {
        std::vector<double> matrix(rows * columns, 0.0);
        for (std::size_t i = 0; i < rows; ++i) {
            nodes.add_read(1.0, kind, static_cast<std::int32_t>(ordinal_of(i)), matrix.data() + i * columns);
        }
        return matrix;
    };
    result.pillar_zero_rates = rows_of(curve_read_kind::zero_rate, [&](std::size_t k) { return pillars[k].date; }, n);
    result.zero_rates = rows_of(curve_read_kind::zero_rate, [&](std::size_t i) { return ordinals[i]; }, count);
    result.discount_factors =
        rows_of(curve_read_kind::discount_factor, [&](std::size_t i) { return ordinals[i]; }, count);
    result.node_rates = nodes.rows();
    return result;
}

}  // namespace ostrel::curves
