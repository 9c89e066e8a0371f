#pragma once
// GraphRef: what an algorithm entry point holds of its graph argument for one call. A strong
// reference and a shared borrow of one of the four graph classes, the store inside it (never a
// copy), and the projections that kernels of another shape ask for, built on first request and freed
// with the reference. Made and dropped with the interpreter lock held; kernels read the stores and
// projections without it.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "classes/store_fwd.hpp"
#include "python/convert/key_name_cache.hpp"
#include "python/py/borrow.hpp"
#include "python/py/ref.hpp"

namespace qvx_classes {
struct ParallelFoldSpec;
template <class Store>
struct FoldedStore;
}  // namespace qvx_classes

namespace qvx::python {

struct PyGraph;
struct PyDiGraph;
struct PyMultiGraph;
struct PyMultiDiGraph;

// The variant tag of a graph reference. Not the guarded edge iterator's numbering, which puts the
// multigraph second.
enum class GraphKind : std::uint8_t { Graph = 0, DiGraph = 1, MultiGraph = 2, MultiDiGraph = 3 };

// A store a kernel reads: borrowed from the graph or its reference, or built for one request and
// owned here.
template <class Store>
class ProjectedStore {
 public:
  ProjectedStore() = default;
  static ProjectedStore borrowed(const Store* s) {
    ProjectedStore p;
    p.store_ = s;
    return p;
  }
  static ProjectedStore owned(std::unique_ptr<Store> s) {
    ProjectedStore p;
    p.store_ = s.get();
    p.owned_ = std::move(s);
    return p;
  }
  const Store* get() const noexcept { return store_; }
  const Store& operator*() const noexcept { return *store_; }
  const Store* operator->() const noexcept { return store_; }
  explicit operator bool() const noexcept { return store_ != nullptr; }
  bool is_owned() const noexcept { return owned_ != nullptr; }

 private:
  const Store* store_ = nullptr;
  std::unique_ptr<Store> owned_;
};

class GraphRef {
 public:
  GraphRef(GraphRef&& o) noexcept;
  GraphRef& operator=(GraphRef&&) = delete;
  GraphRef(const GraphRef&) = delete;
  GraphRef& operator=(const GraphRef&) = delete;
  ~GraphRef();

  GraphKind kind() const noexcept { return kind_; }
  bool is_directed() const noexcept { return kind_ == GraphKind::DiGraph || kind_ == GraphKind::MultiDiGraph; }
  bool is_multigraph() const noexcept { return kind_ == GraphKind::MultiGraph || kind_ == GraphKind::MultiDiGraph; }
  // The graph object itself (after a wrapper's `_qvx_native_graph` was followed), borrowed.
  PyObject* object() const noexcept { return obj_.get(); }

  // The variant's own store; null for the other variants.
  const qvx_classes::Graph* graph_store() const noexcept { return graph_store_; }
  const qvx_classes::DiGraph* digraph_store() const noexcept { return digraph_store_; }
  const qvx_classes::MultiGraph* multigraph_store() const noexcept { return multigraph_store_; }
  const qvx_classes::MultiDiGraph* multidigraph_store() const noexcept { return multidigraph_store_; }
  // The binding state of a `Graph` or `DiGraph` variant; null for the others.
  PyGraph* graph_state() const noexcept { return graph_state_; }
  PyDiGraph* digraph_state() const noexcept { return digraph_state_; }
  PyMultiGraph* multigraph_state() const noexcept { return multigraph_state_; }
  PyMultiDiGraph* multidigraph_state() const noexcept { return multidigraph_state_; }

  // Projections. `undirected` is the graph's own store for a `Graph` and the undirected simple
  // projection otherwise; `directed` is null for the undirected variants. A cell is filled by the
  // first request without a lock: ask on the calling thread before worker threads read the store.
  const qvx_classes::Graph& undirected();
  const qvx_classes::DiGraph* directed();
  ProjectedStore<qvx_classes::Graph> undirected_weighted(std::string_view weight);
  ProjectedStore<qvx_classes::DiGraph> directed_weighted(std::string_view weight);
  // The same for the negative-weight searches: a MultiDiGraph's parallel edges compete under
  // their rule (a negative weight is a weight, the least wins).
  ProjectedStore<qvx_classes::DiGraph> directed_weighted_negative(std::string_view weight);
  // The undirected form, a multigraph's parallel edges competing under the same rule.
  ProjectedStore<qvx_classes::Graph> undirected_weighted_negative(std::string_view weight);

  // The projections for kernels whose answer parallel edges change (sums, minimum or maximum
  // choices): a multigraph's parallel edges folded by `spec` (classes/parallel_fold.hpp), the simple
  // classes' own store or projection otherwise. A MultiDiGraph's undirected form is its directed fold
  // read as a DiGraph is, so both classes agree where each pair has one edge. After a minimum or a
  // maximum fold the edge data this reference reports for a pair (edge_attrs_py and its kin) is the
  // chosen parallel edge's. Each request replaces the previous fold.
  const qvx_classes::Graph& undirected_folded(const qvx_classes::ParallelFoldSpec& spec);
  const qvx_classes::DiGraph* directed_folded(const qvx_classes::ParallelFoldSpec& spec);
  // Whether some pair of a multigraph holds more than one edge (an ordered pair for a MultiDiGraph);
  // false for the simple classes.
  bool has_parallel_edges() const;

  // Whether the store's node-name index holds the canonical key.
  bool has_node_key(std::string_view key) const;
  // The Python object that stands for a node: the user's own object where there is one.
  py::Ref node_display(std::string_view key) const;
  // The node's live attribute dict, else a new dict of its stored attributes; empty when the node
  // is missing or has none.
  py::Ref node_attrs_py(std::string_view key) const;
  // The edge's attribute dict by the same rule; the directed variants also find the edge named in
  // the other direction.
  py::Ref edge_attrs_py(std::string_view u, std::string_view v) const;
  py::Ref edge_attrs_py_found(std::string_view u, std::string_view v) const;
  // A new dict of the edge's attributes that the caller alone holds (a copy of the live dict where
  // one is out, else made from the stored map, its key texts through `keys` when given); empty for
  // an edge that has none. The edge is found as edge_attrs_py finds it.
  py::Ref edge_attrs_py_copy(std::string_view u, std::string_view v, KeyNameCache* keys = nullptr) const;

  // Row budget of the expanded-row check: max(256, m / 8) for the simple classes, 256 for the
  // multigraphs.
  std::uint64_t row_budget() const noexcept;

 private:
  friend GraphRef downcast_graph_ref(PyObject* obj);
  GraphRef(py::Ref obj, py::BorrowFlag* flag, GraphKind kind) noexcept;
  // The reference to `obj` as the class of binding state `State`, when it is an instance of that
  // class that can be borrowed for reading now; `held_exclusively` is set for an instance that
  // cannot.
  template <class State>
  static std::optional<GraphRef> try_borrow_as(PyObject* obj, GraphKind kind, bool& held_exclusively);
  void bind_state(PyGraph* s) noexcept;
  void bind_state(PyDiGraph* s) noexcept;
  void bind_state(PyMultiGraph* s) noexcept;
  void bind_state(PyMultiDiGraph* s) noexcept;
  // Calls f with the binding state of a class that keeps one (`Graph`, `DiGraph`); internal
  // failure naming `what` for the others.
  template <class F>
  decltype(auto) with_binding_state(const char* what, F&& f) const;
  // The same over the node side of the state, which every class with a binding state has alike.
  template <class F>
  decltype(auto) with_node_state(const char* what, F&& f) const;

  py::Ref obj_;
  py::BorrowFlag* borrow_ = nullptr;  // shared borrow held; null once moved from
  GraphKind kind_;
  PyGraph* graph_state_ = nullptr;
  PyDiGraph* digraph_state_ = nullptr;
  PyMultiGraph* multigraph_state_ = nullptr;
  PyMultiDiGraph* multidigraph_state_ = nullptr;
  const qvx_classes::Graph* graph_store_ = nullptr;
  const qvx_classes::DiGraph* digraph_store_ = nullptr;
  const qvx_classes::MultiGraph* multigraph_store_ = nullptr;
  const qvx_classes::MultiDiGraph* multidigraph_store_ = nullptr;
  std::unique_ptr<qvx_classes::Graph> undirected_cell_;
  std::unique_ptr<qvx_classes::DiGraph> directed_cell_;
  // The last fold: a MultiGraph's, or a MultiDiGraph's directed one and its undirected form.
  std::unique_ptr<qvx_classes::FoldedStore<qvx_classes::Graph>> folded_undirected_;
  std::unique_ptr<qvx_classes::FoldedStore<qvx_classes::DiGraph>> folded_directed_;
  std::unique_ptr<qvx_classes::Graph> folded_directed_undirected_;
  // The parallel edge the last fold chose for (u, v), where that fold kept one.
  py::Ref picked_edge_attrs_py(std::string_view u, std::string_view v, bool& found) const;
};

inline constexpr const char* kExpectedGraph = "expected Graph, DiGraph, MultiGraph, or MultiDiGraph";

// The graph argument of an entry point: the four classes by exact type first, then a wrapper's
// `_qvx_native_graph()`, then instances of subclasses. TypeError kExpectedGraph otherwise.
GraphRef extract_graph_ref(PyObject* obj);
// The variant of the first class the object is an instance of and that is not exclusively borrowed;
// RuntimeError "Already mutably borrowed" for an instance held exclusively (a mutation of it in
// progress), TypeError kExpectedGraph for any other object.
GraphRef downcast_graph_ref(PyObject* obj);

// Node checks with the messages the entry points report.
[[noreturn]] void err_node_not_in_graph(std::string_view text);
void require_node_in_graph_ref(const GraphRef& g, std::string_view key, PyObject* node, std::string_view label);
void require_node_in_store(const GraphRef& g, std::string_view key, std::string_view label);
// The canonical keys of a flow's source and sink, both present and distinct.
std::pair<std::string, std::string> check_flow_terminals(const GraphRef& g, PyObject* s, PyObject* t);

}  // namespace qvx::python
