#pragma once
// Weighted degrees and the weighted size of the directed store, summed by the interpreter's rule in
// the order the package's Python layer sums them: a node's out-degree is the sum of its successor
// row's weights in row order, its in-degree the sum of its predecessor row's, and its total degree
// the out sum `+` the in sum; the size is the sum of the totals in node order, halved. The walks
// and the term column are the undirected store's (graph_weighted_sums.hpp).

#include <cstdint>
#include <optional>

#include "classes/digraph_store.hpp"
#include "classes/graph_weighted_sums.hpp"

namespace qvx_classes {

// The groups a directed degree sums: the out group (successor row), the in group (predecessor row)
// or both; neither gives the int 0.
struct DegreeSides {
  bool out = true;
  bool in = true;
};

inline WeightedRowWalk successor_walk(const DiGraph& g) {
  return WeightedRowWalk(g.succ_rows().rows(), g.succ_row_positions(), g.edge_store(),
                         WeightedRowWalk::Keys::OwnerFirst, "successor rows have matching edge storage");
}
inline WeightedRowWalk predecessor_walk(const DiGraph& g) {
  return WeightedRowWalk(g.pred_rows().rows(), g.pred_row_positions(), g.edge_store(),
                         WeightedRowWalk::Keys::EntryFirst, "predecessor rows have matching edge storage");
}

// Both row walks of a directed store.
struct DirectedWalks {
  WeightedRowWalk out;
  WeightedRowWalk in;
  explicit DirectedWalks(const DiGraph& g) : out(successor_walk(g)), in(predecessor_walk(g)) {}
};

// The directed degree of the node in `slot` over `sides`, each entry's term from `out_term(pos)` or
// `in_term(pos)` (none refuses). Complexity: O(lengths of the rows read) terms.
template <class OutTerm, class InTerm>
std::optional<SumValue> directed_weighted_degree(const DirectedWalks& walks, std::uint64_t slot, DegreeSides sides,
                                                 SumRule rule, OutTerm&& out_term, InTerm&& in_term) {
  const auto ignore = [](std::uint64_t, const SumValue&) {};
  std::optional<SumValue> out, in;
  if (sides.out && !(out = row_weighted_sum(walks.out, slot, rule, out_term, ignore))) return std::nullopt;
  if (sides.in && !(in = row_weighted_sum(walks.in, slot, rule, in_term, ignore))) return std::nullopt;
  if (out && in) return qvx::runtime::python_add(*out, *in);
  if (out) return out;
  if (in) return in;
  return SumValue::of_int(0);
}

// Hands every live node's directed degree over `sides`, in node order, to `sink(const SumValue&)`,
// which returns false to stop. Returns false when a term refused or the sink stopped.
// Complexity: O(slots + entries of the rows read).
template <class Sink>
bool for_each_directed_weighted_degree(const DiGraph& g, DegreeSides sides, SumRule rule, const TermColumn& column,
                                       Sink&& sink) {
  const DirectedWalks walks(g);
  PrefetchingTerms out_term(column, walks.out), in_term(column, walks.in);
  return for_each_live_degree(
      g.node_table(),
      [&](std::uint64_t s) { return directed_weighted_degree(walks, s, sides, rule, out_term, in_term); }, sink);
}

// The weighted size as the Python layer computes it: the sum of the total degrees in node order,
// halved; none when a term refused, a sum refused or the total is an int of magnitude above 2^53.
// A graph without nodes gives 0.0. Complexity: O(slots + edges), each edge read twice.
std::optional<double> weighted_size_two_level(const DiGraph& g, SumRule rule, const TermColumn& column);

}  // namespace qvx_classes
