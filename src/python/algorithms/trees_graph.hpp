#pragma once
// The spanning-tree result graphs: a new `Graph` over a forest's edges. Both builders run with the
// interpreter lock held; a store refusal of an edge raises its fail-closed ValueError and the partly
// built graph is dropped, so a caller never gets a smaller tree as a success.

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/trees/trees.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {
class Graph;
}

namespace qvx_classes {
struct ParallelFoldSpec;
}

namespace qvx::python {

class GraphRef;

enum class WeightFault { None, NaN, Unusable };
// What the value under `weight` is to the spanning forests: a NaN (float or text), unusable (an
// infinity, a map or a text that is no number), or fine (also when missing).
WeightFault weight_fault(const qvx::runtime::AttrMap* attrs, std::string_view weight);
// How a NaN weight of a parallel edge takes part in the choice among a pair's edges: kept so that
// the check refuses it, left out (ignore_nan), or read as the kernels read it (1.0).
enum class SpanningNan : std::uint8_t { Refuse, Skip, AsOne };
// The lightest (minimum) or heaviest parallel edge of each pair under the forests' weight reading.
qvx_classes::ParallelFoldSpec spanning_fold(bool minimum, std::string_view weight, SpanningNan nan);
// Raises ValueError naming the first edge of p (edge order) whose weight is unusable, or NaN when
// `ignore_nan` is false: "<what> Edge (U, V, d)".
void check_edge_weights(const GraphRef& g, const qvx_classes::Graph& p, std::string_view weight, bool ignore_nan);

// ValueError "NaN found as an edge weight. Edge (U, V, d)" of the partition kernels: U and V the
// graph's node objects, d a copy of the edge's live dict ({} when it has none). `g` is a Graph.
[[noreturn]] void raise_partition_nan(const GraphRef& g, std::string_view u, std::string_view v);

// The graph of a Kruskal forest over `p`, g's undirected form: g's nodes (its own objects) without
// node or graph attributes, a fresh policy for p's mode, each edge with the source edge's attributes.
py::Ref spanning_tree_graph(GraphRef& g, const qvx_classes::Graph& p, const algo::SpanningForest& forest,
                            std::string_view weight);

// The graph of `edges` (pairs of canonical keys of `source`, a `Graph`) carrying copies of the
// source's node, edge and graph attributes and its policy as it was on entry.
py::Ref tree_graph_from_edges(GraphRef& source, const std::vector<std::pair<std::string, std::string>>& edges);

// The graph of one tree the spanning-tree iterator holds: the nodes `names` (canonical keys, in
// order) shown by g's objects (`held[i]`, the object g showed when the tree was made, for a node g
// no longer has) and the `edges` (indices into `names`) in order, each with a copy of
// g's node or edge dict as it is now (a new dict where g has none), and a copy of g's graph dict;
// the insertion records stay in the new graph's log. A store refusal raises its ValueError.
py::Ref tree_graph_for_iterator(GraphRef& g, const std::vector<std::string>& names, const std::vector<py::Ref>& held,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges);
// The same for the arborescence iterator: a new `DiGraph` from g, a `DiGraph`, each edge's dict
// copied from g's edge in the same direction.
py::Ref arborescence_graph_for_iterator(GraphRef& g, const std::vector<std::string>& names,
                                        const std::vector<py::Ref>& held,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges);

}  // namespace qvx::python
