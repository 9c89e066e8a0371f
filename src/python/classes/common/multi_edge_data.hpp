#pragma once
// Edge data of the multigraph classes, written once over the state type: get_edge_data (the live
// dict of one keyed edge, or the registered key dictionary of a pair), the key dictionaries made for
// a pair (registered, or plain for snapshots), and the two methods a key dictionary forwards its
// item assignment and deletion to.
//
// Beside what multi_keys.hpp and multi_removal.hpp ask of it, a state S provides
// `materialize_edge_py_attrs(u, v, k)` and the shared binding state's `node_index_cached`,
// `py_node_key` and `mark_mirror_dirty`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/multi_edge_cache.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::multi_edge_data {

inline bool exact_int_or_str(PyObject* o) noexcept { return PyLong_CheckExact(o) || PyUnicode_CheckExact(o); }

// Puts key object -> live edge dict for every key of the pair, in key order, with the dict's own
// item store (an overridden __setitem__ does not run).
template <class S>
void fill_keydict(S& s, PyObject* d, std::string_view a, std::string_view b) {
  for (std::uint64_t k : s.pair_keys(a, b)) {
    py::Ref live = s.materialize_edge_py_attrs(a, b, k);
    py::Ref shown = s.keys.display_key(a, b, k);
    if (PyDict_SetItem(d, shown.get(), live.get()) < 0) py::throw_already_set();
  }
}

// The pair's registered key dictionary, made, filled and registered on first request.
template <class S>
py::Ref live_keydict_for_pair(S& s, PyObject* graph, std::string_view a, std::string_view b) {
  const auto [lo, hi] = multi_removal::pair_order<S>(a, b);
  if (py::Ref kd = live_keydict_get(s.keydicts, lo, hi)) return kd;
  py::Ref kd = new_live_keydict(graph, lo, hi);
  fill_keydict(s, kd.get(), lo, hi);
  s.mark_mirror_dirty();
  live_keydict_register(s.keydicts, lo, hi, kd);
  return kd;
}

// A new plain dict with the pair's items (the same live dicts); the caller marks the mirror dirty.
template <class S>
py::Ref plain_keydict_for_pair(S& s, std::string_view a, std::string_view b) {
  py::Ref d = py::checked(PyDict_New());
  const auto [lo, hi] = multi_removal::pair_order<S>(a, b);
  fill_keydict(s, d.get(), lo, hi);
  return d;
}

// The keyed form: the live dict of (u, v, key), or `dflt`. Between exact int or str nodes, an exact
// int key is looked up by dense indices in the edge slot cache first.
template <class S>
PyObject* keyed_edge_data(S& s, PyObject* u, PyObject* v, PyObject* key, PyObject* dflt) {
  const bool dense = exact_int_or_str(u) && exact_int_or_str(v);
  std::optional<std::uint64_t> iu, iv;
  if (dense) {
    iu = s.node_index_cached(u);
    iv = iu ? s.node_index_cached(v) : std::nullopt;
  }
  if (iu && iv && !s.keys.has_remapped_int_key && PyLong_CheckExact(key)) {
    const unsigned long long k = PyLong_AsUnsignedLongLong(key);
    if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
    } else if (py::Ref hit = s.edge_slot_cache.get(EdgeSlotCache::slot_key<S::kOrderedPairs>(*iu, *iv, k), s.nodes_seq,
                                                   s.edges_seq)) {
      s.mark_mirror_dirty();
      return hit.release();
    }
  }
  ensure_hashable(key);
  NodeKeyBuffer bu, bv;
  const std::string_view ku = node_key_to_string_inline(u, bu), kv = node_key_to_string_inline(v, bv);
  const std::optional<std::uint64_t> k = s.inner.has_edge(ku, kv) ? resolve_edge_key(s, ku, kv, key) : std::nullopt;
  if (!k) return py::Ref::borrow(dflt).release();
  s.mark_mirror_dirty();
  py::Ref live = s.materialize_edge_py_attrs(ku, kv, *k);
  if (iu && iv)
    s.edge_slot_cache.put(EdgeSlotCache::slot_key<S::kOrderedPairs>(*iu, *iv, *k), live.get(), s.nodes_seq,
                          s.edges_seq);
  return live.release();
}

template <class S>
PyObject* get_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("get_edge_data"), {{"u", true}, {"v", true}, {"key"}, {"default"}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) && a[2] != Py_None ? a[2] : nullptr;
    PyObject* dflt = a.has(3) ? a[3] : Py_None;
    ensure_hashable(a[0]);
    ensure_hashable(a[1]);
    if (key != nullptr)
      return with_exclusive_as<S>(self, [&](S& s) { return keyed_edge_data(s, a[0], a[1], key, dflt); });
    // Key texts may run Python code: made before the graph is borrowed.
    const std::string ku = node_key_to_string(a[0]), kv = node_key_to_string(a[1]);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const auto [lo, hi] = multi_removal::pair_order<S>(ku, kv);
      // A key dictionary emptied through itself stays registered and is still the pair's answer.
      if (py::Ref kd = live_keydict_get(s.keydicts, lo, hi)) return kd.release();
      if (!s.inner.has_edge(ku, kv)) return py::Ref::borrow(dflt).release();
      return live_keydict_for_pair(s, self, ku, kv).release();
    });
  });
}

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
      s.mark_mirror_dirty();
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

}  // namespace qvx::python::multi_edge_data
