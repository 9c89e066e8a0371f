#pragma once
// The Python methods of the multigraph classes that are their own, written once over the state
// type: add_edge handing back the edge's key, keyed has_edge, pair counts, and the neighbour lists
// (`shown(state, owner, member)` gives the object a row shows where it may differ from the node's). Each class's insertion provides `add_edge_impl(state, u, v, key, attr)`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/multi_queries.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/text.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_methods {

template <class S>
PyObject* add_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("add_edge"), {{"u_for_edge", true}, {"v_for_edge", true}, {"key"}},
                                 true);
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) ? a[2] : nullptr;
    return with_exclusive_as<S>(self, [&](S& s) { return add_edge_impl(s, a[0], a[1], key, a.extra).release(); });
  });
}

template <class S>
PyObject* has_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("has_edge"), {{"u", true}, {"v", true}, {"key"}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) ? a[2] : nullptr;
    const bool found = with_shared_as<S>(self, [&](S& s) { return has_keyed_edge(s, a[0], a[1], key); });
    return py::Ref::borrow(found ? Py_True : Py_False).release();
  });
}

// The keyed edges between u and v, or every keyed edge when either is omitted or None.
template <class S>
PyObject* count_keyed_edges(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) {
      if (!a.has(0) || !a.has(1)) return py::checked(PyLong_FromUnsignedLongLong(s.inner.edge_count())).release();
      const std::uint64_t count = keyed_edge_count(s, a[0], a[1]);
      return py::checked(PyLong_FromUnsignedLongLong(count)).release();
    });
  });
}

template <class S>
PyObject* number_of_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("number_of_edges"), {{"u"}, {"v"}});
  return count_keyed_edges<S>(sig, self, args, nargs, kwnames);
}

template <class S>
PyObject* number_of_edges_between(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("number_of_edges_between"), {{"u"}, {"v"}});
  return count_keyed_edges<S>(sig, self, args, nargs, kwnames);
}

// The display objects of the keys between u and v, as a new set; empty for an absent pair. No
// attribute dict is made.
template <class S>
PyObject* native_edge_key_set(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_edge_key_set"), {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) {
      NodeKeyBuffer bu, bv;
      const std::string_view u = node_key_to_string_inline(a[0], bu);
      const std::string_view v = node_key_to_string_inline(a[1], bv);
      py::Ref out = py::checked(PySet_New(nullptr));
      for (std::uint64_t k : s.pair_keys(u, v)) {
        py::Ref key = s.py_edge_key_object(u, v, k);
        if (PySet_Add(out.get(), key.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}

// One node's row as a new list, each neighbour once in row order (keyed_rows::side_row_list, with
// `shows_nodes` every member as its node's own object whatever the row shows); NodeNotFound "The
// node {repr} is not in the graph." for an absent node.
template <class S, class Shown>
PyObject* row_list_method(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, bool pred, bool shows_nodes, Shown shown) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) {
      const std::optional<std::uint64_t> slot = keyed_rows::node_slot(s, a[0]);
      if (!slot) raise_node_not_found(a[0]);
      const bool plain = shows_nodes || keyed_rows::side_rows_plain(s, pred);
      return keyed_rows::side_row_list(s, *slot, pred, plain, [&](std::string_view u, std::string_view v) {
               return shown(s, u, v);
             }).release();
    });
  });
}

}  // namespace qvx::python::multi_methods
