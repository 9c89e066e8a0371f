#pragma once
// Cycle finding: the depth-first search over rows sorted into node order, and the edge-walk search
// over rows in row order (simple stores, and a multigraph's keyed edges). Kernels work on dense
// positions; the entry points show the nodes and edge keys.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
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

// ---- elementary circuits, girth, cycle bases ----

using CycleList = std::vector<std::vector<std::uint64_t>>;

// Every elementary circuit, each from its smallest position in edge direction, sorted by the node
// keys compared bytewise list by list (a prefix first). Johnson's search per start s inside the strong
// component of s among the positions from s on. Complexity: O((|V| + |E|) * (cycles + 1)) for the
// circuit searches plus O(|V| * (|V| + |E|)) for the per-start components.
CycleList simple_cycles_kernel(const qvx_classes::DiGraph& g);

// The length of a shortest cycle (a self-loop counts 1), none without a cycle: a breadth-first search
// per root, cut off once it cannot beat the best known. Complexity: O(|V| * (|V| + |E|)) at worst.
std::optional<std::uint64_t> girth_kernel(const qvx_classes::Graph& g);

// A cycle basis by depth-first spanning trees: the root's component first (a root that names no node
// is ignored), then always the component of the last node not yet reached; a cycle per non-tree edge
// met, a one-node cycle per self-loop. Complexity: O(|V| + |E| * cycle length).
CycleList cycle_basis_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> root);

// ---- minimum cycle basis ----

struct WeightedDenseEdge {
  std::uint64_t u;
  std::uint64_t v;
  double weight;  // finite and not negative: the entry refuses anything else
};

// The root of i, every node met on the way re-pointed to it.
std::uint64_t union_find_root(std::vector<std::uint64_t>& parent, std::uint64_t i);

// A minimum-weight cycle basis by orthogonal vectors, one component at a time; cycles as dense
// indices. `chord_order` (edge positions) serves the chords it names first, each component's in the
// given order. Edges with an endpoint not below n are dropped. Complexity: O(|E|^2 * |V| log |V|).
KernelOutput<CycleList> minimum_cycle_basis_core(std::uint64_t n, const std::vector<WeightedDenseEdge>& edges,
                                                 const std::optional<std::vector<std::uint64_t>>& chord_order);

// Per connected component (in order of its smallest position), the canonical edge positions of the
// chords of the spanning forest that takes edges in canonical order, self-loops included, in
// canonical order: what the entry hands to the interpreter's set. Complexity: O(|V| + |E| alpha).
struct ChordEdge {
  std::uint64_t pos;  // canonical edge position
  std::uint64_t u;    // endpoints by position, u the earlier
  std::uint64_t v;
};
std::vector<std::vector<ChordEdge>> minimum_cycle_basis_chord_groups(const qvx_classes::Graph& g);

// An edge whose weight stops the basis: its canonical edge position and whether it is negative
// (otherwise its value is no finite number).
struct RefusedWeight {
  std::uint64_t edge;
  bool negative;
};

struct MinimumCycleBasisRun {
  std::optional<KernelOutput<CycleList>> basis;  // none when `refused` is set
  std::optional<RefusedWeight> refused;
};

// The store's weights in canonical edge order (none: every edge 1.0; a missing attribute 1.0), the
// first edge whose value is no finite number or is below zero refusing the call, then the core.
MinimumCycleBasisRun minimum_cycle_basis_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight,
                                                const std::optional<std::vector<std::uint64_t>>& chord_order);

}  // namespace qvx::algo
