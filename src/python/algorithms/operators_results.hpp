#pragma once
// What every operator entry shares: the operands read (synced first where a kernel copies
// attributes), the objects their nodes show, the texts that name pair nodes by their tuples' keys,
// and the result objects built from the kernels' stores. All of it runs with the interpreter lock
// held, before the kernel (reads) or after it (results).

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python::operators {

// Which attributes a kernel carries into its result; those are pushed from the live dicts first.
enum class Reads : std::uint8_t { Structure, EdgeAttrs, AllAttrs };

GraphRef operand(PyObject* g, Reads reads);

// The object each node of `form` (one of g's read forms) shows, by dense index.
template <class Store>
std::vector<py::Ref> form_displays(const GraphRef& g, const Store& form) {
  std::vector<py::Ref> out;
  const std::vector<std::string_view> names = form.node_table().live_names();
  out.reserve(names.size());
  for (std::string_view n : names) out.push_back(g.node_display(n));
  return out;
}

// Per object, the text it adds to the canonical key of a tuple holding it, so that a pair name made
// natively from two texts is the key of the tuple of the two objects. Raises what the object's own
// key conversion raises. Complexity: one key conversion per object.
std::vector<std::string> tuple_member_texts(const std::vector<py::Ref>& shown);

// The display objects and tuple texts of one operand form.
struct PairMembers {
  std::vector<py::Ref> shown;
  std::vector<std::string> texts;
};
template <class Store>
PairMembers pair_members(const GraphRef& g, const Store& form) {
  PairMembers m{form_displays(g, form), {}};
  m.texts = tuple_member_texts(m.shown);
  return m;
}

// Whether every member is an exact int written as its own key (a 64-bit decimal): the pair names
// "(a, b)" of such members then decode to the tuples of the members (decodes_to_own_key), and the
// results may leave their display objects to the display map's first use.
bool members_decode_to_ints(const PairMembers& m);
// While set, members_decode_to_ints says no: every result makes its tuples at once (the reference
// the tests hold the deferred displays against).
void set_eager_pair_displays(bool eager) noexcept;

// A line graph or product: each node shows as the 2-tuple of its members' objects (stored under
// that tuple's key, which the kernel named it by); a fresh policy of the result's mode, no records.
// Members that decode to ints leave the tuples to be made on first use.
py::Ref pair_result(algo::PairResult<qvx_classes::Graph>&& r, const PairMembers& first, const PairMembers& second);
py::Ref pair_result(algo::PairResult<qvx_classes::DiGraph>&& r, const PairMembers& first,
                    const PairMembers& second);

// A result over operand keys: each node shows as g's object, else h's; the store's records kept.
py::Ref operand_nodes_result(qvx_classes::Graph&& store, const GraphRef& g, const GraphRef& h);

// A result rebuilt as a user would add it: around `policy`, one recorded add_node per node of
// `names` (showing `shown`), then `edges` (dense indices of `names`) in one batch.
py::Ref rebuilt_graph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                      std::vector<py::Ref>&& shown, const algo::IndexPairs& edges);
py::Ref rebuilt_digraph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                        std::vector<py::Ref>&& shown, const algo::IndexPairs& edges);

// ---- results assembled from a node list and an edge list by positions ----

// The result's nodes in the order the store receives them (a repeated name is one node, made at its
// first position) and the object each position shows: a later position's object wins, except that
// a position below `weak` (a corona's own nodes of g) never replaces one that is already there.
// With `decoded`, `shown` is empty: every name decodes to its own key, and the objects are the
// decoded ones, made on the display map's first use.
struct ShownNodes {
  std::vector<std::string> names;
  std::vector<py::Ref> shown;
  std::size_t weak = 0;
  bool decoded = false;
};

// The product nodes (g's i-th node, h's j-th node) at i * nH + j: the key of the tuple of the two
// display objects and the tuple. With `may_wait` and members that decode to ints, no tuple (the
// table is `decoded`). MemoryError beyond what the machine can hold.
// Complexity: one key per product node, and one tuple unless the table is decoded.
ShownNodes product_node_table(const PairMembers& g, const PairMembers& h, bool may_wait = false);

using AttrEdges = std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>;

// A new `Graph` / `DiGraph` around a copy of `source`'s policy (its records kept): the nodes in one
// batch, then the edges (positions into nodes.names; an edge already there skipped, or its map
// merged) in another. Complexity: O(|V| + |E|) plus one dict per node.
// How the node batch is recorded: "extend_nodes_unrecorded", or as a batch of nodes with (empty)
// attribute maps, "extend_nodes_with_attrs_unrecorded".
enum class NodeBatch : std::uint8_t { Plain, WithAttrs };
py::Ref assembled_graph(const qvx_classes::Graph& source, const ShownNodes& nodes, algo::IndexPairs&& edges,
                        NodeBatch batch = NodeBatch::Plain);
py::Ref assembled_graph(const qvx_classes::Graph& source, const ShownNodes& nodes, AttrEdges&& edges);
py::Ref assembled_digraph(const qvx_classes::DiGraph& source, const ShownNodes& nodes, algo::IndexPairs&& edges);
py::Ref assembled_digraph(const qvx_classes::DiGraph& source, const ShownNodes& nodes, AttrEdges&& edges);

}  // namespace qvx::python::operators
