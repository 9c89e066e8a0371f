#pragma once
// What a multigraph state keeps between calls of its whole-graph edge lists: the (u, v, key) tuples,
// the tuples with each edge's live dict (with or without the key; also a directed class's in-edge
// list of that form), and the tuples with one
// attribute's value for one name text and one default object, over the out-edges and over a
// directed class's in-edges. Each list is valid while the
// counters read when it was built are the graph's; the value list also only while no edge dict was
// handed out since (every dirty mark empties it). The lists are owned; a hit hands out a new list
// over the same tuple objects.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/gc_pause.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

struct KeyedEdgeTupleCaches {
  struct Stamp {
    std::uint64_t nodes_seq = 0;
    std::uint64_t edges_seq = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Listing {
    Stamp stamp;
    bool keys = false;
    py::Ref list;
    // A first walk's tuples are made as they are handed out: it keeps its columns (ends, keys when
    // `keys`, dicts) instead, which the next reader turns into `list`.
    std::vector<py::Ref> columns;
  };
  struct ValueListing {
    Stamp stamp;
    bool keys = false;
    std::string name;
    py::Ref deflt;
    py::Ref list;
  };

  std::optional<Listing> key_tuples;   // (u, v, key)
  std::optional<Listing> data_tuples;  // (u, v, dict) or (u, v, key, dict), by `keys`
  std::optional<Listing> in_data_tuples;  // a directed class's in-edges with their dicts, target-major
  // The undirected class's edge view with live dicts: its pairs stand in key-text order, not in
  // the node order of `data_tuples`.
  std::optional<Listing> view_data_tuples;
  std::mutex value_lock;
  std::optional<ValueListing> value_tuples;
  std::optional<ValueListing> in_value_tuples;  // a directed class's in-edges, target-major

  // A new list over the listing's tuples when it was built at `now` with `keys`; empty otherwise.
  static py::Ref hit(const std::optional<Listing>& cell, Stamp now, bool keys) {
    if (!cell || !cell->list || cell->stamp != now || cell->keys != keys) return {};
    return copy_of(cell->list.get());
  }
  static void keep(std::optional<Listing>& cell, Stamp now, bool keys, const py::Ref& list) {
    std::optional<Listing> fresh(Listing{now, keys, list, {}});
    fresh.swap(cell);  // the old list goes after the cell holds the new one
  }
  static void keep_columns(std::optional<Listing>& cell, Stamp now, bool keys, std::vector<py::Ref> columns) {
    std::optional<Listing> fresh(Listing{now, keys, {}, std::move(columns)});
    fresh.swap(cell);
  }
  // hit() for a cell that may hold columns: they are zipped into the kept list first.
  static py::Ref listed(std::optional<Listing>& cell, Stamp now, bool keys) {
    if (!cell || cell->stamp != now || cell->keys != keys) return {};
    if (!cell->list && !cell->columns.empty()) {
      cell->list = zipped(cell->columns);
      std::vector<py::Ref> gone;
      gone.swap(cell->columns);
    }
    return hit(cell, now, keys);
  }
  // The tuples of equally long columns, row by row. A million fresh tuples that hold dicts would
  // otherwise set off collections that walk them, and the whole graph, again and again.
  static py::Ref zipped(const std::vector<py::Ref>& columns) {
    py::GcPause pause;
    const Py_ssize_t m = PyList_GET_SIZE(columns.front().get());
    const auto width = static_cast<Py_ssize_t>(columns.size());
    for (const py::Ref& c : columns)
      if (PyList_GET_SIZE(c.get()) != m) qvx::internal_failure("kept columns are equally long");
    py::Ref out = py::checked(PyList_New(m));
    for (Py_ssize_t i = 0; i < m; ++i) {
      PyObject* t = PyTuple_New(width);
      if (t == nullptr) py::throw_already_set();
      for (Py_ssize_t c = 0; c < width; ++c) PyTuple_SET_ITEM(t, c, Py_NewRef(PyList_GET_ITEM(columns[c].get(), i)));
      PyList_SET_ITEM(out.get(), i, t);
    }
    return out;
  }

  // `cell` is value_tuples or in_value_tuples (both behind value_lock).
  py::Ref value_hit(Stamp now, bool keys, std::string_view name, PyObject* deflt) {
    return value_hit(value_tuples, now, keys, name, deflt);
  }
  void keep_values(Stamp now, bool keys, std::string_view name, PyObject* deflt, const py::Ref& list) {
    keep_values(value_tuples, now, keys, name, deflt, list);
  }
  py::Ref value_hit(const std::optional<ValueListing>& cell, Stamp now, bool keys, std::string_view name,
                    PyObject* deflt) {
    py::Ref out;
    std::lock_guard<std::mutex> lk(value_lock);
    const auto& c = cell;
    if (c && c->list && c->stamp == now && c->keys == keys && c->name == name && c->deflt.get() == deflt)
      out = copy_of(c->list.get());
    return out;
  }
  void keep_values(std::optional<ValueListing>& cell, Stamp now, bool keys, std::string_view name, PyObject* deflt,
                   const py::Ref& list) {
    std::optional<ValueListing> fresh(ValueListing{now, keys, std::string(name), py::Ref::borrow(deflt), list});
    {
      std::lock_guard<std::mutex> lk(value_lock);
      fresh.swap(cell);
    }
  }

  // The value lists go (an edge dict may be edited behind the store's back).
  void forget_values() noexcept {
    std::optional<ValueListing> old, old_in;
    {
      std::lock_guard<std::mutex> lk(value_lock);
      old.swap(value_tuples);
      old_in.swap(in_value_tuples);
    }
  }
  void forget_all() noexcept {
    forget_values();
    std::optional<Listing> a, b, c, d;
    a.swap(key_tuples);
    b.swap(data_tuples);
    c.swap(in_data_tuples);
    d.swap(view_data_tuples);
  }
  int traverse(visitproc visit, void* arg) const {
    for (const std::optional<Listing>* cell : {&key_tuples, &data_tuples, &in_data_tuples, &view_data_tuples}) {
      if (!*cell) continue;
      Py_VISIT((*cell)->list.get());
      for (const py::Ref& c : (*cell)->columns) Py_VISIT(c.get());
    }
    for (const std::optional<ValueListing>* cell : {&value_tuples, &in_value_tuples}) {
      if (!*cell) continue;
      Py_VISIT((*cell)->list.get());
      Py_VISIT((*cell)->deflt.get());
    }
    return 0;
  }

  // A new list over the same tuples.
  static py::Ref copy_of(PyObject* list) { return py::checked(PyList_GetSlice(list, 0, PyList_GET_SIZE(list))); }
};

}  // namespace qvx::python
