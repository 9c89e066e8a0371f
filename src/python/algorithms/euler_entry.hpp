#pragma once
// What the Euler and cycle entry points share: the null-graph refusal, the source argument, node
// counts and positions by class, and walks shown as lists of 2-tuples of display objects.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::euler {

using clustering::Shown;

inline std::uint64_t node_count(const GraphRef& g) {
  if (auto* s = g.graph_store()) return s->node_table().live_count();
  if (auto* s = g.digraph_store()) return s->node_table().live_count();
  if (auto* s = g.multigraph_store()) return s->node_count();
  if (auto* s = g.multidigraph_store()) return s->node_count();
  qvx::internal_failure("graph reference without a store");
}

inline void refuse_null_graph(const GraphRef& g) {
  if (node_count(g) == 0)
    qvx::throw_error(ErrorKind::GraphPointlessConcept, "Connectivity is undefined for the null graph.");
}

// The dense position of a node of the graph, by canonical key.
inline std::optional<std::uint64_t> position_of(const GraphRef& g, std::string_view key) {
  if (auto* s = g.graph_store()) return s->node_table().index_of(key);
  if (auto* s = g.digraph_store()) return s->node_table().index_of(key);
  if (auto* s = g.multigraph_store()) return s->node_index_of(key);
  if (auto* s = g.multidigraph_store()) return s->node_table().index_of(key);
  qvx::internal_failure("graph reference without a store");
}

// None for an absent or None source; otherwise its position, NodeNotFound "Source x is not in G"
// for a node the graph lacks.
inline std::optional<std::uint64_t> source_position(const GraphRef& g, PyObject* source) {
  if (source == nullptr || source == Py_None) return std::nullopt;
  const std::string key = node_key_to_string(source);
  require_node_in_graph_ref(g, key, source, "Source");
  auto at = position_of(g, key);
  if (!at) qvx::internal_failure("a node of the graph has a position");
  return at;
}

// [(shown(a), shown(b)), ...] for the position pairs, in order.
inline PyObject* shown_pairs(const GraphRef& g, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  const Shown shown(g);
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    PyObject* t = PyTuple_New(2);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(shown.at(pairs[k].first)));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(shown.at(pairs[k].second)));
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t);
  }
  return out.release();
}

}  // namespace qvx::python::euler
