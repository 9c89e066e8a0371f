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
#include "runtime/detail/prefetch.hpp"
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
  template <class Store, class Skip>
  static std::optional<TermColumn> read_stored(const Store& g, std::string_view attr, AcceptedWeights accept,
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
  void prefetch(std::size_t pos) const noexcept { qvx::runtime::detail::prefetch_line(cells_.get() + pos); }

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

// The row entries of one slot with their edge-store positions, over one row table of a store: the
// undirected store's rows, or one side of the directed store's.
class WeightedRowWalk {
 public:
  // How an entry's edge is keyed in the edge store: by the unordered slot pair, (row owner, entry)
  // or (entry, row owner).
  enum class Keys : std::uint8_t { Unordered, OwnerFirst, EntryFirst };

  WeightedRowWalk(const std::vector<Row>& rows, const RowPositions* positions, const EdgeAttrStore& store, Keys keys,
                  const char* missing_edge_message) noexcept
      : rows_(rows), positions_(positions), store_(store), keys_(keys), missing_edge_message_(missing_edge_message) {}
  explicit WeightedRowWalk(const Graph& g)
      : WeightedRowWalk(g.adj_indices(), g.row_positions(), g.edge_store(), Keys::Unordered,
                        "adjacency entries have matching edge storage") {}

  // Calls `f(neighbour slot, edge position)` for each entry of `slot`'s row, in row order, until
  // `f` returns false; returns whether it ran to the end. A slot past the table is an empty row.
  template <class F>
  bool each_entry(std::uint64_t slot, F&& f) const {
    if (slot >= rows_.size()) return true;
    const Row& row = rows_[slot];
    if (positions_ != nullptr) {
      const std::span<const std::uint32_t> pos = positions_->row(slot);
      for (std::size_t k = 0; k < row.size(); ++k)
        if (!f(row[k], static_cast<std::size_t>(pos[k]))) return false;
      return true;
    }
    for (std::uint64_t t : row) {
      auto pos = store_.index_of(key(slot, t));
      if (!pos) qvx::internal_failure(missing_edge_message_);
      if (!f(t, *pos)) return false;
    }
    return true;
  }
  std::size_t row_length(std::uint64_t slot) const noexcept { return slot < rows_.size() ? rows_[slot].size() : 0; }

  // The entry positions of every row, flat in slot order; null for stores too large for them.
  const RowPositions* positions() const noexcept { return positions_; }

 private:
  SlotPair key(std::uint64_t owner, std::uint64_t entry) const noexcept {
    switch (keys_) {
      case Keys::Unordered:
        return SlotPair{std::min(owner, entry), std::max(owner, entry)};
      case Keys::OwnerFirst:
        return SlotPair{owner, entry};
      case Keys::EntryFirst:
        break;
    }
    return SlotPair{entry, owner};
  }

  const std::vector<Row>& rows_;
  const RowPositions* positions_;
  const EdgeAttrStore& store_;
  Keys keys_;
  const char* missing_edge_message_;
};

// sum() of the terms of `slot`'s row, in row order, each from `term_at(pos)` (none refuses);
// `seen(neighbour, term)` hears of each term taken. Complexity: O(row length) terms.
template <class TermAt, class Seen>
std::optional<SumValue> row_weighted_sum(const WeightedRowWalk& walk, std::uint64_t slot, SumRule rule,
                                         TermAt&& term_at, Seen&& seen) {
  MixedSum sum(rule);
  const bool complete = walk.each_entry(slot, [&](std::uint64_t t, std::size_t pos) {
    const std::optional<SumValue> term = term_at(pos);
    if (!term || !sum.add(*term)) return false;
    seen(t, *term);
    return true;
  });
  if (!complete) return std::nullopt;
  return sum.result();
}

// The weighted degree of the node in `slot` of the undirected store: its row's sum, then `+` its
// self-loop's term once more. Complexity: O(row length) terms.
template <class TermAt>
std::optional<SumValue> node_weighted_degree(const WeightedRowWalk& walk, std::uint64_t slot, SumRule rule,
                                             TermAt&& term_at) {
  std::optional<SumValue> self_loop;
  const std::optional<SumValue> total =
      row_weighted_sum(walk, slot, rule, term_at, [&](std::uint64_t t, const SumValue& term) {
        if (t == slot) self_loop = term;
      });
  if (!total) return std::nullopt;
  if (self_loop) return qvx::runtime::python_add(*total, *self_loop);
  return total;
}

// A term reader over a column that loads the cells the coming entries will read ahead, along the
// flat row positions of `walk` (walks that read the rows in slot order).
class PrefetchingTerms {
 public:
  PrefetchingTerms(const TermColumn& column, const WeightedRowWalk& walk) noexcept : column_(column) {
    if (const RowPositions* p = walk.positions()) {
      ahead_ = p->positions.data() + std::min<std::size_t>(kAhead, p->positions.size());
      ahead_end_ = p->positions.data() + p->positions.size();
    }
  }
  std::optional<SumValue> operator()(std::size_t pos) noexcept {
    if (ahead_ < ahead_end_) column_.prefetch(*ahead_++);
    return column_.at(pos);
  }

 private:
  static constexpr std::size_t kAhead = 24;
  const TermColumn& column_;
  const std::uint32_t* ahead_ = nullptr;
  const std::uint32_t* ahead_end_ = nullptr;
};

// Hands `degree(slot)` of every live slot, in node order, to `sink(const SumValue&)`, which returns
// false to stop. Returns false when a degree refused or the sink stopped.
template <class Degree, class Sink>
bool for_each_live_degree(const NodeTable& nodes, Degree&& degree, Sink&& sink) {
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    const std::optional<SumValue> d = degree(s);
    if (!d || !sink(*d)) return false;
  }
  return true;
}

// Hands every live node's weighted degree, in node order, to `sink(const SumValue&)`, which returns
// false to stop. Returns false when a term refused or the sink stopped. Complexity: O(slots + row
// entries).
template <class Sink>
bool for_each_weighted_degree(const Graph& g, SumRule rule, const TermColumn& column, Sink&& sink) {
  const WeightedRowWalk walk(g);
  PrefetchingTerms term_at(column, walk);
  return for_each_live_degree(
      g.node_table(), [&](std::uint64_t s) { return node_weighted_degree(walk, s, rule, term_at); }, sink);
}

// sum() of the degrees `each_degree(sink)` hands out, halved: the weighted size as the Python layer
// computes it. None when a degree refused, the sum refused, or the total is an int of magnitude
// above 2^53; no degree at all gives 0.0.
template <class EachDegree>
std::optional<double> halved_degree_sum(SumRule rule, EachDegree&& each_degree) {
  MixedSum outer(rule);
  if (!each_degree([&](const SumValue& d) { return outer.add(d); })) return std::nullopt;
  const SumValue total = outer.result();
  if (total.is_float) return total.f * 0.5;
  if ((total.i < 0 ? -total.i : total.i) > qvx::runtime::kExactDoubleIntLimit) return std::nullopt;
  return static_cast<double>(static_cast<std::int64_t>(total.i)) * 0.5;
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
