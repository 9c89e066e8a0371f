#pragma once
// Edge connectivity of the simple stores: maximum flows by Edmonds-Karp over one residual network a
// call sets up once (the flow family's), capacities read from an edge attribute by the flow rule (a
// missing one is 1.0; an unusable one refuses the call before any search, reported by the flow
// outcome).

#include <cstdint>
#include <string_view>

#include "algorithms/flow/flow.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The s-t value. Complexity: O(|V| * |E|^2).
FlowOutcome<double> edmonds_karp_edge_connectivity(const qvx_classes::Graph& g, std::string_view s,
                                                   std::string_view t, std::string_view capacity);
FlowOutcome<double> edmonds_karp_edge_connectivity_digraph(const qvx_classes::DiGraph& g, std::string_view s,
                                                           std::string_view t, std::string_view capacity);

// The whole-graph value: 0.0 for fewer than two nodes or a disconnected (not weakly connected)
// store, else the least of the smallest weighted degree (the capacities of a node's edges to other
// nodes; directed: its in- and out-arcs) and the flows of a set of pairs that some minimum cut
// separates. Undirected with every capacity 1.0: the last node of a dominating list to each other
// one; otherwise from the first node to every other node. Directed: around the node order. The
// flows stop at the first value <= 0.
// Complexity: O(|V| * |V| * |E|^2).
FlowOutcome<double> edmonds_karp_global_edge_connectivity(const qvx_classes::Graph& g, std::string_view capacity);
FlowOutcome<double> edmonds_karp_global_edge_connectivity_directed(const qvx_classes::DiGraph& g,
                                                                   std::string_view capacity);

// Whether the whole-graph value under "weight", truncated to a count, is at least k; yes for k 0,
// no for an empty or disconnected store.
FlowOutcome<bool> is_k_edge_connected_kernel(const qvx_classes::Graph& g, std::uint64_t k);

}  // namespace qvx::algo
