#pragma once
// Bulk attribute writes for the package's Python layer, one body for every graph class: one value on
// every node or edge, or the values of a dict keyed by node or edge, in one native loop. They write
// the live dicts only: node dicts are the authority for their nodes, and edge dicts reach the store
// through the sync, the whole edge mirror being marked dirty once per call. A dict changed during
// the walk raises RuntimeError as the interpreter's own iteration does. Included by the files that
// build the type tables.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::attr_setters {

namespace detail {

inline PyObject* values_arg(PyObject* o) {
  if (!PyDict_Check(o)) py::argument_error("values", py::cannot_convert(o, "PyDict"));
  return o;
}

// The name as an exact str, so that a subclass's own hashing and equality never reach the dicts.
inline py::Ref name_arg(PyObject* o) {
  (void)py::arg_str(o, "name");
  if (PyUnicode_CheckExact(o)) return py::Ref::borrow(o);
  return py::checked(PyUnicode_FromObject(o));
}

// The dict's own item store: an item assignment a subclass defines is not called.
inline void store_item(PyObject* d, PyObject* name, PyObject* value) {
  if (PyDict_SetItem(d, name, value) < 0) py::throw_already_set();
}

// The dict's `update` method, its subclass's own included, with one argument.
struct Updater {
  py::Ref method_name = py::checked(PyUnicode_InternFromString("update"));
  void operator()(PyObject* d, PyObject* arg) const {
    py::Ref r = py::checked(PyObject_CallMethodOneArg(d, method_name.get(), arg));
  }
};

// The key of a node the graph holds, or none.
template <class S>
std::optional<std::string_view> present_node(S& s, PyObject* n, NodeKeyBuffer& buf) {
  std::string_view key = node_key_to_string_inline(n, buf);
  if (!s.has_key(key)) return std::nullopt;
  return key;
}

inline py::Ref key_item(PyObject* key, Py_ssize_t i) {
  if (PyTuple_CheckExact(key)) return py::Ref::borrow(PyTuple_GET_ITEM(key, i));
  py::Ref index = py::checked(PyLong_FromSsize_t(i));
  return py::checked(PyObject_GetItem(key, index.get()));
}

// The slot of an endpoint read from a `values` key, or none. An exact int of the table's identity
// prefix is its own slot, found without forming its key.
template <class S>
std::optional<std::uint64_t> endpoint_slot(S& s, PyObject* x) {
  const auto& table = s.inner.node_table();
  std::int64_t v = 0;
  if (exact_int64(x, v) && v >= 0)
    if (auto slot = table.identity_index_of(static_cast<std::uint64_t>(v))) return slot;
  NodeKeyBuffer buf;
  return table.slot_of(node_key_to_string_inline(x, buf));
}

// The edge-store position of the edge a `values` key names: a key of length 2 read as
// (key[0], key[1]), as the store finds an edge between two slots (either orientation in an
// undirected store, from key[0] to key[1] in a directed one). Keys without a length or of another length, and pairs that
// name no edge, give none; an error reading or converting an endpoint is raised.
// Whether a `values` key has length n; a key without a length has none.
inline bool key_has_length(PyObject* key, Py_ssize_t n) {
  const Py_ssize_t len = PyObject_Length(key);
  if (len < 0) PyErr_Clear();
  return len == n;
}

template <class S>
std::optional<std::size_t> named_edge(S& s, PyObject* key) {
  if (!key_has_length(key, 2)) return std::nullopt;
  // Both endpoints are read and converted (their errors raised) before a missing one skips the key.
  py::Ref e0 = key_item(key, 0);
  const auto s0 = endpoint_slot(s, e0.get());
  py::Ref e1 = key_item(key, 1);
  const auto s1 = endpoint_slot(s, e1.get());
  if (!s0 || !s1) return std::nullopt;
  return s.inner.edge_position_slots(*s0, *s1);
}

// The one dirty mark of an edge writer: on success always, after a failure only once a dict may
// have been written. `counts` also advances the graph's count of its own edge-attribute writes.
template <class S>
class EdgeWrites {
 public:
  EdgeWrites(S& s, bool counts) : s_(s), counts_(counts) {}
  EdgeWrites(const EdgeWrites&) = delete;
  EdgeWrites& operator=(const EdgeWrites&) = delete;
  ~EdgeWrites() {
    if (!done_ && touched_) note();
  }
  void touch() noexcept { touched_ = true; }
  void finish() {
    done_ = true;
    note();
  }

 private:
  void note() noexcept {
    try {
      s_.mark_mirror_dirty();
    } catch (...) {
      // A lock that cannot be taken leaves nothing better to do here; the failure is the caller's.
    }
    if (counts_) ++s_.edge_attr_writes;
  }
  S& s_;
  bool counts_;
  bool touched_ = false;
  bool done_ = false;
};

template <class S>
void broadcast_node_attribute(S& s, PyObject* name, PyObject* value) {
  for (std::string_view key : s.inner.node_table().live_names()) {
    py::Ref d = s.materialize_node_py_attrs(key);
    store_item(d.get(), name, value);
  }
}

template <class S>
void broadcast_edge_attribute(S& s, PyObject* name, PyObject* value) {
  ++s.edge_attr_writes;
  EdgeWrites<S> w(s, false);
  if (s.edge_dicts.size() == s.inner.edge_count()) {
    for (const auto& [pos, d] : s.edge_dicts.held()) {
      w.touch();
      store_item(d.get(), name, value);
    }
  } else {
    for (const auto& e : s.inner.dense_edges_with_positions()) {
      py::Ref d = s.materialize_edge_at(e.pos);
      w.touch();
      store_item(d.get(), name, value);
    }
  }
  w.finish();
}

template <class S, class Write>
void set_node_attributes(S& s, PyObject* values, Write&& write) {
  NodeKeyBuffer buf;
  walk_dict_guarded(values, [&](PyObject* n, PyObject* v) {
    if (auto key = present_node(s, n, buf)) {
      py::Ref d = s.materialize_node_py_attrs(*key);
      write(d.get(), v);
    }
    return true;
  });
}

template <class S, class Write>
void set_edge_attributes(S& s, PyObject* values, EdgeWrites<S>& w, Write&& write) {
  walk_dict_guarded(values, [&](PyObject* key, PyObject* v) {
    if (auto pos = named_edge(s, key)) {
      py::Ref d = s.materialize_edge_at(*pos);
      w.touch();
      write(d.get(), v);
    }
    return true;
  });
  w.finish();
}

// A setter's call: its `N` arguments bound by `sig`, then `body(s, a)` under an exclusive borrow.
template <class S, std::size_t N, class Body>
PyObject* setter_call(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Body&& body) {
  return py::guarded_object([&] {
    py::Bound<N> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { body(s, a); });
    Py_RETURN_NONE;
  });
}

}  // namespace detail

#define QVX_ATTR_SETTER(name) \
  template <class S>          \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

QVX_ATTR_SETTER(native_broadcast_node_attribute) {
  static const py::Signature sig(qualified_name<S>("_native_broadcast_node_attribute"), {{"name", true}, {"value", true}});
  return detail::setter_call<S, 2>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    detail::broadcast_node_attribute(s, detail::name_arg(a[0]).get(), a[1]);
  });
}

QVX_ATTR_SETTER(native_broadcast_edge_attribute) {
  static const py::Signature sig(qualified_name<S>("_native_broadcast_edge_attribute"), {{"name", true}, {"value", true}});
  return detail::setter_call<S, 2>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    detail::broadcast_edge_attribute(s, detail::name_arg(a[0]).get(), a[1]);
  });
}

QVX_ATTR_SETTER(native_set_node_attribute_scalar) {
  static const py::Signature sig(qualified_name<S>("_native_set_node_attribute_scalar"), {{"values", true}, {"name", true}});
  return detail::setter_call<S, 2>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    PyObject* values = detail::values_arg(a[0]);
    py::Ref name = detail::name_arg(a[1]);
    detail::set_node_attributes(s, values, [&](PyObject* d, PyObject* v) { detail::store_item(d, name.get(), v); });
  });
}

QVX_ATTR_SETTER(native_set_node_attributes_dict) {
  static const py::Signature sig(qualified_name<S>("_native_set_node_attributes_dict"), {{"values", true}});
  return detail::setter_call<S, 1>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    detail::set_node_attributes(s, detail::values_arg(a[0]), detail::Updater{});
  });
}

QVX_ATTR_SETTER(native_set_edge_attribute_scalar) {
  static const py::Signature sig(qualified_name<S>("_native_set_edge_attribute_scalar"), {{"values", true}, {"name", true}});
  return detail::setter_call<S, 2>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    PyObject* values = detail::values_arg(a[0]);
    py::Ref name = detail::name_arg(a[1]);
    detail::EdgeWrites<S> w(s, true);
    detail::set_edge_attributes(s, values, w, [&](PyObject* d, PyObject* v) { detail::store_item(d, name.get(), v); });
  });
}

QVX_ATTR_SETTER(native_set_edge_attributes_dict) {
  static const py::Signature sig(qualified_name<S>("_native_set_edge_attributes_dict"), {{"values", true}});
  return detail::setter_call<S, 1>(sig, self, args, nargs, kwnames, [](S& s, auto& a) {
    PyObject* values = detail::values_arg(a[0]);
    detail::EdgeWrites<S> w(s, false);
    detail::set_edge_attributes(s, values, w, detail::Updater{});
  });
}

#undef QVX_ATTR_SETTER

}  // namespace qvx::python::attr_setters
