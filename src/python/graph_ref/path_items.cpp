// Spanning-edge and bidirectional-path items.

#include "python/graph_ref/path_items.hpp"

#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

py::Ref spanning_edge_to_py_tuple(const GraphRef& g, std::string_view u, std::string_view v, bool data,
                                  KeyNameCache* keys) {
  py::Ref pu = g.node_display(u);
  py::Ref pv = g.node_display(v);
  if (!data) return py::checked(PyTuple_Pack(2, pu.get(), pv.get()));
  py::Ref copy = g.edge_attrs_py_copy(u, v, keys);
  return py::checked(PyTuple_Pack(3, pu.get(), pv.get(), copy.get()));
}

namespace {

template <class Store>
std::string_view step_name(const Store& store, std::uint64_t dense, const char* what) {
  auto name = store.node_table().name_at(dense);
  if (!name)
    qvx::throw_error(ErrorKind::GraphError, std::string("internal bidirectional ") + what + " index out of bounds");
  return *name;
}

// The common rebuild of one step: the entry point's own end objects for a step without a parent,
// else row_object(parent name, node name).
template <class Store, class RowObject>
py::Ref rebuild_step(const Store& store, const BidirectionalPathStep& step, PyObject* source, PyObject* target,
                     RowObject&& row_object) {
  std::string_view node = step_name(store, step.node, "path");
  if (!step.has_parent) return py::Ref::borrow(step.backward ? target : source);
  std::string_view parent = step_name(store, step.parent, "parent");
  return row_object(parent, node);
}

}  // namespace

py::Ref bidirectional_path_to_py_c(const GraphRef& g, const qvx_classes::Graph& store,
                                   const BidirectionalPathStep& step, PyObject* source, PyObject* target) {
  const PyGraph* s = g.graph_state();
  if (s == nullptr) qvx::internal_failure("bidirectional path rebuild: not a Graph");
  return rebuild_step(store, step, source, target,
                      [&](std::string_view parent, std::string_view node) { return s->adj_row_key_object(parent, node); });
}

py::Ref bidirectional_path_to_py_b(const GraphRef& g, const qvx_classes::DiGraph& store,
                                   const BidirectionalPathStep& step, PyObject* source, PyObject* target) {
  const PyDiGraph* s = g.digraph_state();
  if (s == nullptr) qvx::internal_failure("bidirectional path rebuild: not a DiGraph");
  // A step reached from the target's side was found in its parent's predecessor row.
  return rebuild_step(store, step, source, target, [&](std::string_view parent, std::string_view node) {
    return s->row_key_object(step.backward ? RowSide::Pred : RowSide::Succ, parent, node);
  });
}

py::Ref bidirectional_path_step_to_py(const GraphRef& g, const BidirectionalPathStep& step, PyObject* source,
                                      PyObject* target) {
  switch (g.kind()) {
    case GraphKind::Graph:
      return bidirectional_path_to_py_c(g, *g.graph_store(), step, source, target);
    case GraphKind::DiGraph:
      return bidirectional_path_to_py_b(g, *g.digraph_store(), step, source, target);
    case GraphKind::MultiGraph: {
      // The kernel walked the simple projection, whose dense indices are the multigraph's own.
      const PyMultiGraph* s = g.multigraph_state();
      return rebuild_step(*g.multigraph_store(), step, source, target, [&](std::string_view parent, std::string_view node) {
        return s->adj_row_key_object(parent, node);
      });
    }
    case GraphKind::MultiDiGraph: {
      // The kernel walked the directed projection, whose dense indices are the multigraph's own; a
      // step reached from the target's side was found in its parent's predecessor row.
      const PyMultiDiGraph* s = g.multidigraph_state();
      return rebuild_step(*g.multidigraph_store(), step, source, target,
                          [&](std::string_view parent, std::string_view node) {
                            return step.backward ? s->pred_row_key_object(parent, node)
                                                 : s->succ_row_key_object(parent, node);
                          });
    }
  }
  qvx::internal_failure("bidirectional path rebuild for this graph class is not available");
}

}  // namespace qvx::python
