// Hooks into a DiGraph's store: what it holds natively, read without any sync, so tests can tell
// the store's attributes from the live dicts'.

#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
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

QVX_TEST_HOOK("digraph_stored_attrs", digraph_stored_attrs, METH_FASTCALL);

}  // namespace
}  // namespace qvx::python::test_hooks
