#pragma once
// What the DAG entry points share: the graph argument, the simple directed store a kernel runs on,
// and node positions shown as the graph's own node objects.

#include <Python.h>

#include <cstdint>
#include <span>

#include "classes/digraph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::dag {

using clustering::graph_of;
using clustering::Shown;

// The undirected classes refused with `kind` and `message`.
inline void require_directed(const GraphRef& g, ErrorKind kind, const char* message) {
  if (!g.is_directed()) qvx::throw_error(kind, message);
}

// The DiGraph's own store, or the MultiDiGraph's directed projection (built with the lock held; it
// keeps the graph's node positions).
inline const qvx_classes::DiGraph& simple_store(GraphRef& g) {
  if (const auto* s = g.digraph_store()) return *s;
  const qvx_classes::DiGraph* d = g.directed();
  if (d == nullptr) qvx::internal_failure("a directed graph without a directed form");
  return *d;
}

// A list of the objects that show the given positions.
inline py::Ref shown_list(const Shown& shown, std::span<const std::uint64_t> positions) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(positions.size())));
  for (std::size_t k = 0; k < positions.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), Py_NewRef(shown.at(positions[k])));
  return out;
}

}  // namespace qvx::python::dag
