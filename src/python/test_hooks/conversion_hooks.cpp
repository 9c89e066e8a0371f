// The conversions and copies built item by item, as the classes built them before their batch
// builds: the oracle the batch builds are checked against.

#include <cstring>
#include <memory>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/class_conversions.hpp"
#include "python/classes/common/multi_absorbs.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_undirected.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python {
// Declared in qvx::python because the function belongs there; inside test_hooks the same line
// would declare a different function.
std::unique_ptr<PyMultiDiGraph> multigraph_directed_state_per_item(PyMultiGraph& s);
}  // namespace qvx::python

namespace qvx::python::test_hooks {
namespace {

// A new graph of class T filled with `built` as an absorb fills its target (`dirty`: with the edge
// mirror marked, as an absorb into a MultiGraph leaves it); None without contents.
template <class T, bool dirty>
PyObject* absorbed_into_new(std::unique_ptr<T> built) {
  if (!built) Py_RETURN_NONE;
  // Calling the type without arguments gives an empty graph made by the ordinary constructor,
  // which the steps below then fill.
  py::Ref out = py::checked(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(py::type_object(BindingClass<T>::id))));
  with_exclusive_as<T>(out.get(), [&](T& s) {
    // The target is reset to the built state's mode before it adopts the contents. Swapping the
    // two steps would reset a graph that had just been filled.
    multi_copies::reset_keyed_for_state(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
    s.adopt_contents(*built);
    // A graph without edge dicts stays unmarked even when `dirty` is set.
    if constexpr (dirty)
      if (!s.edge_dicts.empty()) s.mark_mirror_dirty();
  });
  return out.release();
}

// per_item_conversion(g, name) -> the new graph of the named conversion of g, built item by item
PyObject* per_item_conversion(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    // The count is tested first, because args[1] may be read only when two arguments came.
    if (nargs != 2 || !PyUnicode_Check(args[1])) py::raise_type_error("per_item_conversion(g, name)");
    const char* name = PyUnicode_AsUTF8(args[1]);
    if (name == nullptr) py::throw_already_set();
    // Each branch needs both the name and a matching class. A known name with a graph of another
    // class therefore passes every branch and ends in the TypeError at the bottom.
    if (std::strcmp(name, "DiGraph.to_undirected") == 0 && is_binding<PyDiGraph>(args[0])) {
      // The state is built under the shared borrow and returned from it, so the new Python object
      // is created after the borrow has ended.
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
        // Same join as in the "former" branch below; only the option set differs, so the two
        // results can be compared with each other. The result gets a clone of the source's policy.
        opts.by_name = true;
        return multi_undirected::joined_state(s, s.inner.runtime_policy().clone(), opts);
      });
      return new_binding_object(py::type_object(BindingClass<PyMultiGraph>::id), std::move(state)).release();
    }
    if (std::strcmp(name, "MultiDiGraph.to_undirected former") == 0 && is_binding<PyMultiDiGraph>(args[0])) {
      auto state = with_shared_as<PyMultiDiGraph>(args[0], [](PyMultiDiGraph& s) {
        multi_undirected::JoinOptions opts;
        opts.former = true;
        return multi_undirected::joined_state(s, s.inner.runtime_policy().clone(), opts);
      });
      return new_binding_object(py::type_object(BindingClass<PyMultiGraph>::id), std::move(state)).release();
    }
    // The absorbs as they were staged before their one-go builds (None where declined).
    if (std::strcmp(name, "multigraph_absorb_graph") == 0 && is_binding<PyGraph>(args[0])) {
      // The sync runs before the shared borrow is taken, and the builder is told whether it
      // finished. Any outcome but Done is passed on as false instead of raising here.
      const bool synced = invoke_attr_sync(args[0], AttrSync::NodesAndEdges) == SyncOutcome::Done;
      // The target is a MultiGraph, hence `true`: its edge mirror is marked dirty after the
      // contents are adopted. A null result from the builder becomes None.
      return absorbed_into_new<PyMultiGraph, true>(with_shared_as<PyGraph>(
          args[0], [&](PyGraph& s) { return class_conversions::keyed_from_graph(s, synced, true); }));
    }
    if (std::strcmp(name, "MultiDiGraph._qvx_absorb_digraph_keyed") == 0 && is_binding<PyDiGraph>(args[0])) {
      // No sync is invoked on this path, and `false` leaves the new MultiDiGraph's mirror
      // unmarked.
      return absorbed_into_new<PyMultiDiGraph, false>(
          with_shared_as<PyDiGraph>(args[0], [&](PyDiGraph& s) { return multi_absorbs::keyed_from_digraph(s, true); }));
    }
    if (std::strcmp(name, "MultiDiGraph._qvx_absorb_graph_bidirected") == 0 && is_binding<PyGraph>(args[0])) {
      // The former build: None where it declines.
      auto state = with_shared_as<PyGraph>(args[0], [](PyGraph& s) { return multi_absorbs::bidirected_from_graph_batched(s); });
      // Tested before wrapping, because this branch wraps the state directly and does not pass
      // through absorbed_into_new, which has its own null test.
      if (!state) return py::Ref::borrow(Py_None).release();
      return new_binding_object(py::type_object(BindingClass<PyMultiDiGraph>::id), std::move(state)).release();
    }
    if (std::strcmp(name, "graph_absorb_digraph former") == 0 && is_binding<PyDiGraph>(args[0])) {
      // Into a new Graph as graph_absorb_digraph fills its target.
      const bool synced = invoke_attr_sync(args[0], AttrSync::NodesAndEdges) == SyncOutcome::Done;
      auto built = with_shared_as<PyDiGraph>(
          args[0], [&](PyDiGraph& s) { return class_conversions::undirected_from_digraph(s, synced, true); });
      if (!built) Py_RETURN_NONE;
      // The same sequence as absorbed_into_new, written out because a Graph is reset with
      // reset_for_state and not with the keyed reset of the multigraphs. The order matters here
      // too: reset, adopt, then mark the mirror if there are edge dicts.
      py::Ref out = py::checked(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(py::type_object(BindingClass<PyGraph>::id))));
      with_exclusive_as<PyGraph>(out.get(), [&](PyGraph& s) {
        reset_for_state(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
        s.adopt_contents(*built);
        if (!s.edge_dicts.empty()) s.mark_mirror_dirty();
      });
      return out.release();
    }
    py::raise_type_error("no such conversion for this graph");
  });
}

}  // namespace

// METH_FASTCALL has to match the handler's signature, which takes an argument array and a count.
QVX_TEST_HOOK("per_item_conversion", per_item_conversion, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
