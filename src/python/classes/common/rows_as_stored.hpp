#pragma once
// Whether a pickled state's row list would move nothing in rows a restore has already built, for
// every class that writes (owner text, [member texts]) row lists: the check lets a restore skip
// reading such a list into slots (a lookup per member) when its replay made the rows in that order.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/row_table.hpp"
#include "python/classes/common/node_order_slots.hpp"
#include "python/convert/attr_match.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"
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

// A state's row list read into slots of `table` as the general reading resolves it (a text naming no
// node gives kNoSlot), when it is an exact list of exact (exact str, exact list of exact str) tuples
// whose texts all encode. Runs no Python code and raises nothing: any other list gives none, for the
// general reading (with its errors). Owners are read first, each tried against the node at its
// position; members are then known by identity, since a pickle's memo gives one object per node
// text. The identity lookups meet the table in random order: each is loaded some members ahead.
template <class Table>
std::optional<qvx_classes::SlotRowOrders> slot_rows_in_place(const Table& table, PyObject* list) {
  if (!PyList_CheckExact(list)) return std::nullopt;
  const NodeOrderSlots maps = node_order_slots(table);
  const std::vector<std::uint64_t>& order = maps.order;
  // Text object -> slot + 1 (0 for a text naming no node). No object read here can go while the
  // list, which nothing changes meanwhile, holds it.
  qvx::runtime::detail::IntIndexMap known;
  const auto id_of = [](PyObject* o) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(o)); };
  const auto by_name = [&](PyObject* o, std::optional<std::uint64_t> guess) -> std::optional<std::uint64_t> {
    std::string_view text;
    if (!exact_text(o, text)) return std::nullopt;
    std::optional<std::uint64_t> slot;
    if (guess && table.name_in_slot(*guess) == text) slot = guess;
    if (!slot) slot = table.slot_of(text);
    known.insert(id_of(o), slot ? *slot + 1 : 0);
    return slot.value_or(qvx_classes::kNoSlot);
  };
  const Py_ssize_t count = PyList_GET_SIZE(list);
  qvx_classes::SlotRowOrders out;
  out.owners.reserve(static_cast<std::size_t>(count));
  out.starts.reserve(static_cast<std::size_t>(count) + 1);
  std::size_t listed = 0;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 2) return std::nullopt;
    if (!PyList_CheckExact(PyTuple_GET_ITEM(item, 1))) return std::nullopt;
    PyObject* owner = PyTuple_GET_ITEM(item, 0);
    std::optional<std::uint64_t> slot;
    if (const std::optional<std::uint64_t> seen = known.find(id_of(owner)))
      slot = *seen - 1;
    else
      slot = by_name(owner, static_cast<std::size_t>(i) < order.size() ? std::optional(order[i]) : std::nullopt);
    if (!slot) return std::nullopt;
    out.owners.push_back(*slot);
    listed += static_cast<std::size_t>(PyList_GET_SIZE(PyTuple_GET_ITEM(item, 1)));
  }
  out.members.reserve(listed);
  constexpr Py_ssize_t kAhead = 16;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* members = PyTuple_GET_ITEM(PyList_GET_ITEM(list, i), 1);
    PyObject* const* items = &PyList_GET_ITEM(members, 0);
    const Py_ssize_t k = PyList_GET_SIZE(members);
    for (Py_ssize_t j = 0; j < std::min(k, kAhead); ++j) known.prefetch(id_of(items[j]));
    for (Py_ssize_t j = 0; j < k; ++j) {
      if (j + kAhead < k) known.prefetch(id_of(items[j + kAhead]));
      if (const std::optional<std::uint64_t> seen = known.find(id_of(items[j]))) {
        out.members.push_back(*seen - 1);
        continue;
      }
      const std::optional<std::uint64_t> slot = by_name(items[j], std::nullopt);
      if (!slot) return std::nullopt;
      out.members.push_back(*slot);
    }
    out.starts.push_back(out.members.size());
  }
  return out;
}

}  // namespace qvx::python::pickle_frame
