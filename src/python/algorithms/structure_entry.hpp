#pragma once
// The entry frame of the structural functions. Value arguments are converted first, then the graph
// (one shared borrow for the call); the kind gate runs before any node argument is converted; each
// function then picks its view (own store, undirected or directed simple form), runs its kernel
// with the interpreter lock released unless it only reads counters, and shows nodes as the graph's
// own objects by dense index.

#include <Python.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::structure {

inline constexpr const char* kDirectedRefused = "not implemented for directed type";

inline GraphRef graph_of(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

// Undirected only.
inline void refuse_directed(const GraphRef& g) {
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, kDirectedRefused);
}

// Directed only, with the function's own refusal.
inline void refuse_undirected(const GraphRef& g, ErrorKind kind, const char* message) {
  if (!g.is_directed()) qvx::throw_error(kind, message);
}

// Counts of the graph object itself (every keyed edge of a multigraph), no view built.
inline std::uint64_t own_node_count(const GraphRef& g) {
  if (auto* s = g.graph_store()) return s->node_count();
  if (auto* s = g.digraph_store()) return s->node_count();
  if (auto* s = g.multigraph_store()) return s->node_count();
  if (auto* s = g.multidigraph_store()) return s->node_count();
  qvx::internal_failure("graph reference without a store");
}

inline std::uint64_t own_edge_count(const GraphRef& g) {
  if (auto* s = g.graph_store()) return s->edge_count();
  if (auto* s = g.digraph_store()) return s->edge_count();
  if (auto* s = g.multigraph_store()) return s->edge_count();
  if (auto* s = g.multidigraph_store()) return s->edge_count();
  qvx::internal_failure("graph reference without a store");
}

// The directed simple form: a DiGraph's store, a MultiDiGraph's projection. Directed kinds only.
inline const qvx_classes::DiGraph& directed_view(GraphRef& g) {
  const qvx_classes::DiGraph* d = g.directed();
  if (d == nullptr) qvx::internal_failure("directed view of an undirected graph");
  return *d;
}

// The store a whole-graph count reads: a simple class's own store, a multigraph's simple form
// (undirected for a MultiGraph, directed for a MultiDiGraph). Exactly one is set.
struct CountView {
  const qvx_classes::Graph* undirected = nullptr;
  const qvx_classes::DiGraph* directed = nullptr;
  std::uint64_t nodes() const { return undirected ? undirected->node_count() : directed->node_count(); }
  std::uint64_t edges() const { return undirected ? undirected->edge_count() : directed->edge_count(); }
};

inline CountView count_view(GraphRef& g) {
  CountView v;
  if (g.is_directed()) v.directed = &directed_view(g);
  else v.undirected = &g.undirected();
  return v;
}

// Kernel under the released lock; the graph stays borrowed by the caller's reference.
template <class F>
decltype(auto) without_gil(F&& f) {
  py::ReleaseGil nogil;
  return f();
}

inline PyObject* py_bool(bool b) { return Py_NewRef(b ? Py_True : Py_False); }
inline PyObject* py_float(double x) { return py::checked(PyFloat_FromDouble(x)).release(); }
inline PyObject* py_uint(std::uint64_t x) { return py::checked(PyLong_FromUnsignedLongLong(x)).release(); }

// A new list of the display objects of the dense indices, in the given order.
inline py::Ref node_list(const DenseDisplay& shown, const std::vector<std::uint64_t>& indices) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(indices.size())));
  for (std::size_t k = 0; k < indices.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), Py_NewRef(shown.at(indices[k])));
  return out;
}

// A new list of 2-tuples of display objects, the collector paused while it grows.
inline py::Ref pair_list(const DenseDisplay& shown, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    PyObject* t = PyTuple_New(2);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(shown.at(pairs[k].first)));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(shown.at(pairs[k].second)));
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t);
  }
  return out;
}

}  // namespace qvx::python::structure
