#pragma once
// The private batch methods of the multigraph classes, written once over the state type: each binds
// its arguments, borrows the graph exclusively and hands the list to the keyed batch core of
// multi_batches.hpp. A method's fallback value (None or False) means nothing changed; the package's
// per-edge path then owns the list.

#include <Python.h>

#include <cstdint>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::multi_batch_methods {

namespace detail {

inline PyObject* int_list(const std::vector<std::uint64_t>& keys) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyLong_FromUnsignedLongLong(keys[i])).release());
  return out.release();
}

inline PyObject* object_list(const std::vector<PyObject*>& objects) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(objects.size())));
  for (std::size_t i = 0; i < objects.size(); ++i) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), Py_NewRef(objects[i]));
  return out.release();
}

// The key objects of the (u, v, key) items of a keyed batch, in item order.
inline std::vector<PyObject*> item_keys(PyObject* items) {
  std::vector<PyObject*> keys;
  keys.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items)));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) keys.push_back(PyTuple_GET_ITEM(PyTuple_GET_ITEM(items, i), 2));
  return keys;
}

template <class S, class F>
PyObject* with_ebunch(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, F&& body) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      // Ends after the snapshot and every staged vector are freed.
      qvx::runtime::detail::BulkScratchScope scratch(multi_batch_detail::listed_items(a[0]));
      return body(s, a[0]);
    });
  });
}

// A keyed list taken whole (True) or declined (False) in the form `extra`.
template <class S>
PyObject* keyed_list_method(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, MultiBatchForm::Extra extra) {
  return with_ebunch<S>(sig, self, args, nargs, kwnames, [extra](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, 0);
    const bool done = items && multi_keyed_triples_batch(s, items.get(), false, extra).has_value();
    return Py_NewRef(done ? Py_True : Py_False);
  });
}

}  // namespace detail

// (u, v) pairs: the keys given, or None.
template <class S>
PyObject* try_add_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_edges_from_batch"), {{"ebunch_to_add", true}});
  return detail::with_ebunch<S>(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    auto keys = multi_plain_edge_batch(s, e, false);
    if (!keys) Py_RETURN_NONE;
    return detail::int_list(*keys);
  });
}

// (u, v) and (u, v, data) items (and integer (u, v, key, data) ones), with optional global
// attributes: the keys given, or None.
template <class S>
PyObject* try_add_attr_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_attr_edges_from_batch"),
                                 {{"ebunch_to_add", true}, {"global_attr"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      PyObject* global = a.has(1) && a[1] != Py_None ? a[1] : nullptr;
      if (global != nullptr && !PyDict_Check(global))
        py::argument_error("global_attr", py::cannot_convert(global, "PyDict"));
      qvx::runtime::detail::BulkScratchScope scratch(multi_batch_detail::listed_items(a[0]));
      auto keys = multi_attr_edge_batch(s, a[0], global, false);
      if (!keys) Py_RETURN_NONE;
      return detail::int_list(*keys);
    });
  });
}

// (int, int, non-empty str key) items of a list: the key objects, or None.
template <class S>
PyObject* try_add_str_keyed_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_str_keyed_edges_from_batch"), {{"ebunch_to_add", true}});
  return detail::with_ebunch<S>(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, kMinBatchItems);
    if (!items) Py_RETURN_NONE;
    if (auto keys = multi_fresh_int_prefix_str_keyed(s, items.get())) return detail::object_list(*keys);
    if (!multi_keyed_triples_batch(s, items.get(), true)) Py_RETURN_NONE;
    return detail::object_list(detail::item_keys(items.get()));
  });
}

// The fresh-graph form of the above alone: the key objects, or None.
template <class S>
PyObject* try_add_fresh_int_prefix_str_keyed_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                              PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("try_add_fresh_int_prefix_str_keyed_edges_from_batch"),
                                 {{"ebunch_to_add", true}});
  return detail::with_ebunch<S>(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, kMinBatchItems);
    if (!items) Py_RETURN_NONE;
    auto keys = multi_fresh_int_prefix_str_keyed(s, items.get());
    if (!keys) Py_RETURN_NONE;
    return detail::object_list(*keys);
  });
}

// (u, v, key) items of a list, the third item always the key: True, or False.
template <class S>
PyObject* native_add_keyed_edges_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_add_keyed_edges_no_data"), {{"ebunch_to_add", true}});
  return detail::keyed_list_method<S>(sig, self, args, nargs, kwnames, MultiBatchForm::Extra::AnyKey);
}

// (u, v, key, data) items of a list: True, or False.
template <class S>
PyObject* native_add_keyed_edges_with_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_add_keyed_edges_with_data"), {{"ebunch_to_add", true}});
  return detail::keyed_list_method<S>(sig, self, args, nargs, kwnames, MultiBatchForm::Extra::AnyKeyData);
}

}  // namespace qvx::python::multi_batch_methods

// The batch entries of a multigraph class's method table.
#define QVX_MULTI_BATCH_METHODS(S)                                                                                    \
  {"_try_add_edges_from_batch", py::as_cfunction(&multi_batch_methods::try_add_edges_from_batch<S>),                 \
   METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                          \
      {"_try_add_nodes_from_batch", py::as_cfunction(&batch_methods::try_add_nodes_from_batch<S>),                   \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                      \
      {"_fast_add_int_nodes", py::as_cfunction(&batch_methods::fast_add_int_nodes<S>),                               \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                      \
      {"_try_add_attr_edges_from_batch", py::as_cfunction(&multi_batch_methods::try_add_attr_edges_from_batch<S>),   \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                      \
      {"_try_add_str_keyed_edges_from_batch",                                                                        \
       py::as_cfunction(&multi_batch_methods::try_add_str_keyed_edges_from_batch<S>), METH_FASTCALL | METH_KEYWORDS, \
       nullptr},                                                                                                     \
      {"try_add_fresh_int_prefix_str_keyed_edges_from_batch",                                                        \
       py::as_cfunction(&multi_batch_methods::try_add_fresh_int_prefix_str_keyed_edges_from_batch<S>),               \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                      \
      {"_native_add_keyed_edges_no_data", py::as_cfunction(&multi_batch_methods::native_add_keyed_edges_no_data<S>), \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                      \
      {"_native_add_keyed_edges_with_data",                                                                          \
       py::as_cfunction(&multi_batch_methods::native_add_keyed_edges_with_data<S>), METH_FASTCALL | METH_KEYWORDS,   \
       nullptr}
