// The read side of `MultiGraph` that is its own: keyed edge membership, neighbours and pair counts,
// and the add_edge wrapper that hands back the edge's key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/classes/common/multi_keys.hpp"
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

namespace {

PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

// The dense index of an endpoint's node, or none: exact ints and strs through the membership caches.
std::optional<std::uint64_t> dense_of(PyMultiGraph& s, PyObject* n) { return s.node_index_cached(n); }

bool has_keyed_edge(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* key) {
  ensure_hashable_unless_scalar(u);
  auto iu = dense_of(s, u);
  if (!iu) return false;
  ensure_hashable_unless_scalar(v);
  auto iv = dense_of(s, v);
  if (!iv || !s.inner.has_edge_dense(*iu, *iv)) return false;
  if (key == nullptr) return true;
  // While no display key was remapped, an exact non-negative int is the internal key itself.
  if (!s.keys.has_remapped_int_key && PyLong_CheckExact(key)) {
    const unsigned long long k = PyLong_AsUnsignedLongLong(key);
    if (!(k == static_cast<unsigned long long>(-1) && PyErr_Occurred()))
      return s.inner.edge_attrs_dense(*iu, *iv, k) != nullptr;
    PyErr_Clear();
  }
  ensure_hashable(key);
  const auto nu = s.inner.node_at(*iu), nv = s.inner.node_at(*iv);
  if (!nu || !nv) qvx::internal_failure("a dense index names a node");
  return resolve_edge_key(s, *nu, *nv, key).has_value();
}

}  // namespace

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
    return py_bool(with_shared_as<PyMultiGraph>(self, [&](PyMultiGraph& s) { return has_keyed_edge(s, a[0], a[1], key); }));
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
      std::uint64_t count = 0;
      if ((PyLong_CheckExact(a[0]) || PyUnicode_CheckExact(a[0])) && (PyLong_CheckExact(a[1]) || PyUnicode_CheckExact(a[1]))) {
        // Exact ints and strs through the membership caches: no key text in the steady state.
        auto iu = s.node_index_cached(a[0]);
        auto iv = iu ? s.node_index_cached(a[1]) : std::nullopt;
        if (iu && iv) count = s.inner.pair_key_count_dense(*iu, *iv);
      } else {
        // No hashability test here: the canonical keys decide.
        NodeKeyBuffer bu, bv;
        const std::string_view ku = node_key_to_string_inline(a[0], bu), kv = node_key_to_string_inline(a[1], bv);
        count = s.inner.pair_key_count(ku, kv);
      }
      return py::checked(PyLong_FromUnsignedLongLong(count)).release();
    });
  });
}

}  // namespace qvx::python::multigraph_methods
