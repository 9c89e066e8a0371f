/*
 * Prepares a source-to-sink flow call: it binds the Python arguments, picks the store the kernel
 * will read, and turns a kernel's complaint about a capacity into a Python error. A simple graph
 * lends its own store, while a multigraph is first reduced to a simple one that the FlowStore then
 * owns. Each graph kind fills just one of the two sides, and callers rely on that to choose the
 * kernel's store type. Errors and node lookups go back through the GraphRef, which can turn the
 * store's names into the user's objects.
 */
#include "python/algorithms/flow_entry.hpp"

#include <memory>
#include <utility>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::flow {

FlowArgs flow_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[4] = {};
  sig.bind(args, nargs, kwnames, a);
  FlowArgs out{a[0], a[1], a[2], "capacity"};
  // The slot stays null when the caller leaves the argument out, so the default set above stands.
  if (a[3] != nullptr) out.capacity = std::string(py::arg_str(a[3], "capacity"));
  return out;
}

FlowStore flow_store(GraphRef& g, std::string_view capacity) {
  FlowStore s;
  switch (g.kind()) {
    case GraphKind::Graph:
      s.undirected = ProjectedStore<qvx_classes::Graph>::borrowed(g.graph_store());
      break;
    case GraphKind::DiGraph:
      s.directed = ProjectedStore<qvx_classes::DiGraph>::borrowed(g.digraph_store());
      break;
    case GraphKind::MultiGraph:
      // The projection is a temporary with no other owner, so it lives exactly as long as the
      // FlowStore that carries it.
      s.undirected = ProjectedStore<qvx_classes::Graph>::owned(std::make_unique<qvx_classes::Graph>(
          qvx_classes::project_multigraph_capacity_sum(*g.multigraph_store(), capacity)));
      break;
    case GraphKind::MultiDiGraph:
      s.directed = ProjectedStore<qvx_classes::DiGraph>::owned(std::make_unique<qvx_classes::DiGraph>(
          qvx_classes::project_multidigraph_capacity_sum(*g.multidigraph_store(), capacity)));
      break;
  }
  return s;
}

void raise_unusable_capacity(GraphRef& g, const algo::UnusableCapacity& edge, std::string_view capacity) {
  UnusableWeightReport report{edge.u, edge.v, edge.stored};
  // An undirected reading of a directed graph may have met the edge from its head.
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    // Swaps only when the edge exists solely the other way round: for a stored a->b met as (b, a),
    // the message reads (a, b). With both directions present the order is kept.
    if (d != nullptr && !d->has_edge(report.u, report.v) && d->has_edge(report.v, report.u))
      std::swap(report.u, report.v);
  }
  raise_unusable_weight(g, report, capacity, "capacity");
}

template <class Store>
std::vector<py::Ref> shown_nodes(const GraphRef& g, const Store& store) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  std::vector<py::Ref> out;
  out.reserve(names.size());
  for (std::string_view key : names) out.push_back(g.node_display(key));
  return out;
}

// The template body is in this source file, so a further store type needs its own line here or its
// callers will not link.
template std::vector<py::Ref> shown_nodes(const GraphRef&, const qvx_classes::Graph&);
template std::vector<py::Ref> shown_nodes(const GraphRef&, const qvx_classes::DiGraph&);

}  // namespace qvx::python::flow
