#pragma once
// Edge emitters of the undirected keyed classes: the whole edge list behind the edge view, the
// self-loop nodes and the body lines of the adjacency-list text, in the store's orders (nodes in
// node order, rows in row order, keys in key order), each keyed edge once from the endpoint that
// comes first in node order. Nodes, row members and keys come back as the mirrors show them.
//
// A state S provides `py_node_key`, `adj_row_key_object`, `py_edge_key_object`, `pair_keys`,
// `materialize_edge_py_attrs` and `edge_attr_value`.

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_emitters {

// f(u, v, k) for every keyed edge once, in emission order.
template <class S, class F>
void each_keyed_edge(const S& s, F&& f) {
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  const auto& table = s.inner.node_table();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view u = names[i];
    for (std::string_view v : s.inner.neighbors(u).value_or(std::vector<std::string_view>())) {
      const std::optional<std::uint64_t> j = table.index_of(v);
      if (!j) qvx::internal_failure("row references a live slot");
      if (*j < i) continue;  // emitted from v, earlier in node order
      for (std::uint64_t k : s.pair_keys(u, v)) f(u, v, k);
    }
  }
}

// Whether a value taken from a live dict can be edited in place by whoever receives it.
inline bool hands_out_mutable(PyObject* x) {
  return !(x == Py_None || PyLong_Check(x) || PyFloat_Check(x) || PyUnicode_Check(x) || PyBytes_Check(x) ||
           PyTuple_CheckExact(x) || PyFrozenSet_CheckExact(x));
}

inline PyObject* tuple_of(std::initializer_list<PyObject*> items) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (t == nullptr) py::throw_already_set();
  Py_ssize_t i = 0;
  for (PyObject* x : items) {
    Py_INCREF(x);
    PyTuple_SET_ITEM(t, i++, x);
  }
  return t;
}

// `_native_edge_view_list(data, keys, default)`: data True gives the live edge dicts (handed out:
// the mirror is marked dirty first), data False none, any other object is an attribute name whose
// value (or `default`) is given.
template <class S>
PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_edge_view_list"),
                                 {{"data", true}, {"keys", true}, {"default", true}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const bool keys = py::arg_bool(a[1], "keys");
      PyObject* data = a[0];
      const bool flag = PyBool_Check(data);
      const bool dicts = flag && data == Py_True;
      // An unhashable name matches no attribute: every edge gives the default.
      const bool name_usable = flag || PyObject_Hash(data) != -1;
      if (!name_usable) PyErr_Clear();
      if (dicts && s.inner.edge_count() > 0) s.mark_mirror_dirty();
      py::Ref out = py::checked(PyList_New(0));
      each_keyed_edge(s, [&](std::string_view u, std::string_view v, std::uint64_t k) {
        py::Ref un = s.py_node_key(u);
        py::Ref vn = s.adj_row_key_object(u, v);
        py::Ref key = keys ? s.py_edge_key_object(u, v, k) : py::Ref();
        py::Ref item;
        if (dicts) {
          item = s.materialize_edge_py_attrs(u, v, k);
        } else if (!flag) {
          if (name_usable) item = s.edge_attr_value(u, v, k, data);
          if (!item) {
            item = py::Ref::borrow(a[2]);
          } else if (hands_out_mutable(item.get())) {
            // An edit inside the value must reach the store: hand out the live dict's own value
            // (made now when the edge has none) and note the edge written.
            py::Ref live = s.materialize_edge_py_attrs(u, v, k);
            PyObject* x = PyDict_GetItemWithError(live.get(), data);
            if (x == nullptr && PyErr_Occurred()) py::throw_already_set();
            item = x != nullptr ? py::Ref::borrow(x) : py::Ref::borrow(a[2]);
            s.mark_edge_dirty(u, v, k);
          }
        }
        py::Ref t;
        if (item && keys)
          t = py::Ref::steal(tuple_of({un.get(), vn.get(), key.get(), item.get()}));
        else if (item)
          t = py::Ref::steal(tuple_of({un.get(), vn.get(), item.get()}));
        else if (keys)
          t = py::Ref::steal(tuple_of({un.get(), vn.get(), key.get()}));
        else
          t = py::Ref::steal(tuple_of({un.get(), vn.get()}));
        if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
      });
      return out.release();
    });
  });
}

// `_native_selfloop_nodes()`: every node with a self-loop, once, in node order.
template <class S>
PyObject* native_selfloop_nodes(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      py::Ref out = py::checked(PyList_New(0));
      for (std::string_view u : s.inner.nodes_ordered()) {
        if (s.inner.pair_key_count(u, u) == 0) continue;
        py::Ref n = s.py_node_key(u);
        if (PyList_Append(out.get(), n.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}

// `_native_generate_adjlist_lines(delimiter)`: one line per node in node order: str of the node,
// then the delimiter and str of the row member once per keyed edge, members earlier in node order
// left out (their line lists the edge).
template <class S>
PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_generate_adjlist_lines"), {{"delimiter", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view delimiter = py::arg_str(a[0], "delimiter");
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      const std::vector<std::string_view> names = s.inner.nodes_ordered();
      const auto& table = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
      std::string line, member;
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view u = names[i];
        line.clear();
        row_emitters::append_str(line, s.py_node_key(u).get());
        for (std::string_view v : s.inner.neighbors(u).value_or(std::vector<std::string_view>())) {
          const std::optional<std::uint64_t> j = table.index_of(v);
          if (!j) qvx::internal_failure("row references a live slot");
          if (*j < i) continue;
          member.clear();
          row_emitters::append_str(member, s.adj_row_key_object(u, v).get());
          for (std::uint64_t c = s.inner.pair_key_count(u, v); c > 0; --c) line.append(delimiter).append(member);
        }
        PyObject* text = PyUnicode_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
        if (text == nullptr) py::throw_already_set();
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), text);
      }
      return out.release();
    });
  });
}

}  // namespace qvx::python::multi_emitters
