// Single rows in one call each: the cached live row dicts and row key dicts (the node-keys tuple,
// the adjacency dict and one edge's live dict are shared: classes/common/row_emitters.hpp).

#include <span>

#include "python/classes/graph/graph_emit_rules.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

const py::Signature kNeighborsIterSig("Graph._native_neighbors_iter", {{"n", true}});
QVX_GRAPH_FASTCALL(native_neighbors_iter) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kNeighborsIterSig, args, nargs, kwnames, a);
    return row_emitters::node_row_iter<PyGraph>(self, a[0], "adj", "graph",
                                                [](PyGraph& s, std::uint64_t slot) { return s.row_key_dict(slot); });
  });
}

const py::Signature kAdjacencyRowDictSig("Graph._native_adjacency_row_dict", {{"node", true}});
QVX_GRAPH_FASTCALL(native_adjacency_row_dict) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAdjacencyRowDictSig, args, nargs, kwnames, a);
    return row_emitters::node_row_dict<PyGraph>(self, a[0],
                                                [](PyGraph& s, std::uint64_t slot) { return s.live_row_dict(slot); });
  });
}

}  // namespace qvx::python::graph_methods
