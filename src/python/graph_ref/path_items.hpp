#pragma once
// Items of the spanning-edge generators and of the bidirectional path search.

#include <Python.h>

#include <cstdint>
#include <string_view>

#include "algorithms/shortest_paths/bidirectional_bfs.hpp"
#include "python/convert/key_name_cache.hpp"
#include "python/py/ref.hpp"

namespace qvx_classes {
class Graph;
class DiGraph;
}

namespace qvx::python {

class GraphRef;

// (u, v), or with `data` (u, v, a shallow copy of the edge's attribute dict; a new empty dict when
// the graph has no such edge), so writes to the item never reach the graph.
py::Ref spanning_edge_to_py_tuple(const GraphRef& g, std::string_view u, std::string_view v, bool data,
                                  KeyNameCache* keys = nullptr);

// One element of a bidirectional search's path, in path order (dense node indices).
using BidirectionalPathStep = qvx::algo::BidirectionalPathStep;

// The object for one step: the entry point's own `source` / `target` object for a step without a
// parent, else the object that stands for the node in its parent's row. An index naming no node
// raises RodozezUError "internal bidirectional path index out of bounds" / "internal bidirectional
// parent index out of bounds".
py::Ref bidirectional_path_to_py_c(const GraphRef& g, const qvx_classes::Graph& store,
                                   const BidirectionalPathStep& step, PyObject* source, PyObject* target);
// The same on a DiGraph: the node as its parent's predecessor row shows it for a step reached from
// the target's side, else as its parent's successor row shows it.
py::Ref bidirectional_path_to_py_b(const GraphRef& g, const qvx_classes::DiGraph& store,
                                   const BidirectionalPathStep& step, PyObject* source, PyObject* target);
// Dispatches to the member for the variant of `g` (`bidirectional_path_to_py` and `_d`, the
// MultiGraph and MultiDiGraph members, join as those classes land).
py::Ref bidirectional_path_step_to_py(const GraphRef& g, const BidirectionalPathStep& step, PyObject* source,
                                      PyObject* target);

}  // namespace qvx::python
