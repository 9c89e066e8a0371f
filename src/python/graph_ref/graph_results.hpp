#pragma once
// New `Graph` objects around the stores that kernels build (generators, products, line graphs, the
// two-operand set operators). Both run with the interpreter lock held, after the kernel returned.

#include <Python.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {
class Graph;
class DiGraph;
}
namespace qvx::runtime {
class RuntimePolicy;
}
namespace qvx::algo {
struct SubgraphSelection;
}

namespace qvx::python {

class GraphRef;

// A `Graph` holding a copy of `store` with a fresh policy for its mode. Each node shows as its
// decoded display object and is stored under that object's key (renamed where its name is another
// text); names "0".."n-1" in node order show as the graph's lazy ints. Attribute dicts are made from
// the store on first access.
// Complexity: O(store size) for the copy plus one object per node.
py::Ref py_graph_from_native(const qvx_classes::Graph& store);
// The same graph, `store` moved in instead of copied (its records dropped for the fresh policy).
// Complexity: O(|V|) objects; O(1) for the store when no node is renamed.
py::Ref py_graph_from_native(qvx_classes::Graph&& store);

// A `Graph` as adding `result`'s nodes one by one, then its edges one by one (its canonical walk)
// would make it, every node and edge with an empty attribute dict. Its policy is a deep copy of the
// first operand's (ledger included), followed by one add_node record per node and one add_edge
// record per edge. A node shows as g's object, else h's, else its decoded display object, and is
// stored under that object's key. Built in one batch (py_graph_from_fresh_build).
// Complexity: O(|V| + |E|), one object look-up per node; the dicts are made on first access.
py::Ref py_graph_from_native_with_operands(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h);
// The same graph through add_node and add_edge, item by item: the reference the batch is held to.
py::Ref py_graph_from_native_with_operands_per_item(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h);

// A new `Graph` around `policy` holding the nodes `keys` (distinct canonical keys, node i showing
// shown[i]) and then `edges` (dense indices into `keys`, each pair once), with the store, revision
// and records that add_node per node and then add_edge per edge would give (the records as runs).
// Node and edge dicts are made empty on first access, except under a registered edge-dict class,
// whose dicts are all made here in edge order. A refused edge raises as add_edge does.
// Complexity: O(|V| + |E|), the edge index built on its first lookup.
using FreshEdges = std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>;
py::Ref py_graph_from_fresh_build(qvx::runtime::RuntimePolicy&& policy, std::vector<std::string>&& keys,
                                  std::vector<py::Ref>&& shown, FreshEdges&& edges);

// Whose records a result built around a kernel's store starts with: the store's own (a copy of the
// first operand's records and the kernel's batch records), or none (a fresh policy of its mode).
enum class ResultLedger : std::uint8_t { Kept, Fresh };

// A `Graph` / `DiGraph` (exactly that class) around `store`, whose node i (dense order) is named by
// the canonical key of shown[i] and shows as that object, with a new empty attribute dict; edge
// dicts are made on first access. For stores without node attributes (kernel results).
// Complexity: O(|V|) map entries and dicts; the store is moved, not copied.
// With NodeDicts::FromStore a node's dict is instead made from its stored map on first access (a
// kernel that copied node attributes).
enum class NodeDicts : std::uint8_t { Empty, FromStore };
py::Ref py_graph_from_shown_store(qvx_classes::Graph&& store, std::vector<py::Ref>&& shown,
                                  ResultLedger ledger = ResultLedger::Kept, NodeDicts dicts = NodeDicts::Empty);
py::Ref py_digraph_from_shown_store(qvx_classes::DiGraph&& store, std::vector<py::Ref>&& shown,
                                    ResultLedger ledger = ResultLedger::Kept, NodeDicts dicts = NodeDicts::Empty);

// The same for a store whose every live name decodes to its own key (decodes_to_own_key: decimal
// ints, ASCII strs, tuples of ints): each node shows as its decoded display object, all of them made
// on the display map's first use, and its dict is made from its stored map on first access.
// Complexity: O(1) objects until first use; the store is moved, not copied.
py::Ref py_graph_from_decoded_store(qvx_classes::Graph&& store, ResultLedger ledger);
py::Ref py_digraph_from_decoded_store(qvx_classes::DiGraph&& store, ResultLedger ledger);

// A `DiGraph` wrapping `store` as it is (policy and ledger included), whose nodes are `source`'s
// nodes under the same keys: each shown by `source`'s object, with a new empty attribute dict.
// Complexity: O(|V|) objects and dicts; the store is moved, not copied.
py::Ref py_digraph_from_native(qvx_classes::DiGraph&& store, const GraphRef& source);

// The `Graph` induced by `selection` (dense indices of `read`, the store g was read through): g's
// node objects, the node and edge attribute maps `read` holds, an empty graph-attribute dict. Its
// policy is `policy` (copied at the call's start) with no records of this construction; an edge the
// new store refuses is left out. Complexity: O(|V| + |E|) store insertions of the selection.
py::Ref py_graph_from_subgraph_selection(const GraphRef& g, const qvx_classes::Graph& read,
                                         const qvx::runtime::RuntimePolicy& policy,
                                         const qvx::algo::SubgraphSelection& selection);

}  // namespace qvx::python
