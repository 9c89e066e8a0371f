// The conversions and copies built item by item, as the classes built them before their batch
// builds: the oracle the batch builds are checked against.

#include <cstring>
#include <memory>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_absorbs.hpp"
#include "python/classes/common/multi_undirected.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python {
std::unique_ptr<PyMultiDiGraph> multigraph_directed_state_per_item(PyMultiGraph& s);
}  // namespace qvx::python

namespace qvx::python::test_hooks {
namespace {

// per_item_conversion(g, name) -> the new graph of the named conversion of g, built item by item
PyObject* per_item_conversion(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2 || !PyUnicode_Check(args[1])) py::raise_type_error("per_item_conversion(g, name)");
    const char* name = PyUnicode_AsUTF8(args[1]);
    if (name == nullptr) py::throw_already_set();
    if (std::strcmp(name, "DiGraph.to_undirected") == 0 && is_binding<PyDiGraph>(args[0])) {
      auto state = with_shared_as<PyDiGraph>(args[0], [](PyDiGraph& s) { return digraph_undirected_state_per_item(s); });
      return new_graph_object(graph_type(), std::move(state)).release();
    }
    if (std::strcmp(name, "MultiGraph.to_directed") == 0 && is_binding<PyMultiGraph>(args[0])) {
      auto state =
          with_shared_as<PyMultiGraph>(args[0], [](PyMultiGraph& s) { return multigraph_directed_state_per_item(s); });
      return new_binding_object(py::type_object(BindingClass<PyMultiDiGraph>::id), std::move(state)).release();
    }
    if (std::strcmp(name, "MultiDiGraph.to_undirected") == 0 && is_binding<PyMultiDiGraph>(args[0])) {
      auto state = with_shared_as<PyMultiDiGraph>(args[0], [](PyMultiDiGraph& s) {
        multi_undirected::JoinOptions opts;
        opts.by_name = true;
        return multi_undirected::joined_state(s, s.inner.runtime_policy().clone(), opts);
      });
      return new_binding_object(py::type_object(BindingClass<PyMultiGraph>::id), std::move(state)).release();
    }
    if (std::strcmp(name, "MultiDiGraph._qvx_absorb_graph_bidirected") == 0 && is_binding<PyGraph>(args[0])) {
      // The former build: None where it declines.
      auto state = with_shared_as<PyGraph>(args[0], [](PyGraph& s) { return multi_absorbs::bidirected_from_graph_batched(s); });
      if (!state) return py::Ref::borrow(Py_None).release();
      return new_binding_object(py::type_object(BindingClass<PyMultiDiGraph>::id), std::move(state)).release();
    }
    py::raise_type_error("no such conversion for this graph");
  });
}

}  // namespace

QVX_TEST_HOOK("per_item_conversion", per_item_conversion, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
