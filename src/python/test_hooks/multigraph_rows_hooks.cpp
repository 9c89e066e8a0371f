// Whether a MultiGraph's rows are still to be made (an absorb of a simple graph leaves them so):
// tests tell by it that a first touch met them pending.

#include "classes/multigraph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// multigraph_rows_pending(g) -> True / False for a MultiGraph, None for the other classes
PyObject* multigraph_rows_pending(PyObject*, PyObject* g) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef r = extract_graph_ref(g);
    if (const auto* s = r.multigraph_store()) return PyBool_FromLong(s->rows_pending());
    Py_RETURN_NONE;
  });
}

}  // namespace

QVX_TEST_HOOK("multigraph_rows_pending", multigraph_rows_pending, METH_O);

}  // namespace qvx::python::test_hooks
