#pragma once
// Cycle finding: the depth-first search over rows sorted into node order, and the edge-walk search
// over rows in row order (simple stores, and a multigraph's keyed edges). Kernels work on dense
// positions; the entry points show the nodes and edge keys.

#include <cstdint>
#include <optional>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- depth-first, rows in node order ----

// The cycle closed by the first non-tree edge to a node on the search path: positions w, ...,
// parent(v), v, w, starting where the closing edge enters; none without a cycle. The undirected
// search passes over the edge back to the parent. Complexity: O(|V| + sum of row sorts).
std::optional<std::vector<std::uint64_t>> find_cycle_kernel(const qvx_classes::Graph& g);
std::optional<std::vector<std::uint64_t>> find_cycle_directed_kernel(const qvx_classes::DiGraph& g);
// The first pair in canonical edge order (positions ascending, rows in row order, each pair from
// its earlier end) that holds two or more parallel edges. Complexity: O(|V| + |E|).
std::optional<std::pair<std::uint64_t, std::uint64_t>> first_parallel_pair(const qvx_classes::MultiGraph& g);

// ---- edge walk, rows in row order ----

// One walked edge: tail and head positions, and the internal edge key (0 for simple stores).
struct WalkedEdge {
  std::uint64_t tail;
  std::uint64_t head;
  std::uint64_t key;
  bool operator==(const WalkedEdge&) const = default;
};
using WalkedCycle = std::vector<WalkedEdge>;

// The first cycle the edge walk closes, each edge as walked; none without one. Complexity:
// O(|V| + |E|) undirected; a directed walk may pass again through the explored part from each
// later start, O(|V| * (|V| + |E|)) at worst.
std::optional<WalkedCycle> find_cycle_simple_kernel(const qvx_classes::Graph& g);
std::optional<WalkedCycle> find_cycle_simple_directed_kernel(const qvx_classes::DiGraph& g);
// Over every keyed edge: two parallel edges of a MultiGraph are a cycle.
std::optional<WalkedCycle> find_cycle_multigraph_kernel(const qvx_classes::MultiGraph& g);
std::optional<WalkedCycle> find_cycle_multidigraph_kernel(const qvx_classes::MultiDiGraph& g);

}  // namespace qvx::algo
