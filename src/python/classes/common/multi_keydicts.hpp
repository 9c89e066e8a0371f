#pragma once
// The key dictionaries of the multigraph classes beyond get_edge_data's, written once over the state
// type: the two methods a registered key dictionary forwards item assignment and deletion to, with
// the emptied key dictionary kept for its pair.
//
// Beside what multi_edge_data.hpp and multi_removal.hpp ask of it, a state S provides
// `py_node_key` and an `add_edge_impl(S&, u, v, key, attr)` found by argument lookup.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::multi_keydicts {

// keydict[key] = datadict: an existing key's live dict takes the mapping's items in place (read into
// a new dict first, so a mapping that fails while read leaves the live dict as it was); a new key is
// added as add_edge adds it.
template <class S>
PyObject* keydict_store(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_keydict_store"),
                                 {{"source", true}, {"target", true}, {"key", true}, {"datadict", true}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) {
      const std::string_view src = py::arg_str(a[0], "source"), tgt = py::arg_str(a[1], "target");
      py::Ref data = ensure_keydict_entry_mapping(a[3]);
      const std::optional<std::uint64_t> k = resolve_edge_key(s, src, tgt, a[2]);
      if (!k) {
        py::Ref u = s.py_node_key(src), v = s.py_node_key(tgt);
        add_edge_impl(s, u.get(), v.get(), a[2], data.get());
        return;
      }
      py::Ref live = s.materialize_edge_py_attrs(src, tgt, *k);
      if (live.get() != data.get()) {
        py::Ref items = py::checked(PyDict_New());
        if (PyDict_Update(items.get(), data.get()) < 0) py::throw_already_set();
        PyDict_Clear(live.get());
        if (PyDict_Update(live.get(), items.get()) < 0) py::throw_already_set();
      }
      mark_keyed_edge_dirty(s, src, tgt, *k);
    });
    Py_RETURN_NONE;
  });
}

// del keydict[key]: the edge is removed; when that was the pair's last key, `row` stays registered
// for the pair (empty, still bound to the graph) so the pair keeps showing it.
template <class S>
PyObject* keydict_remove(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_keydict_remove"),
                                 {{"row", true}, {"source", true}, {"target", true}, {"key", true}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* row = a[0];
    if (!PyDict_Check(row)) py::argument_error("row", py::cannot_convert(row, "PyDict"));
    const std::string_view src = py::arg_str(a[1], "source"), tgt = py::arg_str(a[2], "target");
    const bool ghost = with_exclusive_as<S>(self, [&](S& s) {
      multi_removal::LocatedEdge e{std::string(src), std::string(tgt), std::nullopt};
      if (s.inner.has_edge(src, tgt)) e.key = resolve_edge_key(s, src, tgt, a[3]);
      if (!e.key) py::raise_key_error(a[3]);
      py::Ref u = s.py_node_key(src), v = s.py_node_key(tgt);
      multi_removal::remove_located(s, e, u.get(), v.get());
      if (s.inner.has_edge(src, tgt)) return false;
      const auto [lo, hi] = multi_removal::pair_order<S>(src, tgt);
      live_keydict_register(s.keydicts, lo, hi, py::Ref::borrow(row));
      return true;
    });
    // A plain dict (what a graph without a registered key dictionary class hands out) carries no
    // attributes: there is no binding to restore.
    if (ghost && !PyDict_CheckExact(row) && PyObject_SetAttrString(row, "_qvx_graph", self) < 0)
      py::throw_already_set();
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* has_live_edge_key_view(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("has_live_edge_key_view"), {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view u = py::arg_str(a[0], "u"), v = py::arg_str(a[1], "v");
    const bool found = with_shared_as<S>(self, [&](S& s) {
      const auto [lo, hi] = multi_removal::pair_order<S>(u, v);
      return live_keydict_exists(s.keydicts, lo, hi);
    });
    return py::Ref::borrow(found ? Py_True : Py_False).release();
  });
}

}  // namespace qvx::python::multi_keydicts
