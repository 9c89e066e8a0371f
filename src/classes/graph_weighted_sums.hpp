#pragma once
// Weighted degrees and weighted sizes of the Graph store, summed by the interpreter's rule
// (runtime/mixed_sum.hpp) in the order the package's Python layer sums them: a node's degree is the
// sum of its row's weights in row order, plus its self-loop's weight once more; the size is the sum
// of the degrees in node order, halved.
//
// The whole-graph walks read each edge's term from a TermColumn: the terms by edge-store position,
// read once in store order (where a caller may put a live value in place of a stored one). The rows
// meet the edges in no order the memory likes, and a flat array costs them one read per entry where
// an attribute map costs several. Row entries reach their edges through the store's cached row
// positions; nothing is allocated per edge.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx_classes {

using qvx::runtime::MixedSum;
using qvx::runtime::SumRule;
using qvx::runtime::SumValue;

// Which stored weights a method takes: Ints (a missing key is the int 1), Floats (present floats
// only) or Numbers (ints, floats, and the int 1 for a missing key).
enum class AcceptedWeights : std::uint8_t { Ints, Floats, Numbers };

// The stored weight under `attr` as a term, or none when `accept` refuses it (a Bool, a String or a
// Map always). Complexity: one attribute lookup.
std::optional<SumValue> stored_weight_term(const qvx::runtime::AttrMap& attrs, std::string_view attr,
                                           AcceptedWeights accept = AcceptedWeights::Numbers) noexcept;

// The term of every edge by edge-store position; a cell may be refused (the walks then refuse when
// they meet it). 16 bytes per edge, plus a side table for ints beyond 64 bits.
class TermColumn {
 public:
  // The stored terms, in one pass in store order. None when an edge holds a weight `accept`
  // refuses, unless `skip(pos)` says its stored weight is not the one to use (the cell is then left
  // refused for the caller to set). Complexity: O(edges) lookups.
  template <class Skip>
  static std::optional<TermColumn> read_stored(const Graph& g, std::string_view attr, AcceptedWeights accept,
                                               Skip&& skip) {
    const EdgeAttrStore& store = g.edge_store();
    const std::size_t m = store.size();
    TermColumn c(m);
    for (std::size_t pos = 0; pos < m; ++pos) {
      if (pos + 2 * kMapsAhead < m) store.at_position(pos + 2 * kMapsAhead).second.prefetch_body();
      if (pos + kMapsAhead < m) store.at_position(pos + kMapsAhead).second.prefetch_entries();
      const std::optional<SumValue> t = stored_weight_term(store.at_position(pos).second, attr, accept);
      if (t)
        c.set(pos, *t);
      else if (skip(pos))
        c.refuse(pos);
      else
        return std::nullopt;
    }
    return c;
  }

  TermColumn() = default;
  std::size_t size() const noexcept { return size_; }
  // Requires pos < size().
  void set(std::size_t pos, const SumValue& t) {
    Cell& cell = cells_[pos];
    if (t.is_float) {
      cell = {std::bit_cast<std::uint64_t>(t.f), Kind::Float};
    } else if (t.i >= INT64_MIN && t.i <= INT64_MAX) {
      cell = {static_cast<std::uint64_t>(static_cast<std::int64_t>(t.i)), Kind::Int};
    } else {
      cell = {static_cast<std::uint64_t>(wide_.size()), Kind::WideInt};
      wide_.push_back(t.i);
    }
  }
  void refuse(std::size_t pos) noexcept { cells_[pos] = {0, Kind::Refused}; }
  std::optional<SumValue> at(std::size_t pos) const noexcept {
    const Cell& cell = cells_[pos];
    switch (cell.kind) {
      case Kind::Int:
        return SumValue::of_int(static_cast<std::int64_t>(cell.bits));
      case Kind::Float:
        return SumValue::of_float(std::bit_cast<double>(cell.bits));
      case Kind::WideInt:
        return SumValue::of_int(wide_[cell.bits]);
      case Kind::Refused:
        break;
    }
    return std::nullopt;
  }
  void prefetch(std::size_t pos) const noexcept { __builtin_prefetch(cells_.get() + pos); }

 private:
  static constexpr std::size_t kMapsAhead = 16;
  enum class Kind : std::uint8_t { Refused, Int, Float, WideInt };
  struct Cell {
    std::uint64_t bits;  // the int, the float's bits, or the index into wide_
    Kind kind;
  };
  // Every cell is written by read_stored before anyone reads it.
  explicit TermColumn(std::size_t m) : cells_(std::make_unique_for_overwrite<Cell[]>(m)), size_(m) {}
  std::unique_ptr<Cell[]> cells_;
  std::size_t size_ = 0;
  std::vector<__int128> wide_;
};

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

  // The entry positions of every row, flat in slot order; null for stores too large for them.
  const RowPositions* positions() const noexcept { return positions_; }

 private:
  const Graph& g_;
  const RowPositions* positions_;
};

// The weighted degree of the node in `slot`, each entry's term from `term_at(pos)` (none refuses).
// Complexity: O(row length) terms.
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
// entries).
template <class Sink>
bool for_each_weighted_degree(const Graph& g, SumRule rule, const TermColumn& column, Sink&& sink) {
  const WeightedRowWalk walk(g);
  const NodeTable& nodes = g.node_table();
  // The cells the coming entries will read, loaded ahead along the flat positions.
  constexpr std::size_t kAhead = 24;
  const std::uint32_t* ahead = nullptr;
  const std::uint32_t* ahead_end = nullptr;
  if (const RowPositions* p = walk.positions()) {
    ahead = p->positions.data() + std::min<std::size_t>(kAhead, p->positions.size());
    ahead_end = p->positions.data() + p->positions.size();
  }
  const auto term_at = [&](std::size_t pos) {
    if (ahead < ahead_end) column.prefetch(*ahead++);
    return column.at(pos);
  };
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    const std::optional<SumValue> d = node_weighted_degree(walk, s, rule, term_at);
    if (!d || !sink(*d)) return false;
  }
  return true;
}

// The weighted size as the Python layer computes it: the sum of the weighted degrees, halved; none
// when a term refused, the sum refused, or the total is an int of magnitude above 2^53. An empty
// graph gives 0.0. Complexity: O(slots + row entries).
std::optional<double> weighted_size_two_level(const Graph& g, SumRule rule, const TermColumn& column);

// The exact sum of every edge's term, once per edge, in store order (the degrees of an integer
// graph add up to twice this); none when a term is refused or a float, or on a 128-bit overflow.
// Complexity: O(edges).
std::optional<__int128> weighted_size_exact_int(const TermColumn& column);

// Timing instruments over the walk of the two-level size; their values are not weighted sizes.
// Each entry's value is its neighbour's dense index plus 0.5, summed compensated, with no attribute
// lookup. Complexity: O(slots + row entries).
double probe_size_no_lookup(const Graph& g);
// Each entry's stored weight found by a lookup of the edge by its endpoints (missing: 1.0), summed
// with plain double additions; none for a Bool, String or Map weight. Complexity: O(slots + row
// entries) lookups.
std::optional<double> probe_size_no_compensation(const Graph& g, std::string_view attr);

}  // namespace qvx_classes
