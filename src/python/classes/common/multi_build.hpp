#pragma once
// Reading constructor input that is no graph into a new multigraph of either class: an iterator is
// drained into a list first; integer edge lists go in whole through the keyed ingestion, lists of
// pairs and data triples through the attributed batch, and everything else row by row. The first row that cannot
// be read ends the call with "Input is not a valid edge list" (the new graph is then never made).

#include <Python.h>

#include <string>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/classes/common/multi_insert.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace multi_build_detail {

[[noreturn]] inline void invalid_edge_list() {
  qvx::throw_error(qvx::ErrorKind::GraphError, "Input is not a valid edge list");
}

inline void ensure_endpoint(PyObject* x) {
  if (x == Py_None || PyObject_Hash(x) == -1) {
    PyErr_Clear();
    qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge endpoint");
  }
}

// One constructor row as a tuple of 2 to 4 items: its endpoints checked (no None, hashable), a key
// checked hashable, data copied into a new dict. A row that cannot be read raises.
inline py::Ref normalized_row(PyObject* row) {
  const Py_ssize_t n = PyObject_Length(row);
  if (n < 0) py::throw_already_set();
  if (n < 2 || n > 4) qvx::throw_error(qvx::ErrorKind::GraphError, "invalid constructor edge row");
  py::Ref t = py::checked(PyTuple_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* x = PyTuple_Check(row) ? Py_NewRef(PyTuple_GET_ITEM(row, i)) : PySequence_GetItem(row, i);
    if (x == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t.get(), i, x);
  }
  ensure_endpoint(PyTuple_GET_ITEM(t.get(), 0));
  ensure_endpoint(PyTuple_GET_ITEM(t.get(), 1));
  if (n == 4) {
    if (PyObject_Hash(PyTuple_GET_ITEM(t.get(), 2)) == -1) py::throw_already_set();
    py::Ref d = py::checked(PyDict_New());
    insert_detail::dict_method_update(d.get(), PyTuple_GET_ITEM(t.get(), 3));
    PyObject* old = PyTuple_GET_ITEM(t.get(), 3);
    PyTuple_SET_ITEM(t.get(), 3, d.release());
    Py_DECREF(old);
  }
  return t;
}

// Whether `o` has the attribute (an AttributeError means no; any other error passes).
inline bool has_attribute(PyObject* o, const char* name) {
  py::Ref x = py::Ref::steal(PyObject_GetAttrString(o, name));
  if (x) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) py::throw_already_set();
  PyErr_Clear();
  return false;
}

}  // namespace multi_build_detail

// add_edges_from of the multigraph classes: without keyword attributes the plain batch first, then
// the attributed batch, then the per-item path (`held` as add_keyed_edges_from takes it).
template <class S>
void add_multi_edges_from(S& s, PyObject* ebunch, PyObject* attr, const HeldTextNodes* held = nullptr) {
  // Opened first, so that it ends after the snapshot and every staged vector are freed.
  qvx::runtime::detail::BulkScratchScope scratch(multi_batch_detail::listed_items(ebunch));
  const bool common = insert_detail::has_items(attr);
  if (!common && multi_plain_edge_batch(s, ebunch, true, false)) return;
  if (multi_attr_edge_batch(s, ebunch, common ? attr : nullptr, true)) return;
  add_keyed_edges_from(s, ebunch, attr, held);
}

// Dicts and graph-like objects (with `is_multigraph`, `nodes` and `edges`) leave the new graph empty
// for the package's Python layer to fill; other input is read as edges. `stage_once`: as for
// multi_ctor_keyed_ingestion.
template <class S>
void fill_multi_from_incoming(S& s, PyObject* data, bool stage_once = false) {
  using namespace multi_build_detail;
  if (PyDict_Check(data)) return;
  if (has_attribute(data, "is_multigraph") && has_attribute(data, "nodes") && has_attribute(data, "edges")) return;
  // Ends after the drained list, the snapshot and every staged vector are freed.
  qvx::runtime::detail::BulkScratchScope scratch;
  py::Ref drained = drained_iterator(data);
  PyObject* source = drained ? drained.get() : data;
  scratch.note_items(multi_batch_detail::listed_items(source));
  // The new graph is not held by Python yet: the batches take no extra step of the edge counter.
  if (multi_ctor_keyed_ingestion(s, source, stage_once)) return;
  if (multi_attr_edge_batch(s, source, nullptr, false)) return;
  py::Ref it = py::Ref::steal(PyObject_GetIter(source));
  if (!it) {
    // Silently building an empty graph from unreadable input hides the caller's mistake.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
    PyErr_Clear();
    qvx::type_error(std::string(BindingClass<S>::name) + " input of type '" + py::type_qualname(source) +
                    "' is not a valid edge list");
  }
  while (py::Ref row = insert_detail::next_item(it.get())) {
    py::Ref t;
    try {
      t = normalized_row(row.get());
    } catch (const py::ErrorAlreadySet&) {
      PyErr_Clear();
      invalid_edge_list();
    } catch (const qvx::Error&) {
      invalid_edge_list();
    }
    KeyedItemParts p;
    try {
      p = keyed_item_parts(t.get(), nullptr);
      add_keyed_edge(s, p.u, p.v, p.key, p.data.get());
    } catch (const py::ErrorAlreadySet&) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
      PyErr_Clear();
      invalid_edge_list();
    } catch (const qvx::Error& e) {
      if (e.kind() != qvx::ErrorKind::Type) throw;
      invalid_edge_list();
    }
  }
}

}  // namespace qvx::python
