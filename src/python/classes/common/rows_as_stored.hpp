#pragma once
// Whether a pickled state's row list would move nothing in rows a restore has already built, for
// every class that writes (owner text, [member texts]) row lists: the check lets a restore skip
// reading such a list into slots (a lookup per member) when its replay made the rows in that order.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/node_order_slots.hpp"
#include "python/convert/attr_match.hpp"
#include "runtime/error.hpp"

namespace qvx::python::pickle_frame {

// The slot of every live node of a node table by dense index (node order), and the dense index by
// slot (holes hold no meaningful value).
struct NodeOrderSlots {
  std::vector<std::uint64_t> dense;
  std::vector<std::uint64_t> order;
};

template <class Table>
NodeOrderSlots node_order_slots(const Table& table) {
  NodeOrderSlots out;
  out.dense = table_slot_dense_map(table);
  out.order = table_slots_in_node_order(table, out.dense);
  return out;
}

// Whether `list` is, in node order, each live node's text with its row's member texts as `rows`
// (by slot; `entry_slot(entry)` the slot a row entry names) holds them, so that applying it would
// move nothing. Runs no Python code and raises nothing: any other list answers no, and the general
// reading (with its errors) takes it.
template <class Table, class Rows, class EntrySlot>
bool rows_list_as_stored(const Table& table, PyObject* list, const Rows& rows, EntrySlot&& entry_slot) {
  const NodeOrderSlots maps = node_order_slots(table);
  const std::vector<std::uint64_t>& dense = maps.dense;
  const std::vector<std::uint64_t>& order = maps.order;
  if (!PyList_CheckExact(list) || static_cast<std::size_t>(PyList_GET_SIZE(list)) != order.size()) return false;
  // A text once found to name node i is known by identity after (a state's texts are mostly shared).
  std::vector<PyObject*> known(order.size(), nullptr);
  const auto names = [&](PyObject* o, std::uint64_t slot, std::uint64_t i) {
    if (o == known[i]) return true;
    std::string_view text;
    if (!exact_text(o, text)) return false;
    const std::optional<std::string_view> name = table.name_in_slot(slot);
    if (!name || *name != text) return false;
    known[i] = o;
    return true;
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    PyObject* item = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(i));
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 2) return false;
    PyObject* members = PyTuple_GET_ITEM(item, 1);
    if (order[i] >= rows.size() || !names(PyTuple_GET_ITEM(item, 0), order[i], i) || !PyList_CheckExact(members))
      return false;
    const auto& row = rows[order[i]];
    if (static_cast<std::size_t>(PyList_GET_SIZE(members)) != row.size()) return false;
    Py_ssize_t j = 0;
    for (const auto& entry : row) {
      const std::uint64_t slot = entry_slot(entry);
      if (slot >= dense.size() || dense[slot] >= known.size()) return false;
      if (!names(PyList_GET_ITEM(members, j++), slot, dense[slot])) return false;
    }
  }
  return true;
}

}  // namespace qvx::python::pickle_frame
