// The operator family's reads and results.

#include "python/algorithms/operators_results.hpp"

#include <atomic>
#include <memory>
#include <span>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/fast_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python::operators {

// Callers choose by what their kernel copies or reads. Structure leaves the switch and takes the
// plain extraction, and so would a new enumerator without its own case, which would then see
// attributes without pending edits.
GraphRef operand(PyObject* g, Reads reads) {
  switch (reads) {
    case Reads::EdgeAttrs:
      return extract_synced_graph_ref(g, AttrSync::Edges);
    case Reads::AllAttrs:
      return extract_synced_graph_ref(g, AttrSync::NodesAndEdges);
    case Reads::Structure:
      break;
  }
  return extract_graph_ref(g);
}

// Finds the piece of text each object contributes to a tuple's key, so that pair names can be
// joined from pieces instead of computing a key for each pair of nodes. The result is parallel to
// shown.
std::vector<std::string> tuple_member_texts(const std::vector<py::Ref>& shown) {
  std::vector<std::string> out;
  out.reserve(shown.size());
  for (const py::Ref& obj : shown) {
    // The key of (x,) is "(" + x's text + ",)" under both tuple forms (ints, and the repr form).
    py::Ref one = py::checked(PyTuple_Pack(1, obj.get()));
    std::string key = node_key_to_string(one.get());
    // The length test comes first because the slice below subtracts 3 from an unsigned size, which
    // would wrap for a shorter key.
    if (key.size() < 3 || key.front() != '(' || key.compare(key.size() - 2, 2, ",)") != 0)
      qvx::internal_failure("a 1-tuple's key is its member's text in brackets");
    // Drops the opening bracket and the closing ",)". For the key "(7,)" the size is 4, so one
    // character from position 1 is kept: "7".
    out.push_back(key.substr(1, key.size() - 3));
  }
  return out;
}

namespace {
// Process-wide, and relaxed order is enough because the flag guards no other data.
std::atomic<bool> eager_pair_displays{false};
}  // namespace

void set_eager_pair_displays(bool eager) noexcept { eager_pair_displays.store(eager, std::memory_order_relaxed); }

// Tells whether pair nodes can be shown later from their keys alone, so no tuple has to be built
// now. The exact type test turns away bools and other int subclasses, since decoding a key would
// give back a plain int. An empty factor passes, and texts must be at least as long as shown.
bool members_decode_to_ints(const PairMembers& m) {
  if (eager_pair_displays.load(std::memory_order_relaxed)) return false;
  for (std::size_t i = 0; i < m.shown.size(); ++i)
    if (!PyLong_CheckExact(m.shown[i].get()) || !decodes_to_own_key(m.texts[i])) return false;
  return true;
}

namespace {

// Turns index pairs into tuples in the order of r.members: the pair (2, 0) becomes
// (first.shown[2], second.shown[0]). The tuples hold the operands' own objects by reference, not
// copies.
template <class Store>
std::vector<py::Ref> pair_tuples(const algo::PairResult<Store>& r, const PairMembers& first,
                                 const PairMembers& second) {
  std::vector<py::Ref> out;
  out.reserve(r.members.size());
  for (const auto& [i, j] : r.members) {
    if (i >= first.shown.size() || j >= second.shown.size()) qvx::internal_failure("index out of bounds");
    out.push_back(py::checked(PyTuple_Pack(2, first.shown[i].get(), second.shown[j].get())));
  }
  return out;
}

// Builds a binding object from scratch: nodes first, in the order of names, then edges given as
// index pairs, so (0, 1) joins names[0] and names[1]. Names should be distinct, since a repeated
// one adds no node and shifts the indexes after it.
template <class State, class Store>
py::Ref rebuilt(PyTypeObject* cls, qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  // The loop indexes shown by position in names, so unequal lengths have to stop here.
  if (names.size() != shown.size()) qvx::internal_failure("one display object per node");
  auto state = std::make_unique<State>(std::move(policy));
  // Creating many containers would otherwise set off collector passes again and again. The pause
  // lasts until this function returns.
  py::GcPause pause;  // one dict per node, none of them garbage
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    state->node_key_map.try_emplace(names[i], std::move(shown[i]));
    py::Ref d = py::checked(PyDict_New());
    state->inner.add_node(names[i], {});
    // The dict is filed under the node's slot, which can be looked up only after add_node has run.
    if (auto slot = state->slot_of(names[i])) state->node_dicts.put(*slot, d.get());
  }
  state->inner.extend_index_edges_unrecorded(edges);
  return new_binding_object(cls, std::move(state));
}

}  // namespace

// With plain ints on both sides the tuples are skipped: two factors of 1000 nodes would need a
// million of them. Otherwise the tuples are built from r.members before r.store is moved away.
py::Ref pair_result(algo::PairResult<qvx_classes::Graph>&& r, const PairMembers& first, const PairMembers& second) {
  if (members_decode_to_ints(first) && members_decode_to_ints(second))
    return py_graph_from_decoded_store(std::move(r.store), ResultLedger::Fresh);
  std::vector<py::Ref> shown = pair_tuples(r, first, second);
  return py_graph_from_shown_store(std::move(r.store), std::move(shown), ResultLedger::Fresh);
}

// Same choice as for Graph; a pair keeps its order, so first always supplies the tuple's first
// item.
py::Ref pair_result(algo::PairResult<qvx_classes::DiGraph>&& r, const PairMembers& first,
                    const PairMembers& second) {
  if (members_decode_to_ints(first) && members_decode_to_ints(second))
    return py_digraph_from_decoded_store(std::move(r.store), ResultLedger::Fresh);
  std::vector<py::Ref> shown = pair_tuples(r, first, second);
  return py_digraph_from_shown_store(std::move(r.store), std::move(shown), ResultLedger::Fresh);
}

// When both operands have a node under the same key, g's object is the one shown. The names are
// views into the store's node table, so the store is moved only after the last lookup.
py::Ref operand_nodes_result(qvx_classes::Graph&& store, const GraphRef& g, const GraphRef& h) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  std::vector<py::Ref> shown;
  shown.reserve(names.size());
  for (std::string_view n : names) {
    if (g.has_node_key(n))
      shown.push_back(g.node_display(n));
    else if (h.has_node_key(n))
      shown.push_back(h.node_display(n));
    else
      qvx::internal_failure("a result node is a node of an operand");
  }
  return py_graph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept);
}

// Only the state type and Python class differ between this and rebuilt_digraph; the policy and the
// display objects are consumed.
py::Ref rebuilt_graph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                      std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  return rebuilt<PyGraph, qvx_classes::Graph>(graph_type(), std::move(policy), names, std::move(shown), edges);
}

py::Ref rebuilt_digraph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                        std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  return rebuilt<PyDiGraph, qvx_classes::DiGraph>(digraph_type(), std::move(policy), names, std::move(shown), edges);
}

// Lists the product's nodes row by row: (i, j) stands at i * nh + j, so with nh = 3 the pair (2,
// 1) is at 7. Edges handed on with this table must use the same positions. An empty factor gives
// an empty table.
ShownNodes product_node_table(const PairMembers& g, const PairMembers& h, bool may_wait) {
  const std::uint64_t ng = g.shown.size(), nh = h.shown.size();
  // The saturating product stays huge where a plain one could wrap to a small number, so an
  // oversized request is refused before ng * nh is used to reserve memory.
  algo::check_cells_fit(algo::saturating_mul(ng, nh), sizeof(std::string) + sizeof(py::Ref), "the product's nodes");
  ShownNodes out;
  // The caller can forbid the delay through may_wait. When decoded is set, shown stays empty and
  // readers must test the flag before indexing it.
  out.decoded = may_wait && members_decode_to_ints(g) && members_decode_to_ints(h);
  out.names.reserve(ng * nh);
  if (!out.decoded) out.shown.reserve(ng * nh);
  for (std::uint64_t i = 0; i < ng; ++i)
    for (std::uint64_t j = 0; j < nh; ++j) {
      if (!out.decoded) out.shown.push_back(py::checked(PyTuple_Pack(2, g.shown[i].get(), h.shown[j].get())));
      out.names.push_back(algo::pair_node_name(g.texts[i], h.texts[j]));
    }
  return out;
}

namespace {

// These overloads let assembled_store rewrite plain and attributed edges with one loop. They
// return references because the endpoints are assigned through them.
std::uint64_t& first_of(std::pair<std::uint64_t, std::uint64_t>& e) { return e.first; }
std::uint64_t& second_of(std::pair<std::uint64_t, std::uint64_t>& e) { return e.second; }
std::uint64_t& first_of(std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>& e) { return std::get<0>(e); }
std::uint64_t& second_of(std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>& e) { return std::get<1>(e); }

// Creates the store with its nodes and leaves the edges to the caller. On return, edges has been
// rewritten in place from positions in nodes.names to slots in the store, and shown has one object
// per live node, or nothing when nodes.decoded is set. From source only a clone of the runtime
// policy is taken.
template <class Store, class Edges>
Store assembled_store(const Store& source, const ShownNodes& nodes, Edges& edges, std::vector<py::Ref>& shown,
                      NodeBatch batch = NodeBatch::Plain) {
  if (nodes.names.size() != nodes.shown.size() && !nodes.decoded) qvx::internal_failure("one display object per node");
  Store store = Store::with_policy(source.runtime_policy().clone());
  std::vector<std::string_view> views(nodes.names.begin(), nodes.names.end());
  // Both branches insert the same names in the same order; batch selects only the insertion
  // routine.
  if (batch == NodeBatch::WithAttrs)
    store.extend_nodes_with_attrs_unrecorded(std::span<const std::string_view>(views));
  else
    store.extend_nodes_unrecorded(std::span<const std::string_view>(views));
  const std::size_t n = store.node_table().live_count();
  // A fresh store has no holes: a node's slot is its dense index. Only repeated names move them.
  std::vector<std::uint64_t> dense;
  // Fewer live nodes than names means some name was repeated. For a, b, a, c there are 3 nodes and
  // dense is 0, 1, 0, 2, so the edge (2, 3) becomes (0, 2).
  if (n != views.size()) {
    dense.reserve(views.size());
    for (std::string_view v : views) {
      auto slot = store.node_table().slot_of(v);
      if (!slot) qvx::internal_failure("an inserted name is a node");
      dense.push_back(*slot);
    }
  }
  // Takes a position in nodes.names, hence the check against views.size() and not n. Without
  // repeats dense is empty and the position is already the slot.
  auto at = [&](std::uint64_t p) -> std::uint64_t {
    if (p >= views.size()) qvx::internal_failure("index out of bounds");
    return dense.empty() ? p : dense[p];
  };
  for (auto& e : edges) {
    first_of(e) = at(first_of(e));
    second_of(e) = at(second_of(e));
  }
  if (nodes.decoded) return store;
  shown.assign(n, py::Ref());
  for (std::size_t p = 0; p < views.size(); ++p) {
    py::Ref& cell = shown[at(p)];
    // The first object for a repeated name stays unless a later position is at or past nodes.weak.
    // For a, b, a with weak at 2, position 2 replaces the first a; with weak at 3 the first is
    // kept.
    if (!cell || p >= nodes.weak) cell = nodes.shown[p];
  }
  return store;
}

// The store's records kept: the source's, then the batches'.
py::Ref graph_result(qvx_classes::Graph&& store, const ShownNodes& nodes, std::vector<py::Ref>&& shown) {
  // The shown list is empty in the decoded case, so this test has to come before the other
  // constructor.
  if (nodes.decoded) return py_graph_from_decoded_store(std::move(store), ResultLedger::Kept);
  return py_graph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept);
}

py::Ref digraph_result(qvx_classes::DiGraph&& store, const ShownNodes& nodes, std::vector<py::Ref>&& shown) {
  if (nodes.decoded) return py_digraph_from_decoded_store(std::move(store), ResultLedger::Kept);
  return py_digraph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept);
}

}  // namespace

// The order matters: assembled_store must rewrite edges to slots before they are inserted, or
// repeated names would send them to wrong nodes.
py::Ref assembled_graph(const qvx_classes::Graph& source, const ShownNodes& nodes, algo::IndexPairs&& edges,
                        NodeBatch batch) {
  std::vector<py::Ref> shown;
  qvx_classes::Graph store = assembled_store(source, nodes, edges, shown, batch);
  store.extend_index_edges_unrecorded(edges);
  return graph_result(std::move(store), nodes, std::move(shown));
}

// Here the edges are moved into the store, so they cannot be read after the insertion.
py::Ref assembled_graph(const qvx_classes::Graph& source, const ShownNodes& nodes, AttrEdges&& edges) {
  std::vector<py::Ref> shown;
  qvx_classes::Graph store = assembled_store(source, nodes, edges, shown);
  store.extend_index_attr_edges_unrecorded(std::move(edges));
  return graph_result(std::move(store), nodes, std::move(shown));
}

// Each endpoint is remapped in its own place, so the order of an edge's endpoints survives.
py::Ref assembled_digraph(const qvx_classes::DiGraph& source, const ShownNodes& nodes, algo::IndexPairs&& edges) {
  std::vector<py::Ref> shown;
  qvx_classes::DiGraph store = assembled_store(source, nodes, edges, shown);
  store.extend_index_edges_unrecorded(edges);
  return digraph_result(std::move(store), nodes, std::move(shown));
}

// Like the attributed Graph form, this inserts its nodes with the default plain batch.
py::Ref assembled_digraph(const qvx_classes::DiGraph& source, const ShownNodes& nodes, AttrEdges&& edges) {
  std::vector<py::Ref> shown;
  qvx_classes::DiGraph store = assembled_store(source, nodes, edges, shown);
  store.extend_index_attr_edges_unrecorded(std::move(edges));
  return digraph_result(std::move(store), nodes, std::move(shown));
}

}  // namespace qvx::python::operators
