// Hooks into a DiGraph's mirrors: the very node dicts it keeps, its row display overrides and its
// node table's slot count.

#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

// digraph_node_dict(g, n) -> the node's live dict (made on first use)
PyObject* digraph_node_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("digraph_node_dict(g, n)");
    return with_exclusive_as<PyDiGraph>(args[0], [&](PyDiGraph& s) {
      std::string k = node_key_to_string(args[1]);
      if (!s.has_key(k)) qvx::throw_error(qvx::ErrorKind::Key, "no such node");
      return s.materialize_node_py_attrs(k).release();
    });
  });
}

// digraph_overrides(g) -> (succ cells, pred cells), each a dict {(owner key, member key): object}
PyObject* digraph_overrides(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(g, [&](PyDiGraph& s) {
      auto side = [](const PairRefMap& m) {
        py::Ref d = py::checked(PyDict_New());
        for (const auto& [cell, obj] : m) {
          py::Ref k = py::checked(Py_BuildValue("(s#s#)", cell.first.data(), static_cast<Py_ssize_t>(cell.first.size()),
                                                cell.second.data(), static_cast<Py_ssize_t>(cell.second.size())));
          if (PyDict_SetItem(d.get(), k.get(), obj.get()) < 0) py::throw_already_set();
        }
        return d;
      };
      py::Ref a = side(s.succ_py_keys), b = side(s.pred_py_keys);
      return py::checked(PyTuple_Pack(2, a.get(), b.get())).release();
    });
  });
}

// digraph_slot_count(g) -> the node table's slot count (live nodes plus holes)
PyObject* digraph_slot_count(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(g, [&](PyDiGraph& s) {
      return py::checked(PyLong_FromUnsignedLongLong(s.inner.node_table().slot_count())).release();
    });
  });
}

QVX_TEST_HOOK("digraph_node_dict", digraph_node_dict, METH_FASTCALL);
QVX_TEST_HOOK("digraph_overrides", digraph_overrides, METH_O);
QVX_TEST_HOOK("digraph_slot_count", digraph_slot_count, METH_O);

}  // namespace
}  // namespace qvx::python::test_hooks
