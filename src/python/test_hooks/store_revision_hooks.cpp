// The structural revision of a graph's store, which stamps the store's kept answers:
// a reader that leaves it unchanged lets the next question be answered from what was kept.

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

// store_revision(g) -> the revision of the store of a graph of any of the four classes
PyObject* store_revision(PyObject*, PyObject* g) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef r = extract_graph_ref(g);
    if (const auto* s = r.graph_store()) return PyLong_FromUnsignedLongLong(s->revision());
    if (const auto* s = r.digraph_store()) return PyLong_FromUnsignedLongLong(s->revision());
    if (const auto* s = r.multigraph_store()) return PyLong_FromUnsignedLongLong(s->revision());
    if (const auto* s = r.multidigraph_store()) return PyLong_FromUnsignedLongLong(s->revision());
    Py_RETURN_NONE;
  });
}

}  // namespace

QVX_TEST_HOOK("store_revision", store_revision, METH_O);

}  // namespace qvx::python::test_hooks
