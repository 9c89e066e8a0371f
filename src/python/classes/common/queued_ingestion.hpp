#pragma once
// Reading the items of constructor input into a new graph of any simple class: edge tuples queue up
// and reach the store in one call per run, while every other item goes through the single adders.
// The class provides `static KeyPair edge_pair_key(u, v)` (the key its edges are told apart by) and
// `record_new_edge_displays(ku, kv, u, v)` (the row cells of a new edge whose objects differ from the
// nodes' display objects), besides its `add_edge_impl` and the shared `add_node_impl`.

#include <Python.h>

#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace queued_detail {

inline bool is_queued_form(PyObject* item) {
  if (!PyTuple_Check(item)) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(item);
  return n == 2 || (n == 3 && PyDict_Check(PyTuple_GET_ITEM(item, 2)));
}

// The canonical key of x, or false when the conversion fails (its error is dropped).
inline bool try_key(PyObject* x, std::string& out) {
  try {
    out = node_key_to_string(x);
    return true;
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
  } catch (const qvx::Error&) {
  }
  return false;
}

inline bool plain_endpoint(PyObject* x) { return PyLong_CheckExact(x) || PyUnicode_CheckExact(x); }

template <class S>
struct PendingQueue {
  explicit PendingQueue(S& owner) : s(owner) {}

  S& s;
  std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> items;
  // Pairs queued since the first endpoint that is no exact int or str: until then no row can show
  // an object other than the node's own.
  bool watch_pairs = false;
  std::unordered_set<KeyPair, KeyPairHash> pairs;
  // Live dicts of edges the queue adds; they join the mirror once their edges are in the store.
  std::unordered_map<KeyPair, py::Ref, KeyPairHash> live_dicts;

  bool is_new(const std::string& k) const { return !s.has_key(k) && s.node_key_map.count(k) == 0; }

  void push(PyObject* item, std::string ku, std::string kv) {
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    // Unhashable endpoints would break the mirrors keyed by display objects.
    ensure_hashable(u);
    ensure_hashable(v);
    if (s.node_key_map.count(ku) == 0 && s.needs_display_entry(ku, is_new(ku)))
      s.node_key_map.emplace(ku, py::Ref::borrow(u));
    if (s.node_key_map.count(kv) == 0 && s.needs_display_entry(kv, is_new(kv)))
      s.node_key_map.emplace(kv, py::Ref::borrow(v));
    if (!watch_pairs && !(plain_endpoint(u) && plain_endpoint(v))) {
      watch_pairs = true;
      for (const auto& [a, b, _] : items) pairs.insert(S::edge_pair_key(a, b));
    }
    KeyPair p = S::edge_pair_key(ku, kv);
    if (watch_pairs && !s.inner.has_edge(ku, kv) && pairs.count(p) == 0) {
      s.record_new_edge_displays(ku, kv, u, v);
      pairs.insert(p);
    }
    qvx::runtime::AttrMap map;
    if (PyTuple_GET_SIZE(item) == 3) {
      PyObject* d = PyTuple_GET_ITEM(item, 2);
      if (PyDict_GET_SIZE(d) > 0) {
        map = py_dict_to_attr_map(d);
        py::Ref live;
        if (auto pos = s.inner.edge_position(ku, kv)) {
          live = s.materialize_edge_at(*pos);
        } else {
          py::Ref& slot = live_dicts[p];
          if (!slot) slot = new_edge_attr_dict(s.edge_attr_watch);
          live = slot;
        }
        if (PyDict_Update(live.get(), d) < 0) py::throw_already_set();
      }
    }
    items.emplace_back(std::move(ku), std::move(kv), std::move(map));
  }

  void flush() {
    if (items.empty()) return;
    s.inner.extend_attr_edges_unrecorded(std::move(items));
    items.clear();
    pairs.clear();
    for (auto& [key, d] : live_dicts)
      if (auto pos = s.inner.edge_position(key.first, key.second)) s.edge_dicts.put(*pos, d.get());
    live_dicts.clear();
    s.note_node_mutation();
    s.note_edge_mutation();
  }
};

}  // namespace queued_detail

// Reads every item of `source`, an iterable; input that cannot be iterated is refused with a
// TypeError naming the class.
template <class S>
void read_items_queued(S& s, PyObject* source) {
  py::Ref it = py::Ref::steal(PyObject_GetIter(source));
  if (!it) {
    // Silently building an empty graph from unreadable input hides the caller's mistake.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
    PyErr_Clear();
    qvx::type_error(std::string(S::kClassName) + " input of type '" + py::type_qualname(source) +
                    "' is not a valid edge list");
  }
  queued_detail::PendingQueue<S> q{s};
  for (;;) {
    py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) py::throw_already_set();
      break;
    }
    PyObject* x = item.get();
    if (queued_detail::is_queued_form(x)) {
      std::string ku, kv;
      if (queued_detail::try_key(PyTuple_GET_ITEM(x, 0), ku) && queued_detail::try_key(PyTuple_GET_ITEM(x, 1), kv)) {
        q.push(x, std::move(ku), std::move(kv));
        continue;
      }
    }
    q.flush();
    const Py_ssize_t n = PyTuple_Check(x) ? PyTuple_GET_SIZE(x) : -1;
    if (n == 2) {
      add_edge_impl(s, PyTuple_GET_ITEM(x, 0), PyTuple_GET_ITEM(x, 1), nullptr);
    } else if (n == 3 && PyDict_Check(PyTuple_GET_ITEM(x, 2))) {
      py::Ref d = insert_detail::dict_from(PyTuple_GET_ITEM(x, 2));
      add_edge_impl(s, PyTuple_GET_ITEM(x, 0), PyTuple_GET_ITEM(x, 1), d.get());
    } else {
      add_node_impl(s, x, nullptr);
    }
  }
  q.flush();
}

}  // namespace qvx::python
