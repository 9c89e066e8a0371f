#pragma once
// The Python results of the index-keyed Dijkstra searches, built from their settled entries with
// the interpreter lock held, after the search, while the store it ran on (the graph's own, or a
// projection built for the call) is still there.
//
// One rule gives the object that stands for a node in every builder: a source is the object the
// caller passed for it (1.0 for the node 1 stays 1.0); any other node is the object its parent's
// row shows for it (adjacency or successor row; for a search run backwards toward a target, the
// predecessor row of its next node), which is its display object unless the row keeps its own;
// a node with no parent is its display object. Display objects are taken from the graph's
// node-objects tuple, once per node. Lengths are ints while every weight on the node's path is
// integral (the exact integer sum), else floats.
//
// Each builder returns a new reference; an error raised while a pair is set (a key's hash or
// comparison) propagates and everything built is released. An entry naming a node the store
// cannot name raises RuntimeError "single_source_dijkstra node index missing".

#include <Python.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// A source of a search: its dense index in the searched store and the caller's object (borrowed;
// the caller holds it for the call). The first object given for an index is the one shown.
struct SettledSource {
  std::uint32_t index;
  PyObject* object;
};

// The rows that show a node reached from its parent.
enum class SettledRows : std::uint8_t {
  Forward,   // the parent's adjacency or successor row
  Backward,  // the parent's predecessor row (the parent is the next node toward a target)
};

// {node: length} in entry order. Complexity: O(entries), plus one row lookup per entry when the
// rows of the graph keep objects of their own.
PyObject* distances_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources);
PyObject* distances_to_py_dict_directed(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                        const algo::SingleSourceSettled& settled,
                                        std::span<const SettledSource> sources,
                                        SettledRows rows = SettledRows::Forward);

// {node: value(position)} in entry order, for searches that make their values otherwise (the
// Bellman-Ford runs: floats, or exact integer sums that may be negative). Complexity: as above.
using SettledValue = std::function<py::Ref(std::size_t position)>;
PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value);
PyObject* settled_values_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                    const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources,
                                    const SettledValue& value);

// The 2-tuple (distances, paths) of two dicts with the same keys in entry order; a node's path is
// its parent's path list followed by the node (one concatenation), a source's (or a node without
// parent) [node]. Complexity: O(sum of path lengths).
PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::Graph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources);
PyObject* single_source_dijkstra_result_to_py(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                              const algo::SingleSourceSettled& settled,
                                              std::span<const SettledSource> sources);

// The paths dict of that pair alone. Complexity: O(sum of path lengths).
PyObject* single_source_paths_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                         const algo::SingleSourceSettled& settled,
                                         std::span<const SettledSource> sources);
PyObject* single_source_paths_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                         const algo::SingleSourceSettled& settled,
                                         std::span<const SettledSource> sources);

// The same pair for a search from several sources (each source's path is [source]).
template <class Searched>
PyObject* multi_source_dijkstra_result_to_py(const GraphRef& g, const Searched& searched,
                                             const algo::SingleSourceSettled& settled,
                                             std::span<const SettledSource> sources) {
  return single_source_dijkstra_result_to_py(g, searched, settled, sources);
}

// The 2-tuple ([(node, nearest source), ...], None) in entry order: a source is paired with
// itself, any other node with the source its parent was paired with. Complexity: O(entries).
PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::Graph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources);
PyObject* emit_nearest_sources(const GraphRef& g, const qvx_classes::DiGraph& searched,
                               const algo::SingleSourceSettled& settled, std::span<const SettledSource> sources);

// ---- searches that name their nodes ----
// For a search whose indices are no simple store's (a MultiDiGraph's keyed storage or shared
// adjacency): `name_of(i)` gives the canonical key of the node at a settled entry's index, and the
// source is the entry `settled.source` names, shown as `source_object`. Same rules as above.
using SettledNameFn = std::function<std::string_view(std::uint32_t)>;

PyObject* distances_to_py_dict(const GraphRef& g, const algo::SingleSourceSettled& settled,
                               const SettledNameFn& name_of, PyObject* source_object);
// {node: path}: each path its parent's path followed by the node, a list of its own.
PyObject* predecessor_paths_to_py_dict(const GraphRef& g, const algo::SingleSourceSettled& settled,
                                       const SettledNameFn& name_of, PyObject* source_object);
// (end of searches that name their nodes)

}  // namespace qvx::python
