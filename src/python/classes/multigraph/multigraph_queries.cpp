// The read side of `MultiGraph` that is its own: keyed edge membership, neighbours and pair counts,
// and the add_edge wrapper that hands back the edge's key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/classes/common/multi_queries.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multigraph_methods {

PyObject* add_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.add_edge", {{"u_for_edge", true}, {"v_for_edge", true}, {"key"}}, true);
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) ? a[2] : nullptr;
    return with_exclusive_as<PyMultiGraph>(self, [&](PyMultiGraph& s) {
      return add_edge_impl(s, a[0], a[1], key, a.extra).release();
    });
  });
}

PyObject* has_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.has_edge", {{"u", true}, {"v", true}, {"key"}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) ? a[2] : nullptr;
    const bool found = with_shared_as<PyMultiGraph>(self, [&](PyMultiGraph& s) { return has_keyed_edge(s, a[0], a[1], key); });
    return py::Ref::borrow(found ? Py_True : Py_False).release();
  });
}

PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.neighbors", {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<PyMultiGraph>(self, [&](PyMultiGraph& s) {
      NodeKeyBuffer buf;
      auto names = s.inner.neighbors(node_key_to_string_inline(a[0], buf));
      if (!names) qvx::throw_error(qvx::ErrorKind::NodeNotFound, "The node " + repr_text(a[0]) + " is not in the graph.");
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names->size())));
      for (std::size_t i = 0; i < names->size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), s.py_node_key((*names)[i]).release());
      return out.release();
    });
  });
}

PyObject* number_of_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.number_of_edges", {{"u"}, {"v"}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<PyMultiGraph>(self, [&](PyMultiGraph& s) {
      if (!a.has(0) || !a.has(1)) return py::checked(PyLong_FromUnsignedLongLong(s.inner.edge_count())).release();
      const std::uint64_t count = keyed_edge_count(s, a[0], a[1]);
      return py::checked(PyLong_FromUnsignedLongLong(count)).release();
    });
  });
}

}  // namespace qvx::python::multigraph_methods
