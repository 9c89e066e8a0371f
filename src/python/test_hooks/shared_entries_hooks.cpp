// Whether two graphs' stores share one block of edge entries: an untouched copy shares its source's
// until either side changes them.

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// edge_entries_shared((g, h)) -> whether the stores of g and h (graphs of one class) share entries
PyObject* edge_entries_shared(PyObject*, PyObject* pair) {
  return py::guarded_object([&]() -> PyObject* {
    PyObject* a = nullptr;
    PyObject* b = nullptr;
    if (!PyArg_ParseTuple(pair, "OO", &a, &b)) throw py::ErrorAlreadySet();
    GraphRef x = extract_graph_ref(a);
    GraphRef y = extract_graph_ref(b);
    bool shared = false;
    if (x.graph_store() && y.graph_store()) {
      shared = x.graph_store()->edge_store().shares_entries_with(y.graph_store()->edge_store());
    } else if (x.digraph_store() && y.digraph_store()) {
      shared = x.digraph_store()->edge_store().shares_entries_with(y.digraph_store()->edge_store());
    } else if (x.multigraph_store() && y.multigraph_store()) {
      shared = x.multigraph_store()->edge_store().shares_entries_with(y.multigraph_store()->edge_store());
    } else if (x.multidigraph_store() && y.multidigraph_store()) {
      shared = x.multidigraph_store()->edge_store().shares_entries_with(y.multidigraph_store()->edge_store());
    }
    return PyBool_FromLong(shared);
  });
}

}  // namespace

QVX_TEST_HOOK("edge_entries_shared", edge_entries_shared, METH_O);

}  // namespace qvx::python::test_hooks
