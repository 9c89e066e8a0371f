#pragma once
// Verification of the weights on the rows a weighted search expanded, against the native stores.
// The Python layer adds the live attribute dicts on top through the per-edge fold; a store with no
// such dicts is verified by `verify_expanded_rows_in_store` alone.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/weight_profile.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Whether the rows of the given nodes hold at most `budget` entries in all (a DiGraph row of a node
// is its successor row plus its predecessor row; an index past the last node counts nothing).
// Complexity: O(k) for k indices, stopping at the first excess.
bool expanded_rows_within_budget(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& indices,
                                 std::uint64_t budget);
bool expanded_rows_within_budget(const qvx_classes::DiGraph& g, const std::vector<std::uint64_t>& indices,
                                 std::uint64_t budget);

// Folds the stored weight of one edge (dense indices; directed from `x` to `y` for a DiGraph); a
// missing edge or attribute adds nothing. Complexity: O(1) expected, O(attributes) for small maps.
void fold_stored_edge_weight(const qvx_classes::Graph& g, std::uint64_t x, std::uint64_t y, std::string_view weight,
                             WeightProfile& profile);
void fold_stored_edge_weight(const qvx_classes::DiGraph& g, std::uint64_t x, std::uint64_t y, std::string_view weight,
                             WeightProfile& profile);

// Calls check(x, y) for the edges on the expanded rows, `sorted` ascending and without duplicates,
// skipping indices that name no node. Graph: each entry y of x's row as the edge {x, y} (a self-loop
// once; an edge between two expanded nodes from both sides). DiGraph: each successor y as (x, y),
// then each predecessor y as (y, x). Complexity: O(entries of the expanded rows).
template <class Check>
void for_each_expanded_edge(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& sorted, Check&& check) {
  for (std::uint64_t x : sorted) {
    auto row = g.row_at_position(x);
    if (!row) continue;
    for (std::uint64_t y : *row) check(x, y);
  }
}

template <class Check>
void for_each_expanded_edge(const qvx_classes::DiGraph& g, const std::vector<std::uint64_t>& sorted, Check&& check) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  for (std::uint64_t x : sorted) {
    if (auto succ = qvx_classes::row_at_position(nodes, g.succ_rows(), x))
      for (std::uint64_t y : *succ) check(x, y);
    if (auto pred = qvx_classes::row_at_position(nodes, g.pred_rows(), x))
      for (std::uint64_t y : *pred) check(y, x);
  }
}

// The verification over one store: no trace (none installed, or dropped past its limit) is
// unverified; the trace's indices are sorted and made unique; rows holding more than `budget`
// entries are unverified without reading a weight; otherwise every edge on the rows is folded by
// fold(x, y, profile), which may throw, and the profile decides.
// Complexity: O(k log k + entries of the expanded rows) folds.
template <class Store, class Fold>
bool verify_expanded_rows(const Store& g, std::optional<ExpandedRowsTrace> trace, std::uint64_t budget,
                          bool allow_negative, Fold&& fold) {
  if (!trace) return false;
  std::vector<std::uint64_t>& indices = trace->indices;
  sort_unique_trace_indices(indices);
  if (!expanded_rows_within_budget(g, indices, budget)) return false;
  WeightProfile profile;
  for_each_expanded_edge(g, indices, [&](std::uint64_t x, std::uint64_t y) { fold(x, y, profile); });
  return weight_profile_verified(profile, allow_negative);
}

template <class Store>
bool verify_expanded_rows_in_store(const Store& g, std::optional<ExpandedRowsTrace> trace, std::string_view weight,
                                   std::uint64_t budget, bool allow_negative) {
  return verify_expanded_rows(
      g, std::move(trace), budget, allow_negative,
      [&](std::uint64_t x, std::uint64_t y, WeightProfile& p) { fold_stored_edge_weight(g, x, y, weight, p); });
}

}  // namespace qvx::algo
