// Hooks into a DiGraph: its store as it is, read without any sync, so tests can tell the store's
// attributes and rows from the live dicts'; the count of completed edge flushes; a live row dict
// handed out as a view would; and the private override switches.

#include "python/classes/common/row_orders.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

// digraph_stored_attrs(D, n) -> a dict of the store's map of node n, or None when n is no node;
// digraph_stored_attrs(D, u, v) -> the same for the edge u -> v.
PyObject* digraph_stored_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2 && nargs != 3) qvx::type_error("digraph_stored_attrs(D, n) or digraph_stored_attrs(D, u, v)");
    return with_shared_borrow(as_digraph(args[0]), [&](PyDiGraph& s) -> PyObject* {
      const qvx::runtime::AttrMap* m = nargs == 2 ? s.inner.node_attrs(node_key_to_string(args[1]))
                                                  : s.inner.edge_attrs(node_key_to_string(args[1]),
                                                                       node_key_to_string(args[2]));
      if (m == nullptr) Py_RETURN_NONE;
      return attr_map_to_py_dict(*m).release();
    });
  });
}

// digraph_state_rows(D, predecessors) -> [(key text, [member key texts])] of one side, node order
PyObject* digraph_state_rows(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) qvx::type_error("digraph_state_rows(D, predecessors)");
    const bool pred = py::arg_bool(args[1], "predecessors");
    return with_shared_borrow(as_digraph(args[0]), [&](PyDiGraph& s) {
      return state_rows_list(s.inner.node_table(), pred ? s.inner.pred_rows() : s.inner.succ_rows()).release();
    });
  });
}

// digraph_edge_flush_count(D) -> the graph's count of completed edge flushes
PyObject* digraph_edge_flush_count(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_borrow(as_digraph(g), [](PyDiGraph& s) {
      return py::checked(PyLong_FromUnsignedLongLong(s.edge_flush_count)).release();
    });
  });
}

// digraph_row_dict(D, n, predecessors) -> n's live row dict of one side, handed out as a view would
PyObject* digraph_row_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) qvx::type_error("digraph_row_dict(D, n, predecessors)");
    const std::string key = node_key_to_string(args[1]);
    const bool pred = py::arg_bool(args[2], "predecessors");
    return with_exclusive_borrow(as_digraph(args[0]), [&](PyDiGraph& s) {
      auto slot = s.slot_of(key);
      if (!slot) py::raise_key_error(args[1]);
      return s.live_row_dict(pred ? RowSide::Pred : RowSide::Succ, *slot).release();
    });
  });
}

// digraph_override_flags(D) -> (node, adjacency, direction): the private override switches
PyObject* digraph_override_flags(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_borrow(as_digraph(g), [](PyDiGraph& s) {
      return py::checked(Py_BuildValue("(OOO)", s.head.node_override_set ? Py_True : Py_False,
                                       s.head.adj_override_set ? Py_True : Py_False,
                                       s.head.dir_override_set ? Py_True : Py_False))
          .release();
    });
  });
}

QVX_TEST_HOOK("digraph_stored_attrs", digraph_stored_attrs, METH_FASTCALL);
QVX_TEST_HOOK("digraph_state_rows", digraph_state_rows, METH_FASTCALL);
QVX_TEST_HOOK("digraph_edge_flush_count", digraph_edge_flush_count, METH_O);
QVX_TEST_HOOK("digraph_row_dict", digraph_row_dict, METH_FASTCALL);
QVX_TEST_HOOK("digraph_override_flags", digraph_override_flags, METH_O);

}  // namespace
}  // namespace qvx::python::test_hooks
