// The d-separation test and the moral graph of a directed graph (a MultiDiGraph on its directed
// projection). The moral graph is a new Graph over the input's node objects, carrying shallow copies
// of the graph, node and edge attribute dicts; a married pair that no arc joins gets an empty dict.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/convert/checked_node_key.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kDSepSig("is_d_separator_rust", {{"g", true}, {"x", true}, {"y", true}, {"z", true}});
const py::Signature kMoralSig("moral_graph_rust", {{"g", true}});

algo::KeySet key_set(const std::vector<py::Ref>& items) {
  algo::KeySet out;
  for (const py::Ref& item : items) out.insert(checked_node_key(item.get()));
  return out;
}

PyObject* is_d_separator_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kDSepSig, args, nargs, kwnames, a);
    const std::vector<py::Ref> xs = py::arg_sequence_items(a[1], "x");
    const std::vector<py::Ref> ys = py::arg_sequence_items(a[2], "y");
    const std::vector<py::Ref> zs = py::arg_sequence_items(a[3], "z");
    GraphRef g = extract_graph_ref(a[0]);
    dag::require_directed(g, ErrorKind::GraphError, "is_d_separator requires a DiGraph");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    const algo::KeySet x = key_set(xs), y = key_set(ys), z = key_set(zs);
    bool separated = true;
    {
      py::ReleaseGil nogil;
      separated = algo::is_d_separator_kernel(s, x, y, z);
    }
    return Py_NewRef(separated ? Py_True : Py_False);
  });
}

PyObject* graph_attr_dict(const GraphRef& g) {
  if (const PyDiGraph* s = g.digraph_state()) return s->graph_attrs.get();
  if (const PyMultiDiGraph* s = g.multidigraph_state()) return s->graph_attrs.get();
  qvx::internal_failure("a directed graph without a binding state");
}

py::Ref moral_result(GraphRef& g, const qvx_classes::DiGraph& s, const qvx_classes::Graph& moral) {
  // The policy of the input's undirected view: for a DiGraph that view carries the store's own
  // policy, so it is not built just for this.
  auto state = std::make_unique<PyGraph>(g.digraph_store() != nullptr ? g.digraph_store()->runtime_policy().clone()
                                                                       : g.undirected().runtime_policy().clone());
  py::GcPause pause;  // one dict per node and per edge, none of them garbage
  // The arcs' dicts by the position of their edge in the moral graph, which holds every arc; of two
  // opposite arcs the one listed later wins.
  std::vector<py::Ref> carried(moral.edge_count());
  for (const qvx_classes::EdgeTriple& e : s.edges_ordered()) {
    py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
    if (py::Ref found = g.edge_attrs_py_found(e.u, e.v))
      if (PyDict_Update(d.get(), found.get()) < 0) py::throw_already_set();
    const auto at = moral.edge_position(e.u, e.v);
    if (!at) qvx::internal_failure("every arc is a moral edge");
    carried[*at] = std::move(d);
  }
  state->graph_attrs = plain_dict_copy(graph_attr_dict(g));

  const std::vector<std::string_view> names = moral.node_table().live_names();
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (std::string_view name : names) {
    state->node_key_map.try_emplace(std::string(name), g.node_display(name));
    py::Ref found = g.node_attrs_py(name);
    py::Ref d = found ? plain_dict_copy(found.get()) : py::checked(PyDict_New());
    state->inner.add_node(name, py_dict_to_attr_map(d.get()));
    if (auto slot = state->slot_of(name)) state->node_dicts.put(*slot, d.get());
  }
  const std::vector<qvx_classes::EdgeTriple> edges = moral.edges_ordered();
  state->edge_dicts.reserve(edges.size());
  for (const qvx_classes::EdgeTriple& e : edges) {
    const auto at = moral.edge_position(e.u, e.v);
    if (!at) qvx::internal_failure("a listed edge is in the store");
    py::Ref d = carried[*at] ? std::move(carried[*at]) : new_edge_attr_dict(state->edge_attr_watch);
    state->inner.add_edge(e.u, e.v, py_dict_to_attr_map(d.get()));
    const auto pos = state->inner.edge_position(e.u, e.v);
    if (!pos) qvx::internal_failure("an added edge is in the store");
    py::Ref old = state->edge_dicts.put(*pos, d.get());
  }
  return new_graph_object(graph_type(), std::move(state));
}

PyObject* moral_graph_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kMoralSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphError, "moral_graph requires DiGraph");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    std::optional<qvx_classes::Graph> moral;
    {
      py::ReleaseGil nogil;
      moral.emplace(algo::moral_graph_kernel(s));
    }
    return moral_result(g, s, *moral).release();
  });
}

PyMethodDef kDagMoralFunctions[] = {
    {"is_d_separator_rust", py::as_cfunction(&is_d_separator_rust), METH_FASTCALL | METH_KEYWORDS,
     "is_d_separator_rust(g, x, y, z)\n--\n\nWhether the node collections x and y are d-separated by z."},
    {"moral_graph_rust", py::as_cfunction(&moral_graph_rust), METH_FASTCALL | METH_KEYWORDS,
     "moral_graph_rust(g)\n--\n\nA new Graph with every arc as an edge and the parents of every node joined."},
};

const FunctionTableRegistration kRegisterDagMoral(kDagMoralFunctions);

}  // namespace

}  // namespace qvx::python
