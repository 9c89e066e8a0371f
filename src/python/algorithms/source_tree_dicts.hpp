#pragma once
// {source: {node: [source, ..., node]}} from per-source search trees, for the all-pairs path
// entries: sources in the trees' order, each source's nodes in its tree's order (parents first), the
// source by its display object and every other node by the object its parent's row shows for it;
// paths share their parents' objects. Built with the interpreter lock held; each tree is dropped
// once its dict is made.

#include <Python.h>

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "classes/node_table.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/unweighted_path_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Dense index of the searched simple store (n nodes named by `searched`) -> dense index of the
// graph's own store.
template <class S>
std::vector<std::uint64_t> own_index_map(const qvx_classes::NodeTable& searched, std::uint64_t n, const S& s) {
  std::vector<std::uint64_t> ids(static_cast<std::size_t>(n));
  std::iota(ids.begin(), ids.end(), std::uint64_t{0});
  to_own_indices(searched, TraversalRules<S>::nodes(s), std::span<std::uint64_t>(ids));
  return ids;
}

// `own` from own_index_map, `display` the state's node-objects tuple.
// Complexity: O(sum of path lengths).
template <class S>
PyObject* source_trees_dict(S& s, std::vector<algo::SourceTree>& trees, const std::vector<std::uint64_t>& own,
                            PyObject* display) {
  const std::uint64_t n = TraversalRules<S>::nodes(s).live_count();
  py::Ref out = py::checked(PyDict_New());
  for (algo::SourceTree& t : trees) {
    for (algo::TreeEdge& e : t.edges) {
      e.parent = own[e.parent];
      e.child = own[e.child];
    }
    const std::uint64_t start = own[t.source];
    if (start >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(display))) qvx::internal_failure("index out of bounds");
    TraversalDisplayMap shown = traversal_display_map(s, t.edges, std::nullopt, false);
    py::Ref inner = py::Ref::steal(source_paths_dict(shown, n, start, t.edges));
    if (PyDict_SetItem(out.get(), PyTuple_GET_ITEM(display, static_cast<Py_ssize_t>(start)), inner.get()) < 0)
      py::throw_already_set();
    algo::TreeEdges().swap(t.edges);
  }
  return out.release();
}

}  // namespace qvx::python
