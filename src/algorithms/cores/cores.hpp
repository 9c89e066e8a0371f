#pragma once
// Core numbers of an undirected store by bucket peeling, the subgraphs chosen by them (k-core,
// k-crust, k-shell, k-corona), the k-truss by passes of triangle supports, and the onion layers.
// Kernels read rows by dense index in place and answer by dense index; entry points show the nodes.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The nodes and edges a selection keeps, as dense indices of the store read.
struct SubgraphSelection {
  std::vector<std::uint64_t> nodes;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
};

// Core number by dense index; a self-loop adds 2 to its node's degree. Counters: n, row entries
// scanned, 0. Complexity: O(n log n + row entries) (one stable sort by degree).
KernelOutput<std::vector<std::uint64_t>> core_number_kernel(const qvx_classes::Graph& g);

// The first node (dense index) whose row holds itself; none without self-loops. Complexity: O(row entries).
std::optional<std::uint64_t> first_self_loop(const qvx_classes::Graph& g);

enum class CoreRule : std::uint8_t { Core, Crust, Shell, Corona };

// The nodes chosen by their core numbers c against the threshold T (k, or from the largest core
// number M when k is none: Core and Shell M, Crust M - 1 and nothing when M = 0) in dense order:
// Core c >= T, Crust c <= T, Shell c == T, Corona c == k with exactly k row entries in the k-core.
// Edges among them once, at the smaller endpoint in its row order (a self-loop once). Counters: n,
// the core scan's row entries, 0. Complexity: O(n log n + row entries).
KernelOutput<SubgraphSelection> k_core_family_kernel(const qvx_classes::Graph& g, CoreRule rule,
                                                     std::optional<std::uint64_t> k);

// The k-truss: for k <= 1 every node in dense order and every edge in the store's edge order; else
// edges peeled in passes (all edges of support below k - 2 at a pass's start go together), the
// nodes with a remaining edge in key byte order, the edges (smaller key first) sorted by keys.
// Counters: n, support evaluations, 0. Complexity: O(passes * sum over edges of a degree).
KernelOutput<SubgraphSelection> k_truss_kernel(const qvx_classes::Graph& g, std::uint64_t k);

// (dense index, layer from 1) in removal order. Counters: n, degree decrements, 0.
// Complexity: O(n + row entries + the layers' sorts).
KernelOutput<std::vector<std::pair<std::uint64_t, std::uint64_t>>> onion_layers_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
