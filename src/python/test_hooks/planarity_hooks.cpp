// Hooks into the planarity family: the Kuratowski search by one left-right test per tried edge,
// the reference for the batched search behind kuratowski_subgraph.

#include <optional>

#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

// kuratowski_subgraph_retest(g) -> None or a new Graph, as kuratowski_subgraph(g)
PyObject* kuratowski_subgraph_retest(PyObject*, PyObject* arg) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = extract_graph_ref(arg);
    const qvx_classes::Graph& s = g.undirected();
    std::optional<qvx_classes::Graph> found = algo::kuratowski_subgraph_retest_kernel(s);
    if (!found) Py_RETURN_NONE;
    return py_graph_from_native_with_operands(*found, g, g).release();
  });
}

}  // namespace

QVX_TEST_HOOK("kuratowski_subgraph_retest", kuratowski_subgraph_retest, METH_O);

}  // namespace qvx::python::test_hooks
