// Extraction of graph arguments, the node checks and the Python-facing answers of a GraphRef.

#include "python/graph_ref/graph_ref.hpp"

#include <algorithm>
#include <string>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Holds a Python graph object under a shared borrow and answers a kernel's questions about it,
// with native stores and projections on one side and Python attribute dicts on the other.
// Extraction finds which of four classes the object has, takes the borrow and binds that class's
// state and store; later methods branch on which pointer is set. Plain projections are built on
// first use and cached, while weighted projections of multigraphs are built per request. A fold of
// parallel edges is kept, because later edge attribute lookups must report the parallel edge it
// picked. The borrow lasts until the reference is destroyed.
GraphRef::GraphRef(py::Ref obj, py::BorrowFlag* flag, GraphKind kind) noexcept
    : obj_(std::move(obj)), borrow_(flag), kind_(kind) {}

// The source's borrow_ is set to null so that only one of the two objects releases the shared
// borrow. Its raw state and store pointers stay set, yet it no longer holds the graph, so a
// moved-from reference must not be queried. Cached projections move by pointer, so their addresses
// do not change.
GraphRef::GraphRef(GraphRef&& o) noexcept
    : obj_(std::move(o.obj_)),
      borrow_(std::exchange(o.borrow_, nullptr)),
      kind_(o.kind_),
      graph_state_(o.graph_state_),
      digraph_state_(o.digraph_state_),
      multigraph_state_(o.multigraph_state_),
      multidigraph_state_(o.multidigraph_state_),
      graph_store_(o.graph_store_),
      digraph_store_(o.digraph_store_),
      multigraph_store_(o.multigraph_store_),
      multidigraph_store_(o.multidigraph_store_),
      undirected_cell_(std::move(o.undirected_cell_)),
      directed_cell_(std::move(o.directed_cell_)),
      folded_undirected_(std::move(o.folded_undirected_)),
      folded_directed_(std::move(o.folded_directed_)),
      folded_directed_undirected_(std::move(o.folded_directed_undirected_)) {}

GraphRef::~GraphRef() {
  // Projections first: they may be large, and nothing of them refers to the graph object.
  undirected_cell_.reset();
  directed_cell_.reset();
  folded_undirected_.reset();
  folded_directed_.reset();
  folded_directed_undirected_.reset();
  // The flag lies inside the graph object. obj_ is a member and is destroyed only after this body,
  // so the object is still held here.
  if (borrow_ != nullptr) borrow_->release_shared();
}

// The store pointer is the address of the state's own store, not of a copy, so both are valid for
// the same time. Each overload sets one pair and leaves the others alone.
void GraphRef::bind_state(PyGraph* s) noexcept {
  graph_state_ = s;
  graph_store_ = &s->inner;
}

void GraphRef::bind_state(PyDiGraph* s) noexcept {
  digraph_state_ = s;
  digraph_store_ = &s->inner;
}

void GraphRef::bind_state(PyMultiGraph* s) noexcept {
  multigraph_state_ = s;
  multigraph_store_ = &s->inner;
}

void GraphRef::bind_state(PyMultiDiGraph* s) noexcept {
  multidigraph_state_ = s;
  multidigraph_store_ = &s->inner;
}

// An empty result has two meanings: obj is not of this class, or it is but cannot be shared now,
// in which case held_exclusively is set. The flag is never cleared here, so the caller starts it
// at false and can pass it through several attempts.
template <class State>
std::optional<GraphRef> GraphRef::try_borrow_as(PyObject* obj, GraphKind kind, bool& held_exclusively) {
  if (!is_binding<State>(obj)) return std::nullopt;
  auto* g = reinterpret_cast<BindingObject<State>*>(obj);
  // Held exclusively (a mutation of it in progress): not taken as this class.
  if (!g->borrow.try_shared()) {
    held_exclusively = true;
    return std::nullopt;
  }
  // From here on the reference owns the borrow and gives it back in its destructor. A step that
  // can throw must not be placed between try_shared and this line, since nothing would release the
  // borrow.
  GraphRef r(py::Ref::borrow(obj), &g->borrow, kind);
  r.bind_state(g->state);
  return r;
}

// Serves the two simple classes only; a multigraph reference ends in the internal failure, so
// callers must have dealt with it before. `what` is the start of that message.
template <class F>
decltype(auto) GraphRef::with_binding_state(const char* what, F&& f) const {
  if (graph_state_ != nullptr) return f(*graph_state_);
  if (digraph_state_ != nullptr) return f(*digraph_state_);
  qvx::internal_failure(std::string(what) + " for this graph variant is not available");
}

// For questions that all four states answer through the same member names. The multigraphs are
// tried here and the rest is left to with_binding_state, so f must compile for each state and
// return one type.
template <class F>
decltype(auto) GraphRef::with_node_state(const char* what, F&& f) const {
  if (multigraph_state_ != nullptr) return f(*multigraph_state_);
  if (multidigraph_state_ != nullptr) return f(*multidigraph_state_);
  return with_binding_state(what, std::forward<F>(f));
}

// A class that matches but is held does not end the search; the flag is looked at only after all
// four attempts, to tell a busy graph from an object that is no graph.
GraphRef downcast_graph_ref(PyObject* obj) {
  bool held = false;
  if (auto r = GraphRef::try_borrow_as<PyGraph>(obj, GraphKind::Graph, held)) return std::move(*r);
  if (auto r = GraphRef::try_borrow_as<PyDiGraph>(obj, GraphKind::DiGraph, held)) return std::move(*r);
  if (auto r = GraphRef::try_borrow_as<PyMultiGraph>(obj, GraphKind::MultiGraph, held)) return std::move(*r);
  if (auto r = GraphRef::try_borrow_as<PyMultiDiGraph>(obj, GraphKind::MultiDiGraph, held)) return std::move(*r);
  // A graph in the middle of a mutation is still a graph: the borrow conflict, as its own readers
  // report it.
  if (held) qvx::runtime_error(py::kAlreadyMutablyBorrowed);
  qvx::type_error(kExpectedGraph);
}

namespace {

// Whether `t` is exactly one of the graph classes: those never have `_qvx_native_graph` consulted.
bool is_exact_graph_class(PyTypeObject* t) {
  // The type is compared by identity, so a Python subclass of a graph class does not count as
  // exact. type_object is asked only for ids that class_implemented accepts.
  for (py::ClassId id : {py::ClassId::Graph, py::ClassId::DiGraph, py::ClassId::MultiGraph, py::ClassId::MultiDiGraph})
    if (py::class_implemented(id) && t == py::type_object(id)) return true;
  return false;
}

}  // namespace

// Any object that is not exactly a graph class may offer `_qvx_native_graph`, and the graph this
// returns is borrowed in its place. The returned object is not asked for the method again, so
// wrappers are resolved one level deep.
GraphRef extract_graph_ref(PyObject* obj) {
  if (is_exact_graph_class(Py_TYPE(obj))) return downcast_graph_ref(obj);
  py::Ref method = py::Ref::steal(PyObject_GetAttrString(obj, "_qvx_native_graph"));
  if (!method) {
    // Only a missing attribute means that the object stands for itself. Any other exception, such
    // as one raised inside a property, goes on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
    PyErr_Clear();
    return downcast_graph_ref(obj);
  }
  py::Ref native = py::checked(PyObject_CallNoArgs(method.get()));
  return downcast_graph_ref(native.get());
}

// A Graph gives its own store; the other classes give a projection cached for the life of this
// reference.
const qvx_classes::Graph& GraphRef::undirected() {
  if (graph_store_ != nullptr) return *graph_store_;
  if (!undirected_cell_) {
    std::unique_ptr<qvx_classes::Graph> built;
    if (digraph_store_ != nullptr) {
      built = std::make_unique<qvx_classes::Graph>(digraph_store_->to_undirected());
      // The projection carries the graph's own ledger, not the records of its building: a result
      // made from it continues the operand's records.
      built->set_runtime_policy(digraph_store_->runtime_policy().clone());
    } else if (multigraph_store_ != nullptr) {
      built = std::make_unique<qvx_classes::Graph>(qvx_classes::multigraph_to_graph(*multigraph_store_));
    } else if (multidigraph_store_ != nullptr) {
      // Going through directed() leaves the directed projection cached as well, so a later request
      // for it costs nothing more.
      built = std::make_unique<qvx_classes::Graph>(directed()->to_undirected());
    } else {
      qvx::internal_failure("graph reference without a store");
    }
    // If building had filled the cell through a nested call, overwriting it would free a graph to
    // which a reference was already handed out.
    if (undirected_cell_) qvx::internal_failure("reentrant init");
    undirected_cell_ = std::move(built);
  }
  return *undirected_cell_;
}

// Null for a Graph or MultiGraph, which callers must check before dereferencing.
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
  // Only a Graph or DiGraph gets here, and the weight name plays no part. The result borrows, so
  // it must not outlive this reference.
  return P::borrowed(&undirected());
}

ProjectedStore<qvx_classes::DiGraph> GraphRef::directed_weighted(std::string_view weight) {
  using P = ProjectedStore<qvx_classes::DiGraph>;
  if (multidigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::DiGraph>(
        qvx_classes::project_multidigraph_min_weight(*multidigraph_store_, weight)));
  // For a Graph or MultiGraph directed() is null, and that null is passed on as it is.
  return P::borrowed(directed());
}

// Differs from directed_weighted only for a MultiDiGraph, whose parallel edges are reduced under
// the BellmanFord rule.
ProjectedStore<qvx_classes::DiGraph> GraphRef::directed_weighted_negative(std::string_view weight) {
  using P = ProjectedStore<qvx_classes::DiGraph>;
  if (multidigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::DiGraph>(qvx_classes::project_multidigraph_min_weight(
        *multidigraph_store_, weight, qvx_classes::ProjectionRule::BellmanFord)));
  return directed_weighted(weight);
}

ProjectedStore<qvx_classes::Graph> GraphRef::undirected_weighted_negative(std::string_view weight) {
  using P = ProjectedStore<qvx_classes::Graph>;
  if (multigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::Graph>(qvx_classes::project_multigraph_min_weight(
        *multigraph_store_, weight, qvx_classes::ProjectionRule::BellmanFord)));
  if (multidigraph_store_ != nullptr)
    return P::owned(std::make_unique<qvx_classes::Graph>(qvx_classes::project_multidigraph_undirected_min_weight(
        *multidigraph_store_, weight, qvx_classes::ProjectionRule::BellmanFord)));
  // Both multigraph classes have returned above, so this ends in undirected().
  return undirected_weighted(weight);
}

// On a multigraph class each call folds anew and frees the previous fold, so a reference from an
// earlier call dangles after the next one. Simple classes ignore the spec and return undirected().
const qvx_classes::Graph& GraphRef::undirected_folded(const qvx_classes::ParallelFoldSpec& spec) {
  if (multigraph_store_ != nullptr) {
    folded_undirected_ = std::make_unique<qvx_classes::FoldedStore<qvx_classes::Graph>>(
        qvx_classes::fold_multigraph(*multigraph_store_, spec));
    return folded_undirected_->store;
  }
  if (multidigraph_store_ != nullptr) {
    // The directed fold stays alive beside its undirected form, because its picks are what edge
    // attribute lookups read; the undirected graph has none of its own.
    const qvx_classes::DiGraph& d = *directed_folded(spec);
    auto built = std::make_unique<qvx_classes::Graph>(d.to_undirected());
    built->set_runtime_policy(d.runtime_policy().clone());
    folded_directed_undirected_ = std::move(built);
    return *folded_directed_undirected_;
  }
  return undirected();
}

const qvx_classes::DiGraph* GraphRef::directed_folded(const qvx_classes::ParallelFoldSpec& spec) {
  if (multidigraph_store_ == nullptr) return directed();
  // The undirected graph belongs to the previous fold and must not survive beside one made with
  // another spec. This also ends the life of a reference returned earlier by undirected_folded.
  folded_directed_undirected_.reset();
  folded_directed_ = std::make_unique<qvx_classes::FoldedStore<qvx_classes::DiGraph>>(
      qvx_classes::fold_multidigraph(*multidigraph_store_, spec));
  return &folded_directed_->store;
}

bool GraphRef::has_parallel_edges() const {
  if (multigraph_store_ != nullptr) return qvx_classes::has_parallel_edges(*multigraph_store_);
  if (multidigraph_store_ != nullptr) return qvx_classes::has_parallel_edges(*multidigraph_store_);
  return false;
}

namespace {

// The attributes of one keyed edge: its live dict, else a new dict of its stored map; empty when it
// has none.
template <class State>
py::Ref keyed_edge_attrs_py(const State& s, const qvx_classes::ParallelPick& p) {
  // The live dict wins because it may hold edits not yet pushed to the store. It is returned
  // itself, not copied, so a change made to it is a change to the graph's own dict.
  if (!s.keys.edge_py_attrs.empty())
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, p.u, p.v, p.key)) return py::Ref::borrow(live);
  // A pick may already carry its stored map; otherwise the map is looked up by the pair and the
  // key.
  const qvx::runtime::AttrMap* m = p.attrs != nullptr ? p.attrs : s.inner.edge_attrs(p.u, p.v, p.key);
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

}  // namespace

// `found` separates two empty answers: false means there is no fold or the pair is not in it, true
// means the picked edge has no attributes.
py::Ref GraphRef::picked_edge_attrs_py(std::string_view u, std::string_view v, bool& found) const {
  found = false;
  if (multigraph_state_ != nullptr && folded_undirected_) {
    // Picks are indexed by edge position in the folded store, so an edge at position 2 is
    // described by picks.at(2). The two must keep the same order.
    const auto pos = folded_undirected_->store.edge_position(u, v);
    if (!pos) return {};
    found = true;
    return keyed_edge_attrs_py(*multigraph_state_, folded_undirected_->picks.at(*pos));
  }
  // undirected_folded on a MultiDiGraph sets this fold too, so after it a pair is still looked up
  // in the directed store.
  if (multidigraph_state_ != nullptr && folded_directed_) {
    const auto pos = folded_directed_->store.edge_position(u, v);
    if (!pos) return {};
    found = true;
    return keyed_edge_attrs_py(*multidigraph_state_, folded_directed_->picks.at(*pos));
  }
  return {};
}

bool GraphRef::has_node_key(std::string_view key) const {
  return with_node_state("node lookup", [&](const auto& s) { return s.has_key(key); });
}

py::Ref GraphRef::node_display(std::string_view key) const {
  return with_node_state("node display", [&](const auto& s) { return s.py_node_key(key); });
}

py::Ref GraphRef::node_attrs_py(std::string_view key) const {
  return with_node_state("node attributes", [&](const auto& s) -> py::Ref {
    if (py::Ref live = s.by_key(s.node_dicts, key)) return live;
    const qvx::runtime::AttrMap* m = s.inner.node_attrs(key);
    // An empty result only says that there are no attributes to show; it does not tell whether the
    // node exists.
    if (m == nullptr || m->empty()) return {};
    return attr_map_to_py_dict(*m);
  });
}

py::Ref GraphRef::edge_attrs_py_found(std::string_view u, std::string_view v) const {
  // A multigraph's pair stands for the parallel edge the last fold chose, else its first key.
  bool picked = false;
  py::Ref chosen = picked_edge_attrs_py(u, v, picked);
  // A pick ends the search even when `chosen` is empty. Going on to the first key could report the
  // attributes of a different parallel edge.
  if (picked) return chosen;
  if (multigraph_state_ != nullptr) return multigraph_state_->first_key_attrs_py(u, v);
  if (multidigraph_state_ != nullptr) return multidigraph_state_->first_key_attrs_py(u, v);
  // For a DiGraph the edge from u to v; its store and live dicts answer by direction.
  return with_binding_state("edge attributes", [&](const auto& s) -> py::Ref {
    if (py::Ref live = s.live_edge_dict(u, v)) return live;
    const qvx::runtime::AttrMap* m = s.inner.edge_attrs(u, v);
    if (m == nullptr || m->empty()) return {};
    return attr_map_to_py_dict(*m);
  });
}

// With only b -> a in the graph, a request for (a, b) is answered as (b, a); with both edges
// present it gives a -> b. When neither exists the swapped lookup is still made.
py::Ref GraphRef::edge_attrs_py(std::string_view u, std::string_view v) const {
  // The directed classes find an edge named in either direction, u -> v first.
  if (digraph_store_ != nullptr && !digraph_store_->has_edge(u, v)) return edge_attrs_py_found(v, u);
  if (multidigraph_store_ != nullptr && !multidigraph_store_->has_edge(u, v)) return edge_attrs_py_found(v, u);
  return edge_attrs_py_found(u, v);
}

// Unlike edge_attrs_py this gives a dict even when the edge is absent or has no attributes. Live
// dicts are copied shallowly: adding or removing keys does not reach the graph, but mutable values
// are shared with it. `keys` is used only where a simple class's dict is built from the stored
// map.
py::Ref GraphRef::edge_attrs_py_copy(std::string_view u, std::string_view v, KeyNameCache* keys) const {
  if (graph_state_ == nullptr && digraph_state_ == nullptr) {
    py::Ref attrs = edge_attrs_py(u, v);
    return attrs ? py::checked(PyDict_Copy(attrs.get())) : py::checked(PyDict_New());
  }
  // One lookup of the edge's position answers both the live dict and the stored map.
  return with_binding_state("edge attributes", [&](const auto& s) -> py::Ref {
    auto pos = s.inner.edge_position(u, v);
    // Once the position is known the direction no longer matters, since the live dicts and the
    // edge store are both read by position.
    if (!pos && digraph_state_ != nullptr) pos = s.inner.edge_position(v, u);
    if (!pos) return py::checked(PyDict_New());
    if (!s.edge_dicts.empty())
      if (py::Ref live = s.edge_dicts.get(*pos)) return py::checked(PyDict_Copy(live.get()));
    return attr_map_to_py_dict(s.inner.edge_store().at_position(*pos).second, keys);
  });
}

// The simple classes get a budget worked out from their edge count, the multigraphs a fixed one.
std::uint64_t GraphRef::row_budget() const noexcept {
  if (graph_store_ != nullptr) return qvx::algo::expanded_rows_budget(graph_store_->edge_count(), false);
  if (digraph_store_ != nullptr) return qvx::algo::expanded_rows_budget(digraph_store_->edge_count(), false);
  return qvx::algo::kMultigraphRowBudget;
}

void err_node_not_in_graph(std::string_view text) {
  std::string m = "node ";
  m.append(text).append(" not in graph");
  qvx::throw_error(ErrorKind::GraphError, std::move(m));
}

// The message shows str() of the caller's object rather than the key: label "Source" and node 'a'
// give "Source a is not in G".
void require_node_in_graph_ref(const GraphRef& g, std::string_view key, PyObject* node, std::string_view label) {
  if (g.has_node_key(key)) return;
  std::string m(label);
  m.append(" ").append(py::str_of(node)).append(" is not in G");
  qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
}

// For callers that have only the key, so the message shows the key text itself.
void require_node_in_store(const GraphRef& g, std::string_view key, std::string_view label) {
  if (g.has_node_key(key)) return;
  std::string m(label);
  m.append(" ").append(key).append(" is not in G");
  qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
}

// The source is converted and checked before the target is touched, so its error comes first when
// both are bad. Sameness is decided on the keys, so two distinct objects with one key count as the
// same node. That test comes last, so an absent node given twice is reported as missing.
std::pair<std::string, std::string> check_flow_terminals(const GraphRef& g, PyObject* s, PyObject* t) {
  std::string ks = node_key_to_string(s);
  if (!g.has_node_key(ks)) err_node_not_in_graph(ks);
  std::string kt = node_key_to_string(t);
  if (!g.has_node_key(kt)) err_node_not_in_graph(kt);
  if (ks == kt) qvx::throw_error(ErrorKind::GraphError, "source and sink are the same node");
  return {std::move(ks), std::move(kt)};
}

}  // namespace qvx::python
