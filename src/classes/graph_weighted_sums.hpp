#pragma once
// Weighted degrees and weighted sizes of the Graph store, summed by the interpreter's rule
// (runtime/mixed_sum.hpp) in the order the package's Python layer sums them: a node's degree is the
// sum of its row's weights in row order, plus its self-loop's weight once more; the size is the sum
// of the degrees in node order, halved. Every edge's term comes from `term_at(pos)`, the edge's
// position in the edge store, so a caller decides where a weight is read (the stored map, or a live
// value) and which kinds it accepts; a term of none refuses the whole answer.
//
// Row entries reach their edges through the store's cached row positions; no lookup per entry and
// nothing allocated per edge.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx_classes {

using qvx::runtime::MixedSum;
using qvx::runtime::SumRule;
using qvx::runtime::SumValue;

// The stored weight under `attr` as a term: the int 1 when the key is missing, an Int or a Float;
// none for a Bool, a String or a Map. Complexity: one attribute lookup.
std::optional<SumValue> stored_weight_term(const qvx::runtime::AttrMap& attrs, std::string_view attr) noexcept;

// The row entries of one slot with their edge-store positions.
class WeightedRowWalk {
 public:
  explicit WeightedRowWalk(const Graph& g) : g_(g), positions_(g.row_positions()) {}

  // Calls `f(neighbour slot, edge position)` for each entry of `slot`'s row, in row order, until
  // `f` returns false; returns whether it ran to the end.
  template <class F>
  bool each_entry(std::uint64_t slot, F&& f) const {
    const Row& row = g_.adj_indices()[slot];
    if (positions_ != nullptr) {
      const std::span<const std::uint32_t> pos = positions_->row(slot);
      for (std::size_t k = 0; k < row.size(); ++k)
        if (!f(row[k], static_cast<std::size_t>(pos[k]))) return false;
      return true;
    }
    for (std::uint64_t t : row) {
      auto pos = g_.edge_position_slots(slot, t);
      if (!pos) qvx::internal_failure("adjacency entries have matching edge storage");
      if (!f(t, *pos)) return false;
    }
    return true;
  }

  const Graph& graph() const noexcept { return g_; }

 private:
  const Graph& g_;
  const RowPositions* positions_;  // null for stores too large for 32-bit positions
};

// The weighted degree of the node in `slot`. Complexity: O(row length) terms.
template <class TermAt>
std::optional<SumValue> node_weighted_degree(const WeightedRowWalk& walk, std::uint64_t slot, SumRule rule,
                                             TermAt&& term_at) {
  MixedSum sum(rule);
  std::optional<SumValue> self_loop;
  const bool complete = walk.each_entry(slot, [&](std::uint64_t t, std::size_t pos) {
    const std::optional<SumValue> term = term_at(pos);
    if (!term || !sum.add(*term)) return false;
    if (t == slot) self_loop = term;
    return true;
  });
  if (!complete) return std::nullopt;
  const SumValue total = sum.result();
  if (self_loop) return qvx::runtime::python_add(total, *self_loop);
  return total;
}

// Hands every live node's weighted degree, in node order, to `sink(const SumValue&)`, which returns
// false to stop. Returns false when a term refused or the sink stopped. Complexity: O(slots + row
// entries) terms.
template <class TermAt, class Sink>
bool for_each_weighted_degree(const Graph& g, SumRule rule, TermAt&& term_at, Sink&& sink) {
  const WeightedRowWalk walk(g);
  const NodeTable& nodes = g.node_table();
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    const std::optional<SumValue> d = node_weighted_degree(walk, s, rule, term_at);
    if (!d || !sink(*d)) return false;
  }
  return true;
}

// The weighted size as the Python layer computes it: the sum of the weighted degrees, halved; none
// when a term refused, the sum refused, or the total is an int of magnitude above 2^53. An empty
// graph gives 0.0. Complexity: O(slots + row entries) terms.
template <class TermAt>
std::optional<double> weighted_size_two_level(const Graph& g, SumRule rule, TermAt&& term_at) {
  MixedSum outer(rule);
  if (!for_each_weighted_degree(g, rule, term_at, [&](const SumValue& d) { return outer.add(d); })) return std::nullopt;
  const SumValue total = outer.result();
  if (total.is_float) return total.f * 0.5;
  if ((total.i < 0 ? -total.i : total.i) > qvx::runtime::kExactDoubleIntLimit) return std::nullopt;
  return static_cast<double>(static_cast<std::int64_t>(total.i)) * 0.5;
}

// The exact sum of every edge's integer term, once per edge, in store order (the degrees of an
// integer graph add up to twice this). `term_at(pos)` gives an integer term or none, which refuses;
// so does a 128-bit overflow. Complexity: O(edges) terms.
template <class TermAt>
std::optional<__int128> weighted_size_exact_int(const Graph& g, TermAt&& term_at) {
  __int128 total = 0;
  for (std::size_t pos = 0, m = g.edge_count(); pos < m; ++pos) {
    const std::optional<__int128> term = term_at(pos);
    if (!term || __builtin_add_overflow(total, *term, &total)) return std::nullopt;
  }
  return total;
}

// Timing instruments over the walk of the two-level size; their values are not weighted sizes.
// Each entry's value is its neighbour's dense index plus 0.5, summed compensated, with no attribute
// lookup. Complexity: O(slots + row entries).
double probe_size_no_lookup(const Graph& g);
// Each entry's stored weight found by a lookup of the edge by its endpoints (missing: 1.0), summed
// with plain double additions; none for a Bool, String or Map weight. Complexity: O(slots + row
// entries) lookups.
std::optional<double> probe_size_no_compensation(const Graph& g, std::string_view attr);

}  // namespace qvx_classes
