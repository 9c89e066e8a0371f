#pragma once
// The row display objects of the graph classes: the object u's row shows for its neighbour v is v's
// display object unless the cell (u, v) holds its own (a neighbour first reached through an object
// that differs from the node's). The undirected classes keep one map of cells, the directed ones a
// map per side. Written once over the state type; the state provides `node_key_map`, `py_node_key`
// and `is_lazy_int_key`.

#include <Python.h>

#include <string_view>

#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <class S>
py::Ref row_cell_object(const S& s, const PairRefMap& cells, std::string_view u, std::string_view v) {
  if (!cells.empty()) {
    auto it = cells.find(KeyPair(u, v));
    if (it != cells.end()) return it->second;
  }
  return s.py_node_key(v);
}

// The object the cell (u, v) of a new edge given as the object `given` will show, read before
// anything is recorded: what record_row_cell and the display entry made for a new node then give.
template <class S>
py::Ref row_cell_object_for(const S& s, const PairRefMap& cells, std::string_view u, std::string_view v,
                            PyObject* given) {
  if (!cells.empty()) {
    auto it = cells.find(KeyPair(u, v));
    if (it != cells.end()) return it->second;
  }
  if (!s.node_key_map.empty()) {
    if (auto it = s.node_key_map.find(v); it != s.node_key_map.end())
      return display_objects_differ(it->second.get(), given) ? py::Ref::borrow(given) : it->second;
  }
  if (PyLong_CheckExact(given) && s.is_lazy_int_key(v)) return s.py_node_key(v);
  return py::Ref::borrow(given);
}

// Records `given` for the cell (u, v) when it differs from v's display object (`shown`; null: looked
// up). A cell that has an object keeps it.
template <class S>
void record_row_cell(const S& s, PairRefMap& cells, std::string_view u, std::string_view v, PyObject* given,
                     PyObject* shown) {
  if (shown == nullptr && !s.node_key_map.empty()) {
    if (auto it = s.node_key_map.find(v); it != s.node_key_map.end()) shown = it->second.get();
  }
  if (shown != nullptr) {
    if (!display_objects_differ(shown, given)) return;
  } else if (PyLong_CheckExact(given) || !s.is_lazy_int_key(v)) {
    // A lazy integer node shows its own int; only another object (a bool, an int subclass) needs a
    // cell, and the type check comes first since it spares reading the key's text back.
    return;
  }
  KeyPair cell(u, v);
  if (cells.count(cell) == 0) cells.emplace(std::move(cell), py::Ref::borrow(given));
}

// For the first edge u -> v of a directed pair given as the objects `u` and `v`: u's successor row
// shows `v` where it differs from v's display object (`shown_v`; null: looked up), v's predecessor
// row shows `u` where it differs from u's (`shown_u`).
template <class S>
void record_directed_row_cells(const S& s, PairRefMap& succ, PairRefMap& pred, std::string_view ku,
                               std::string_view kv, PyObject* u, PyObject* v, PyObject* shown_u, PyObject* shown_v) {
  record_row_cell(s, succ, ku, kv, v, shown_v);
  record_row_cell(s, pred, kv, ku, u, shown_u);
}

}  // namespace qvx::python
