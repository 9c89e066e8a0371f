// Extraction of graph arguments, the node checks and the Python-facing answers of a GraphRef.

#include "python/graph_ref/graph_ref.hpp"

#include <algorithm>
#include <string>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

GraphRef::GraphRef(py::Ref obj, py::BorrowFlag* flag, GraphKind kind) noexcept
    : obj_(std::move(obj)), borrow_(flag), kind_(kind) {}

GraphRef::GraphRef(GraphRef&& o) noexcept
    : obj_(std::move(o.obj_)),
      borrow_(std::exchange(o.borrow_, nullptr)),
      kind_(o.kind_),
      graph_state_(o.graph_state_),
      graph_store_(o.graph_store_),
      digraph_store_(o.digraph_store_),
      multigraph_store_(o.multigraph_store_),
      multidigraph_store_(o.multidigraph_store_),
      undirected_cell_(std::move(o.undirected_cell_)),
      directed_cell_(std::move(o.directed_cell_)) {}

GraphRef::~GraphRef() {
  // Projections first: they may be large, and nothing of them refers to the graph object.
  undirected_cell_.reset();
  directed_cell_.reset();
  if (borrow_ != nullptr) borrow_->release_shared();
}

GraphRef downcast_graph_ref(PyObject* obj) {
  if (is_graph(obj)) {
    GraphObject* g = reinterpret_cast<GraphObject*>(obj);
    if (g->borrow.try_shared()) {
      GraphRef r(py::Ref::borrow(obj), &g->borrow, GraphKind::Graph);
      r.graph_state_ = g->state;
      r.graph_store_ = &g->state->inner;
      return r;
    }
  }
  // The directed and multigraph classes add their variants here as they land.
  qvx::type_error(kExpectedGraph);
}

GraphRef extract_graph_ref(PyObject* obj) {
  PyTypeObject* t = Py_TYPE(obj);
  if (py::class_implemented(py::ClassId::Graph) && t == graph_type()) return downcast_graph_ref(obj);
  py::Ref method = py::Ref::steal(PyObject_GetAttrString(obj, "_qvx_native_graph"));
  if (!method) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return downcast_graph_ref(obj);
  }
  py::Ref native = py::checked(PyObject_CallNoArgs(method.get()));
  return downcast_graph_ref(native.get());
}

const qvx_classes::Graph& GraphRef::undirected() {
  if (graph_store_ != nullptr) return *graph_store_;
  if (!undirected_cell_) {
    std::unique_ptr<qvx_classes::Graph> built;
    if (digraph_store_ != nullptr) {
      built = std::make_unique<qvx_classes::Graph>(digraph_store_->to_undirected());
    } else if (multigraph_store_ != nullptr) {
      built = std::make_unique<qvx_classes::Graph>(qvx_classes::multigraph_to_graph(*multigraph_store_));
    } else if (multidigraph_store_ != nullptr) {
      built = std::make_unique<qvx_classes::Graph>(directed()->to_undirected());
    } else {
      qvx::internal_failure("graph reference without a store");
    }
    if (undirected_cell_) qvx::internal_failure("reentrant init");
    undirected_cell_ = std::move(built);
  }
  return *undirected_cell_;
}

const qvx_classes::DiGraph* GraphRef::directed() {
  if (digraph_store_ != nullptr) return digraph_store_;
  if (multidigraph_store_ == nullptr) return nullptr;
  if (!directed_cell_) {
    auto built = std::make_unique<qvx_classes::DiGraph>(qvx_classes::multidigraph_to_digraph(*multidigraph_store_));
    if (directed_cell_) qvx::internal_failure("reentrant init");
    directed_cell_ = std::move(built);
  }
  return directed_cell_.get();
}

ProjectedStore<qvx_classes::Graph> GraphRef::undirected_weighted(std::string_view weight) {
  using P = ProjectedStore<qvx_classes::Graph>;
  // The multigraphs keep their lightest parallel edge per pair, built for each request (the
  // weight name decides it); the simple classes serve their own store or projection.
  if (multigraph_store_ != nullptr)
    return P::owned(
        std::make_unique<qvx_classes::Graph>(qvx_classes::project_multigraph_min_weight(*multigraph_store_, weight)));
  if (multidigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::Graph>(
        qvx_classes::project_multidigraph_undirected_min_weight(*multidigraph_store_, weight)));
  return P::borrowed(&undirected());
}

ProjectedStore<qvx_classes::DiGraph> GraphRef::directed_weighted(std::string_view weight) {
  using P = ProjectedStore<qvx_classes::DiGraph>;
  if (multidigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::DiGraph>(
        qvx_classes::project_multidigraph_min_weight(*multidigraph_store_, weight)));
  return P::borrowed(directed());
}

bool GraphRef::has_node_key(std::string_view key) const {
  if (graph_store_ != nullptr) return graph_store_->node_table().slot_of(key).has_value();
  qvx::internal_failure("node lookup for this graph variant is not available");
}

py::Ref GraphRef::node_display(std::string_view key) const {
  if (graph_state_ != nullptr) return graph_state_->py_node_key(key);
  qvx::internal_failure("node display for this graph variant is not available");
}

py::Ref GraphRef::node_attrs_py(std::string_view key) const {
  if (graph_state_ == nullptr) qvx::internal_failure("node attributes for this graph variant are not available");
  if (py::Ref live = graph_state_->by_key(graph_state_->node_dicts, key)) return live;
  const qvx::runtime::AttrMap* m = graph_store_->node_attrs(key);
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

py::Ref GraphRef::edge_attrs_py_found(std::string_view u, std::string_view v) const {
  if (graph_state_ == nullptr) qvx::internal_failure("edge attributes for this graph variant are not available");
  if (py::Ref live = graph_state_->live_edge_dict(u, v)) return live;
  const qvx::runtime::AttrMap* m = graph_store_->edge_attrs(u, v);
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

py::Ref GraphRef::edge_attrs_py(std::string_view u, std::string_view v) const { return edge_attrs_py_found(u, v); }

std::uint64_t GraphRef::row_budget() const noexcept {
  if (graph_store_ != nullptr) return qvx::algo::simple_graph_row_budget(graph_store_->edge_count());
  if (digraph_store_ != nullptr) return qvx::algo::simple_graph_row_budget(digraph_store_->edge_count());
  return 256;
}

void err_node_not_in_graph(std::string_view text) {
  std::string m = "node ";
  m.append(text).append(" not in graph");
  qvx::throw_error(ErrorKind::GraphError, std::move(m));
}

void require_node_in_graph_ref(const GraphRef& g, std::string_view key, PyObject* node, std::string_view label) {
  if (g.has_node_key(key)) return;
  std::string m(label);
  m.append(" ").append(py::str_of(node)).append(" is not in G");
  qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
}

void require_node_in_store(const GraphRef& g, std::string_view key, std::string_view label) {
  if (g.has_node_key(key)) return;
  std::string m(label);
  m.append(" ").append(key).append(" is not in G");
  qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
}

std::pair<std::string, std::string> check_flow_terminals(const GraphRef& g, PyObject* s, PyObject* t) {
  std::string ks = node_key_to_string(s);
  if (!g.has_node_key(ks)) err_node_not_in_graph(ks);
  std::string kt = node_key_to_string(t);
  if (!g.has_node_key(kt)) err_node_not_in_graph(kt);
  if (ks == kt) qvx::throw_error(ErrorKind::GraphError, "source and sink are the same node");
  return {std::move(ks), std::move(kt)};
}

}  // namespace qvx::python
