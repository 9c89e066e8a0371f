// The batches of `MultiGraph`: the shared node batches, the keyed edge batch of the multigraph
// classes, add_edges_from (the plain batch first when the call has no keyword attributes) and the
// constructor's reading of incoming data.

#include <cstdint>
#include <optional>
#include <vector>

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/classes/common/multi_build.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

template BatchOutcome node_batch<PyMultiGraph>(PyMultiGraph&, PyObject*);
template void add_exact_int_nodes<PyMultiGraph>(PyMultiGraph&, PyObject*);
template PyObject* batch_methods::try_add_nodes_from_batch<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t,
                                                                         PyObject*);
template PyObject* batch_methods::fast_add_int_nodes<PyMultiGraph>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

void add_edges_from_impl(PyMultiGraph& s, PyObject* ebunch, PyObject* attr) {
  const bool common = insert_detail::has_items(attr);
  if (!common && multi_plain_edge_batch(s, ebunch, true)) return;
  if (multi_attr_edge_batch(s, ebunch, common ? attr : nullptr, true)) return;
  add_keyed_edges_from(s, ebunch, attr);
}

void fill_from_incoming(PyMultiGraph& s, PyObject* data) { fill_multi_from_incoming(s, data); }

namespace {

using S = PyMultiGraph;

PyObject* int_list(const std::vector<std::uint64_t>& keys) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyLong_FromUnsignedLongLong(keys[i])).release());
  return out.release();
}

PyObject* object_list(const std::vector<PyObject*>& objects) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(objects.size())));
  for (std::size_t i = 0; i < objects.size(); ++i) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), Py_NewRef(objects[i]));
  return out.release();
}

// The key objects of the (u, v, key) items of a keyed batch, in item order.
std::vector<PyObject*> item_keys(PyObject* items) {
  std::vector<PyObject*> keys;
  keys.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items)));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) keys.push_back(PyTuple_GET_ITEM(PyTuple_GET_ITEM(items, i), 2));
  return keys;
}

template <class F>
PyObject* with_ebunch(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, F&& body) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      s.keys.clear_stale_edge_mirrors();
      return body(s, a[0]);
    });
  });
}

}  // namespace

namespace multigraph_methods {

PyObject* try_add_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_edges_from_batch"), {{"ebunch_to_add", true}});
  return with_ebunch(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    auto keys = multi_plain_edge_batch(s, e, false);
    if (!keys) Py_RETURN_NONE;
    return int_list(*keys);
  });
}

PyObject* try_add_attr_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_attr_edges_from_batch"),
                                 {{"ebunch_to_add", true}, {"global_attr"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* global = a.has(1) && a[1] != Py_None ? a[1] : nullptr;
    if (global != nullptr && !PyDict_Check(global)) py::argument_error("global_attr", py::cannot_convert(global, "PyDict"));
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      auto keys = multi_attr_edge_batch(s, a[0], global, false);
      if (!keys) Py_RETURN_NONE;
      return int_list(*keys);
    });
  });
}

PyObject* try_add_str_keyed_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_str_keyed_edges_from_batch"), {{"ebunch_to_add", true}});
  return with_ebunch(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, kMinBatchItems);
    if (!items) Py_RETURN_NONE;
    if (auto keys = multi_fresh_int_prefix_str_keyed(s, items.get())) return object_list(*keys);
    if (!multi_keyed_triples_batch(s, items.get(), true)) Py_RETURN_NONE;
    return object_list(item_keys(items.get()));
  });
}

PyObject* try_add_fresh_int_prefix_str_keyed_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                              PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("try_add_fresh_int_prefix_str_keyed_edges_from_batch"),
                                 {{"ebunch_to_add", true}});
  return with_ebunch(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, kMinBatchItems);
    if (!items) Py_RETURN_NONE;
    auto keys = multi_fresh_int_prefix_str_keyed(s, items.get());
    if (!keys) Py_RETURN_NONE;
    return object_list(*keys);
  });
}

PyObject* native_add_keyed_edges_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_add_keyed_edges_no_data"), {{"ebunch_to_add", true}});
  return with_ebunch(sig, self, args, nargs, kwnames, [](S& s, PyObject* e) -> PyObject* {
    py::Ref items = multi_list_snapshot(e, 0);
    const bool done = items && multi_keyed_triples_batch(s, items.get(), false).has_value();
    return Py_NewRef(done ? Py_True : Py_False);
  });
}

#define QVX_EXPLICIT_EDGE_METHOD(fn, pyname)                                                                    \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {                    \
    static const py::Signature sig(qualified_name<S>(pyname), {{"u", true}, {"v", true}, {"key", true}});       \
    return explicit_edge(sig, self, args, nargs, kwnames);                                                      \
  }

namespace {

// The explicit-key single edge of integer endpoints on a pair without edges: its key object, or None.
PyObject* explicit_edge(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      s.keys.clear_stale_edge_mirrors();
      py::Ref key = fast_add_explicit_edge_impl(s, a[0], a[1], a[2]);
      if (!key) Py_RETURN_NONE;
      return key.release();
    });
  });
}

}  // namespace

QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_int_edge, "_fast_add_explicit_int_edge")
QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_str_edge, "_fast_add_explicit_str_edge")
QVX_EXPLICIT_EDGE_METHOD(fast_add_explicit_fresh_int_endpoint_edge, "fast_add_explicit_fresh_int_endpoint_edge")
#undef QVX_EXPLICIT_EDGE_METHOD

}  // namespace multigraph_methods

}  // namespace qvx::python
