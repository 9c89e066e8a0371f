// A keyed class's induced subgraph built by the general path alone (each kept node, then each keyed
// edge among them, added through the store by name as add_node and add_edge add them), so that
// tests can hold the store's replay by index against what it stands in for.

#include <memory>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_subgraph.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

template <class S>
std::unique_ptr<S> induced_by_name(S& s, PyObject* nodes) {
  const std::vector<std::uint64_t> order = copies::kept_in_node_order(s, nodes);
  py::GcPause pause;
  auto out = multi_subgraph::empty_keyed_like(s);
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  std::vector<bool> kept(names.size(), false);
  for (std::uint64_t i : order) {
    kept[i] = true;
    multi_copies::add_source_node(s, *out, names[i]);
  }
  for (const auto& e : s.inner.edges_ordered_within(kept)) multi_subgraph::add_source_edge(s, *out, e.u, e.v, e.key, e.attrs);
  multi_copies::carry_row_cells(s, *out);
  return out;
}

template <class S>
PyObject* keyed_subgraph(PyObject* g, PyObject* nodes) {
  auto state = with_shared_as<S>(g, [&](S& s) { return induced_by_name(s, nodes); });
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
}

// keyed_subgraph_by_name(g, nodes): as g.subgraph(nodes) for a MultiGraph or MultiDiGraph g
PyObject* keyed_subgraph_by_name(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) py::raise_type_error("keyed_subgraph_by_name(graph, nodes)");
    if (is_binding<PyMultiGraph>(args[0])) return keyed_subgraph<PyMultiGraph>(args[0], args[1]);
    if (is_binding<PyMultiDiGraph>(args[0])) return keyed_subgraph<PyMultiDiGraph>(args[0], args[1]);
    py::raise_type_error("keyed_subgraph_by_name(MultiGraph or MultiDiGraph, nodes)");
  });
}

}  // namespace

QVX_TEST_HOOK("keyed_subgraph_by_name", keyed_subgraph_by_name, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
