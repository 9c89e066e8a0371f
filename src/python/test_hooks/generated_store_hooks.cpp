// A hook that runs the generator road's moved-store conversion for the keyed classes with their
// default display: a store built from decimal-named pairs by the store's own add_edge (automatic
// keys) becomes a new MultiGraph or MultiDiGraph.

#include <string>

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/generators/generator_road.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

template <class S>
PyObject* generated_keyed(PyObject* pairs) {
  StoreOf<S> store(qvx::runtime::effective_compatibility_mode());
  for (const py::Ref& p : items_of(pairs)) {
    const std::vector<py::Ref> ends = items_of(p.get());
    if (ends.size() != 2) py::raise_type_error("pairs of node numbers expected");
    store.add_edge(std::to_string(py::arg_u64(ends[0].get(), "u")), std::to_string(py::arg_u64(ends[1].get(), "v")),
                   std::nullopt, {});
  }
  return generated_store_to_py<S>(std::move(store)).release();
}

// generated_keyed_graph(directed, pairs) -> MultiDiGraph (directed) or MultiGraph
PyObject* generated_keyed_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) py::raise_type_error("generated_keyed_graph(directed, pairs)");
    return PyObject_IsTrue(args[0]) ? generated_keyed<PyMultiDiGraph>(args[1]) : generated_keyed<PyMultiGraph>(args[1]);
  });
}

}  // namespace

QVX_TEST_HOOK("generated_keyed_graph", generated_keyed_graph, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
