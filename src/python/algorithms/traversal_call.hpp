#pragma once
// The front part every traversal entry point shares: the source checked on the graph's own store,
// and the graph argument's binding state handed to the class's TraversalRules.

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "classes/node_table.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The source's canonical key, which must name a node of the graph's own store (for a multigraph
// its own store, not a projection): NodeNotFound "The node {} is not in the graph." otherwise, {}
// being str(source); an error of str itself propagates.
inline std::string checked_source_key(const GraphRef& g, PyObject* source) {
  std::string key = node_key_to_string(source);
  if (!g.has_node_key(key)) {
    std::string m = "The node ";
    m.append(py::str_of(source)).append(" is not in the graph.");
    qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
  }
  return key;
}

// Calls f with the binding state of the graph argument.
template <class F>
PyObject* with_traversal_state(const GraphRef& g, F&& f) {
  if (PyGraph* s = g.graph_state()) return f(*s);
  if (PyDiGraph* s = g.digraph_state()) return f(*s);
  if (PyMultiGraph* s = g.multigraph_state()) return f(*s);
  if (PyMultiDiGraph* s = g.multidigraph_state()) return f(*s);
  qvx::internal_failure("traversal of this graph class is not available");
}

// The arguments g, source, depth_limit, sort_neighbors of a search, read in the order their errors
// are told: `depth_limit` is converted before `g` is looked at; `sort_neighbors` is accepted and
// not read (searches follow the stored row order).
struct SearchArgs {
  PyObject* graph;
  PyObject* source;  // as passed; null when absent
  std::uint64_t depth_limit = algo::kNoDepthLimit;
  // The source, or null for a search over the whole graph (absent or None).
  PyObject* optional_source() const noexcept { return source == Py_None ? nullptr : source; }
};

inline SearchArgs search_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<4> a;
  py::bind(sig, args, nargs, kwnames, a);
  SearchArgs out{a[0], a[1]};
  if (a.has(2)) out.depth_limit = py::arg_u64(a[2], "depth_limit");
  return out;
}

// Dense indices of the simple store a kernel ran on, as indices of the graph's own store: the
// same numbers when the store is the graph's own, else looked up by name (a projection).
template <class OwnTable, class Each>
void for_own_indices(const qvx_classes::NodeTable& simple, const OwnTable& own, Each&& each) {
  if (static_cast<const void*>(&simple) == static_cast<const void*>(&own)) return;
  each([&](std::uint64_t& i) {
    auto name = simple.name_at(i);
    auto j = name ? own.index_of(*name) : std::nullopt;
    if (!j) qvx::internal_failure("projection names a node the graph lacks");
    i = *j;
  });
}
template <class OwnTable>
void to_own_indices(const qvx_classes::NodeTable& simple, const OwnTable& own, std::span<std::uint64_t> ids) {
  for_own_indices(simple, own, [&](auto&& fix) {
    for (std::uint64_t& i : ids) fix(i);
  });
}
template <class OwnTable>
void to_own_indices(const qvx_classes::NodeTable& simple, const OwnTable& own, algo::TreeEdges& edges) {
  for_own_indices(simple, own, [&](auto&& fix) {
    for (algo::TreeEdge& e : edges) {
      fix(e.parent);
      fix(e.child);
    }
  });
}

// Dense index of a searched simple store (the graph's own, or a projection) -> dense index of the
// graph's own store, for each of the searched store's nodes.
template <class OwnTable>
std::vector<std::uint64_t> own_index_map(const qvx_classes::NodeTable& searched, const OwnTable& own) {
  std::vector<std::uint64_t> ids(static_cast<std::size_t>(searched.live_count()));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i;
  to_own_indices(searched, own, std::span<std::uint64_t>(ids));
  return ids;
}

// Takes the graph argument (a shared borrow until the call ends), checks the source on the graph's
// own store unless it is null (a search over the whole graph), and calls f(g, state, key) with the
// graph's binding state and the source's key.
template <class F>
PyObject* with_checked_source(PyObject* graph, PyObject* source, F&& f) {
  GraphRef g = extract_graph_ref(graph);
  std::optional<std::string> key;
  if (source != nullptr) key = checked_source_key(g, source);
  return with_traversal_state(g, [&](auto& s) -> PyObject* { return f(g, s, key); });
}


// The pairs as a list of 2-tuples of the objects that show them.
inline PyObject* edge_tuple_list(std::span<const algo::TreeEdge> edges, const TraversalDisplayMap& shown) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  for (std::size_t i = 0; i < edges.size(); ++i) {
    PyObject* t = PyTuple_New(2);
    if (t == nullptr) py::throw_already_set();
    PyObject* p = shown.at(edges[i].parent);
    PyObject* c = shown.at(edges[i].child);
    Py_INCREF(p);
    Py_INCREF(c);
    PyTuple_SET_ITEM(t, 0, p);
    PyTuple_SET_ITEM(t, 1, c);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
  }
  return out.release();
}

}  // namespace qvx::python
