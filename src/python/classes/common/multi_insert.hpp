#pragma once
// Insertion of the multigraph classes, written once over the state type: add_edge with its key
// rules (MultiGraph's explicit-key path for integer endpoints on a fresh pair, the public key once
// display keys were remapped) and the per-item edge adder of (u, v), (u, v, data or key) and
// (u, v, key, data) tuples. Every check that can refuse an edge runs before the first mirror
// changes.
//
// Beside what multi_keys.hpp asks of it, a state S provides `keydicts` (its LiveKeydictRegistry),
// `store_add_keyed_edge(u, v, key or none, attrs)` (the store's add_edge, a refusal raised),
// `record_row_display_overrides(u, v, u object, v object, shown u, shown v)` for the first edge of
// a pair, and `materialize_edge_py_attrs(u, v, k)`; its store offers `would_refuse_edge`,
// `has_edge`, `insert_keyed_edge_unrecorded` and `node_table()`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace multi_insert_detail {

// The texts a key dictionary of the pair is registered under.
template <bool Ordered>
std::pair<std::string_view, std::string_view> keydict_pair(std::string_view u, std::string_view v) {
  if constexpr (Ordered)
    return {u, v};
  else
    return undirected_pair_order(u, v);
}

template <class S>
bool shown_differs(const S& s, std::string_view key, PyObject* given) {
  auto it = s.node_key_map.find(key);
  return it != s.node_key_map.end() && display_objects_differ(it->second.get(), given);
}

// New endpoints enter the display map (the first object given for a key stays its display object)
// and, once the store holds them, the node-key mirror; `nodes_seq` steps once for both. The slots
// are found as Graph's add_edge finds them.
struct NewEndpoints {
  bool u = false, v = false;
  bool both_known = false;  // both endpoints were nodes already: the pair may have edges
  PyObject* shown_u = nullptr;  // the display objects found or entered (null: none kept)
  PyObject* shown_v = nullptr;
  std::optional<std::uint64_t> su, sv;  // the endpoints' slots as found (none: new)
};

template <class S>
NewEndpoints enter_endpoints(S& s, const EdgeRequest& r, PyObject* u, PyObject* v) {
  const std::string_view ku = r.ku, kv = r.kv;
  const auto& table = s.inner.node_table();
  KeyHashOnce hu{ku}, hv{kv};
  NewEndpoints e;
  e.su = endpoint_slot(table, ku, r.bu, hu);
  e.sv = kv == ku ? e.su : endpoint_slot(table, kv, r.bv, hv);
  e.u = !e.su;
  const bool v_known = e.sv.has_value();
  e.v = kv != ku && !v_known;
  e.both_known = !e.u && v_known;
  // The pair's bucket and both rows load while the mirrors are consulted.
  if (e.both_known) s.inner.prefetch_edge(*e.su, *e.sv);
  if (e.u) s.probe_node_key_mirror(ku, u);
  if (e.v) s.probe_node_key_mirror(kv, v);
  std::tie(e.shown_u, e.shown_v) = enter_edge_displays(s, r, hu, e.u, u, hv, e.v, v);
  return e;
}

template <class S>
void mirror_endpoints(S& s, const NewEndpoints& e, std::string_view ku, std::string_view kv) {
  if (!e.u && !e.v) return;
  if (e.u) s.mirror_node_key(ku);
  if (e.v) s.mirror_node_key(kv);
  s.note_node_mutation();
}

inline void update_dict(PyObject* live, PyObject* attr) {
  if (PyDict_Update(live, attr) < 0) py::throw_already_set();
}

// A registered key dictionary of the pair shows the new or updated edge under its key object. The
// edge is in the store already: a key dictionary that refuses the key (an equality that raises) is
// let go, detached from the graph, rather than kept without the edge.
template <class S>
void show_in_keydict(S& s, std::string_view ku, std::string_view kv, std::uint64_t k, PyObject* key) {
  if (s.keydicts.tables() == nullptr) return;
  auto [lo, hi] = keydict_pair<S::kOrderedPairs>(ku, kv);
  py::Ref kd = live_keydict_get(s.keydicts, lo, hi);
  if (!kd) return;
  py::Ref live = s.materialize_edge_py_attrs(ku, kv, k);
  if (PyDict_SetItem(kd.get(), key, live.get()) < 0) {
    PyErr_Clear();
    py::Ref gone = live_keydict_take(s.keydicts, lo, hi);
    if (gone) detach_keydict_graph(gone.get());
    return;
  }
  s.mark_mirror_dirty();
}

}  // namespace multi_insert_detail

// MultiGraph's explicit-key edge of exact 64-bit int endpoints on a pair without edges that the
// store's policy admits: its key object (a non-negative int key is the internal key itself), or none
// with nothing changed. The key must be hashable.
template <class S>
py::Ref fast_add_explicit_edge(S& s, PyObject* u, PyObject* v, PyObject* key) {
  static_assert(!S::kOrderedPairs, "a directed edge's internal key is the store's choice");
  std::int64_t iu = 0, iv = 0;
  if (!exact_int64(u, iu) || !exact_int64(v, iv)) return {};
  EdgeRequest r;
  r.bu.int_value = iu;
  r.bv.int_value = iv;
  r.ku = int_node_key_inline(iu, r.bu.inline_key);
  r.kv = int_node_key_inline(iv, r.bv.inline_key);
  const std::string_view ku = r.ku, kv = r.kv;
  if (s.inner.has_edge(ku, kv)) return {};
  // The store adds this edge unjudged: one its policy would refuse (a self-loop under losses that
  // refuse them) is left to the general path, which raises the refusal as add_edge does.
  static const qvx::runtime::AttrMap kNoAttrs;
  if (s.inner.would_refuse_edge(ku, kv, kNoAttrs)) return {};
  if (s.keydicts.tables() != nullptr) {
    auto [lo, hi] = multi_insert_detail::keydict_pair<S::kOrderedPairs>(ku, kv);
    if (live_keydict_exists(s.keydicts, lo, hi)) return {};
  }
  if (multi_insert_detail::shown_differs(s, ku, u) || multi_insert_detail::shown_differs(s, kv, v)) return {};
  std::optional<std::uint64_t> internal;
  if (PyLong_CheckExact(key)) {
    const unsigned long long c = PyLong_AsUnsignedLongLong(key);
    if (c == static_cast<unsigned long long>(-1) && PyErr_Occurred())
      PyErr_Clear();  // negative or beyond 64 bits: a display key over a chosen internal key
    else
      internal = c;
  }
  const multi_insert_detail::NewEndpoints e = multi_insert_detail::enter_endpoints(s, r, u, v);
  // A fresh pair: the key the store would choose is 0.
  const auto ins = s.inner.insert_keyed_edge_unrecorded(ku, kv, internal.value_or(0), {});
  multi_insert_detail::mirror_endpoints(s, e, ku, kv);
  if (!ins.inserted) return {};
  if (!internal) s.keys.put_edge_py_key(ku, kv, ins.key, key);
  s.note_edge_mutation();
  return py::Ref::borrow(key);
}

// Both endpoints of an edge as nodes the graph holds, found before the call: each endpoint object is
// its node's display object itself (an exact text), so the call need not form, hash or look up its
// key, nor ask the display map which object it shows. `ku` / `kv` view the node table's own names.
struct HeldEndpoints {
  std::uint64_t su = 0, sv = 0;
  std::string_view ku, kv;
};

// add_keyed_edge; with `held`, u and v are the nodes it describes.
template <class S>
py::Ref add_keyed_edge(S& s, PyObject* u, PyObject* v, PyObject* key, PyObject* attr,
                       const HeldEndpoints* held = nullptr) {
  if (held == nullptr) check_edge_endpoints(s, u, v);
  if (key != nullptr && key != Py_None && PyObject_Hash(key) == -1) {
    PyErr_Clear();
    add_node_impl(s, u, nullptr);
    add_node_impl(s, v, nullptr);
    ensure_hashable(key);
  }
  const bool with_attrs = insert_detail::has_items(attr);
  // Only an undirected pair may take an integer key as its internal key: a directed edge's internal
  // key is always the store's choice, with its decision record.
  if constexpr (!S::kOrderedPairs) {
    if (!with_attrs && key != nullptr && PyLong_CheckExact(u) && PyLong_CheckExact(v) &&
        (PyLong_CheckExact(key) || PyUnicode_CheckExact(key))) {
      if (py::Ref done = fast_add_explicit_edge(s, u, v, key)) return done;
    }
  }
  // Everything that can refuse the edge or raise is asked before the mirrors change: the values'
  // conversion, the store's gate, and the key's resolution (a key's repr may raise).
  EdgeRequest r;
  if (held != nullptr) {
    r.ku = held->ku;
    r.kv = held->kv;
    convert_edge_attrs(attr, r);
  } else {
    convert_edge_request(u, v, attr, r);
  }
  const std::string_view ku = r.ku, kv = r.kv;
  qvx::runtime::AttrMap& attrs = r.attrs;
  if (s.inner.would_refuse_edge(ku, kv, attrs)) s.store_add_keyed_edge(ku, kv, std::nullopt, std::move(attrs));
  std::optional<std::uint64_t> found;
  py::Ref public_key;
  if (key != nullptr) {
    found = resolve_edge_key(s, ku, kv, key);
  } else if (s.keys.has_remapped_int_key) {
    public_key = py::checked(PyLong_FromUnsignedLongLong(public_edge_key(s, ku, kv)));
  }
  // Values that keep their identity only in a live dict go into the existing edge's dict, made from
  // its stored map before the store merges them: made after, it would show the merged names as text
  // beside the user's own key objects.
  const bool live_values = with_attrs && !is_plain_scalar_attr_dict(attr);
  if (found && live_values) s.materialize_edge_py_attrs(ku, kv, *found);
  multi_insert_detail::NewEndpoints e;
  if (held != nullptr) {
    // What enter_endpoints finds for two held nodes shown by these very objects.
    e.su = held->su;
    e.sv = held->sv;
    e.both_known = true;
    e.shown_u = u;
    e.shown_v = v;
    s.inner.prefetch_edge(held->su, held->sv);
  } else {
    e = multi_insert_detail::enter_endpoints(s, r, u, v);
  }
  std::uint64_t k;
  if constexpr (requires { s.store_add_keyed_edge_found(ku, e.su, kv, e.sv, found, std::move(attrs)); }) {
    // The slots just found serve the pair test and the store: no name is looked up again.
    if (!e.both_known || !s.inner.has_edge_slots(*e.su, *e.sv))
      s.record_row_display_overrides(ku, kv, u, v, e.shown_u, e.shown_v);
    k = s.store_add_keyed_edge_found(ku, e.su, kv, e.sv, found, std::move(attrs));
  } else {
    if (!e.both_known || !s.inner.has_edge(ku, kv)) s.record_row_display_overrides(ku, kv, u, v, e.shown_u, e.shown_v);
    k = s.store_add_keyed_edge(ku, kv, found, std::move(attrs));
  }
  multi_insert_detail::mirror_endpoints(s, e, ku, kv);
  // Live dicts are made on first request; one made before (or values that are not plain scalars,
  // which keep their identity only there) takes the given items.
  if (with_attrs) {
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, ku, kv, k)) {
      multi_insert_detail::update_dict(live, attr);
    } else if (live_values) {
      py::Ref d = new_edge_attr_dict(s.edge_attr_watch);
      multi_insert_detail::update_dict(d.get(), attr);
      s.keys.edge_py_attrs.emplace(s.keys.owned(s.keys.record(ku, kv, k)), d);
    }
  }
  s.note_edge_mutation();
  PyObject* shown = key != nullptr ? key : public_key.get();
  py::Ref result;
  if (key == nullptr && public_key && public_edge_key_is_internal(public_key.get(), k)) {
    // The public integer is the internal key: the edge shows int(k) without a display entry.
    result = std::move(public_key);
  } else if (shown != nullptr) {
    result = s.keys.edge_py_key_for_new_edge(ku, kv, k, shown);
  } else {
    // A chosen key shown as itself needs no display entry: an edge without one shows int(k).
    result = py::checked(PyLong_FromUnsignedLongLong(k));
  }
  multi_insert_detail::show_in_keydict(s, ku, kv, k, result.get());
  return result;
}

// The parts of an edge item (u, v), (u, v, data or key) or (u, v, key, data), a tuple of 2 to 4
// items: its key (null: none) and a new dict holding `attr`'s items, then the item's data. A 3-tuple's
// third item is data when dict.update takes it, else the key.
struct KeyedItemParts {
  PyObject* u = nullptr;
  PyObject* v = nullptr;
  PyObject* key = nullptr;
  py::Ref data;
};

// A value of a built-in type that dict.update refuses with a TypeError or a ValueError: None, a
// number (not iterable) or a non-empty text (its items are texts of one character, not pairs).
inline bool plainly_not_data(PyObject* x) {
  return x == Py_None || PyLong_CheckExact(x) || PyBool_Check(x) || PyFloat_CheckExact(x) ||
         (PyUnicode_CheckExact(x) && PyUnicode_GET_LENGTH(x) > 0);
}

inline KeyedItemParts keyed_item_parts(PyObject* e, PyObject* attr) {
  const Py_ssize_t n = PyTuple_GET_SIZE(e);
  KeyedItemParts p;
  p.u = PyTuple_GET_ITEM(e, 0);
  p.v = PyTuple_GET_ITEM(e, 1);
  p.data = insert_detail::dict_from(insert_detail::has_items(attr) ? attr : nullptr);
  if (n < 3) return p;
  PyObject* x = PyTuple_GET_ITEM(e, n - 1);
  if (PyDict_Check(x)) {
    if (PyDict_Update(p.data.get(), x) < 0) py::throw_already_set();
  } else if (n == 3 && plainly_not_data(x)) {
    p.key = x;  // what dict.update refuses for certain, told without raising and clearing its error
  } else {
    py::Ref t = py::checked(PyDict_New());
    bool is_data = true;
    try {
      insert_detail::dict_method_update(t.get(), x);
    } catch (const py::ErrorAlreadySet&) {
      if (n == 4 || !(PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError))) throw;
      PyErr_Clear();
      is_data = false;
      p.key = x;
    }
    if (is_data && PyDict_Update(p.data.get(), t.get()) < 0) py::throw_already_set();
  }
  if (n == 4) p.key = PyTuple_GET_ITEM(e, 2);
  return p;
}

// The held nodes shown by exact texts, found by the identity of their display objects: an edge item
// whose endpoints are those very objects names them (a text's key depends on its characters alone).
// Built on a graph whose nodes are all in; it stands only while no node is added.
struct HeldTextNodes {
  qvx::runtime::detail::IntIndexMap by_identity;  // object address -> position below
  std::vector<std::uint64_t> slots;
  std::vector<std::string_view> names;

  // The held node `x` is the display object of, if any.
  std::optional<std::size_t> find(PyObject* x) const {
    if (!PyUnicode_CheckExact(x)) return std::nullopt;
    const auto at = by_identity.find(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(x)));
    if (!at) return std::nullopt;
    return static_cast<std::size_t>(*at);
  }
};

// The per-item adder. With `held`, an exact (u, v, key, plain dict) item between two nodes `held`
// knows goes in with its endpoints as found there (its data read in place where only plain scalars
// make it: their conversion runs no code); the first item of any other kind ends that for the rest.
template <class S>
void add_keyed_edges_from(S& s, PyObject* ebunch, PyObject* attr, const HeldTextNodes* held = nullptr) {
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  const bool common = insert_detail::has_items(attr);
  while (py::Ref item = insert_detail::next_item(it.get())) {
    PyObject* e = item.get();
    if (!PyTuple_Check(e)) qvx::type_error("each edge must be a tuple (u, v), (u, v, data), or (u, v, key, data)");
    const Py_ssize_t n = PyTuple_GET_SIZE(e);
    if (n < 2 || n > 4) qvx::value_error("edge tuple must have 2, 3, or 4 elements");
    if (held != nullptr) {
      PyObject* d = n == 4 ? PyTuple_GET_ITEM(e, 3) : nullptr;
      const auto a = n == 4 && !common && PyTuple_CheckExact(e) ? held->find(PyTuple_GET_ITEM(e, 0)) : std::nullopt;
      const auto b = a ? held->find(PyTuple_GET_ITEM(e, 1)) : std::nullopt;
      if (b && PyDict_CheckExact(d) && is_plain_scalar_attr_dict(d)) {
        const HeldEndpoints ends{held->slots[*a], held->slots[*b], held->names[*a], held->names[*b]};
        add_keyed_edge(s, PyTuple_GET_ITEM(e, 0), PyTuple_GET_ITEM(e, 1), PyTuple_GET_ITEM(e, 2), d, &ends);
        continue;
      }
      held = nullptr;  // the item may bring a node of its own
    }
    KeyedItemParts p = keyed_item_parts(e, attr);
    add_keyed_edge(s, p.u, p.v, p.key, p.data.get());
  }
  s.note_edge_mutation();
}

}  // namespace qvx::python
