#pragma once
// Tree shapes and spanning forests of the simple stores: the tree and branching tests, Kruskal's
// forests (plain and under an edge partition) and Prim's forest grown from a given start order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- tree tests (O(|V| + |E|); the counting checks come before any search) ----

// False for an empty store.
KernelOutput<bool> is_tree_kernel(const qvx_classes::Graph& g);
// True for an empty store.
KernelOutput<bool> is_forest_kernel(const qvx_classes::Graph& g);
bool is_branching_kernel(const qvx_classes::DiGraph& g);
// False for an empty store.
bool is_arborescence_kernel(const qvx_classes::DiGraph& g);

// ---- Kruskal ----

struct SpanningEdge {
  std::string u;  // u comes before v in node order
  std::string v;
  double weight = 0.0;
};

struct SpanningForest {
  std::vector<SpanningEdge> edges;  // in acceptance order
  double total = 0.0;
};

// Weights by the store's edge-weight rule with every NaN or infinity read as 1.0; a stable sort, so
// equal weights keep candidate order (node order, then row order). The minimum kernel emits the
// "m_log_m" witness when the calling thread collects witnesses.
// Complexity: O(|E| log |E|).
KernelOutput<SpanningForest> kruskal_mst(const qvx_classes::Graph& g, std::string_view weight);
KernelOutput<SpanningForest> kruskal_max_st(const qvx_classes::Graph& g, std::string_view weight);

// ---- Kruskal under an edge partition ----

// An edge whose weight is NaN (with ignore_nan false): its endpoints' names.
struct PartitionNan {
  std::string u;
  std::string v;
};
struct PartitionForest {
  std::optional<PartitionNan> nan;  // set: no forest
  KernelOutput<SpanningForest> forest;
};
// Included edges first in discovery order, then the open ones sorted by weight (total order, ties
// by discovery); excluded ones never. Weights as for kruskal_mst except that NaN is reported (or
// the edge dropped with ignore_nan). Complexity: O(|E| log |E|).
PartitionForest kruskal_partition_mst(const qvx_classes::Graph& g, bool minimum, std::string_view weight,
                                      std::string_view partition, bool ignore_nan);

// ---- Prim ----

// The (u, v) dense pairs in the order v joined, or none when a NaN weight was pushed with
// ignore_nan false, or a weight that is a map or a text that is no number. Keys are weight × sign
// (+1 minimum, −1 maximum) in the IEEE total order, ties by push order; a missing weight is 1.0.
// Complexity: O(|E| log |E|).
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> prim_spanning_edges_kernel(
    const qvx_classes::Graph& g, std::string_view weight, bool minimum, const std::vector<std::uint64_t>& start_order,
    bool ignore_nan);

}  // namespace qvx::algo
