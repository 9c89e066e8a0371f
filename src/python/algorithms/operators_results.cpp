// The operator family's reads and results.

#include "python/algorithms/operators_results.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python::operators {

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

std::vector<std::string> tuple_member_texts(const std::vector<py::Ref>& shown) {
  std::vector<std::string> out;
  out.reserve(shown.size());
  for (const py::Ref& obj : shown) {
    // The key of (x,) is "(" + x's text + ",)" under both tuple forms (ints, and the repr form).
    py::Ref one = py::checked(PyTuple_Pack(1, obj.get()));
    std::string key = node_key_to_string(one.get());
    if (key.size() < 3 || key.front() != '(' || key.compare(key.size() - 2, 2, ",)") != 0)
      qvx::internal_failure("a 1-tuple's key is its member's text in brackets");
    out.push_back(key.substr(1, key.size() - 3));
  }
  return out;
}

namespace {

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

template <class State, class Store>
py::Ref rebuilt(PyTypeObject* cls, qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  if (names.size() != shown.size()) qvx::internal_failure("one display object per node");
  auto state = std::make_unique<State>(std::move(policy));
  py::GcPause pause;  // one dict per node, none of them garbage
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    state->node_key_map.try_emplace(names[i], std::move(shown[i]));
    py::Ref d = py::checked(PyDict_New());
    state->inner.add_node(names[i], {});
    if (auto slot = state->slot_of(names[i])) state->node_dicts.put(*slot, d.get());
  }
  state->inner.extend_index_edges_unrecorded(edges);
  return new_binding_object(cls, std::move(state));
}

}  // namespace

py::Ref pair_result(algo::PairResult<qvx_classes::Graph>&& r, const PairMembers& first, const PairMembers& second) {
  std::vector<py::Ref> shown = pair_tuples(r, first, second);
  return py_graph_from_shown_store(std::move(r.store), std::move(shown), ResultLedger::Fresh);
}

py::Ref pair_result(algo::PairResult<qvx_classes::DiGraph>&& r, const PairMembers& first,
                    const PairMembers& second) {
  std::vector<py::Ref> shown = pair_tuples(r, first, second);
  return py_digraph_from_shown_store(std::move(r.store), std::move(shown), ResultLedger::Fresh);
}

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

py::Ref rebuilt_graph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                      std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  return rebuilt<PyGraph, qvx_classes::Graph>(graph_type(), std::move(policy), names, std::move(shown), edges);
}

py::Ref rebuilt_digraph(qvx::runtime::RuntimePolicy&& policy, const std::vector<std::string_view>& names,
                        std::vector<py::Ref>&& shown, const algo::IndexPairs& edges) {
  return rebuilt<PyDiGraph, qvx_classes::DiGraph>(digraph_type(), std::move(policy), names, std::move(shown), edges);
}

}  // namespace qvx::python::operators
