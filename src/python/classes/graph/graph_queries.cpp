// has_edge and neighbors: answered by canonical keys, so 1, 1.0 and True name one node.

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

bool scalar_type(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  return t == &PyBool_Type || t == &PyFloat_Type || t == &PyUnicode_Type || t == &PyLong_Type;
}

}  // namespace

const py::Signature kHasEdgeSig("Graph.has_edge", {{"u", true}, {"v", true}});
QVX_GRAPH_FASTCALL(has_edge) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kHasEdgeSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      PyObject *u = a[0], *v = a[1];
      if (!scalar_type(u)) ensure_hashable(u);
      NodeKeyBuffer bu, bv;
      std::string ku(node_key_to_string_inline(u, bu));
      if (!s.has_key(ku)) Py_RETURN_FALSE;
      if (!scalar_type(v)) ensure_hashable(v);
      std::string_view kv = node_key_to_string_inline(v, bv);
      return PyBool_FromLong(s.inner.has_edge(ku, kv) ? 1 : 0);
    });
  });
}

const py::Signature kNeighborsSig("Graph.neighbors", {{"n", true}});
QVX_GRAPH_FASTCALL(neighbors) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kNeighborsSig, args, nargs, kwnames, a);
    return with_shared(self, [&](PyGraph& s) -> PyObject* {
      std::string key = node_key_to_string(a[0]);
      auto row = s.inner.neighbors(key);
      if (!row) {
        qvx::throw_error(qvx::ErrorKind::NodeNotFound, "The node " + repr_text(a[0]) + " is not in the graph.");
      }
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(row->size())));
      Py_ssize_t i = 0;
      for (std::string_view w : *row) PyList_SET_ITEM(out.get(), i++, s.adj_row_key_object(key, w).release());
      return out.release();
    });
  });
}

}  // namespace qvx::python::graph_methods
