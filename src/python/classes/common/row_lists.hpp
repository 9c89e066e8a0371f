#pragma once
// Rows of the store as Python lists of the objects they show: one node's row (Graph's neighbors,
// DiGraph's predecessors, the keyed classes' neighbour lists by keyed_rows.hpp) and every node's
// row (adjacency), for every class whose rows hold each member once. `key_object(owner name,
// member name)` gives the object a row shows for a member; `plain` says that no row shows a member
// other than by its display object, so that without holes in the node table (a slot is then its
// dense index) the members are the node objects by index.

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "classes/row_table.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/text.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace row_list_detail {

inline constexpr const char* kBadRowEntry = "row entries are valid node slots";

}  // namespace row_list_detail

// The node slot a row entry names: a simple row holds the slots, a keyed row (slot, keys) pairs.
inline std::uint64_t member_slot(std::uint64_t entry) noexcept { return entry; }
template <class Keys>
std::uint64_t member_slot(const std::pair<std::uint64_t, Keys>& entry) noexcept {
  return entry.first;
}

// The members of `row`, the row of the live slot `slot`, as a new list in row order: each the
// object `by_slot` (the node objects by slot) holds at its slot when given, else
// `key_object(owner name, member name)`.
template <class S, class Row, class Key>
py::Ref member_object_list(S& s, std::uint64_t slot, const Row& row, PyObject* by_slot, Key&& key_object) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(row.size())));
  Py_ssize_t j = 0;
  if (by_slot != nullptr) {
    const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(by_slot));
    for (const auto& entry : row) {
      const std::uint64_t m = member_slot(entry);
      if (m >= n) qvx::internal_failure(row_list_detail::kBadRowEntry);
      PyList_SET_ITEM(out.get(), j++, Py_NewRef(PyTuple_GET_ITEM(by_slot, static_cast<Py_ssize_t>(m))));
    }
    return out;
  }
  const auto& table = s.inner.node_table();
  auto owner = table.name_in_slot(slot);
  if (!owner) qvx::internal_failure(row_list_detail::kBadRowEntry);
  for (const auto& entry : row) {
    auto member = table.name_in_slot(member_slot(entry));
    if (!member) qvx::internal_failure(row_list_detail::kBadRowEntry);
    PyList_SET_ITEM(out.get(), j++, key_object(*owner, *member).release());
  }
  return out;
}

// The row of the live slot `slot` as a new list, in row order. Without holes in the node table a
// slot is its node's dense index, so the node-objects tuple serves as the objects by slot.
template <class S, class Key>
py::Ref row_object_list(S& s, const qvx_classes::RowTable& rows, std::uint64_t slot, bool plain, Key&& key_object) {
  py::Ref objs;
  if (plain && !s.inner.node_table().has_holes()) objs = s.node_objects_tuple();
  return member_object_list(s, slot, rows.row(slot), objs.get(), key_object);
}

// The slot of node `n`; NodeNotFound "The node {repr} is not in the graph." when `n` is no node.
// Only the key decides, so an unhashable `n` (whose key names no node) is not found alike. Errors
// of forming n's key are raised.
[[noreturn]] inline void raise_node_not_found(PyObject* n) {
  qvx::throw_error(qvx::ErrorKind::NodeNotFound, "The node " + repr_text(n) + " is not in the graph.");
}
template <class S>
std::uint64_t node_slot_or_not_found(S& s, PyObject* n) {
  NodeKeyBuffer buf;
  auto slot = s.slot_of(node_key_to_string_inline(n, buf));
  if (!slot) raise_node_not_found(n);
  return *slot;
}

// The row of node `n` as a new list (NodeNotFound as node_slot_or_not_found).
template <class S, class Key>
py::Ref node_row_list(S& s, const qvx_classes::RowTable& rows, PyObject* n, bool plain, Key&& key_object) {
  return row_object_list(s, rows, node_slot_or_not_found(s, n), plain, key_object);
}

// [(node object, [member objects of its row])] for every node in node order.
template <class S, class Key>
py::Ref adjacency_list(S& s, const qvx_classes::RowTable& rows, bool plain, Key&& key_object) {
  const auto& table = s.inner.node_table();
  py::Ref objs = s.node_objects_tuple();
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  if (static_cast<std::uint64_t>(n) != table.live_count()) qvx::internal_failure("one node object per live node");
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(n));
  Py_ssize_t i = 0;
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    py::Ref members = row_object_list(s, rows, slot, plain, key_object);
    PyObject* pair = PyTuple_Pack(2, PyTuple_GET_ITEM(objs.get(), i), members.get());
    if (pair == nullptr) py::throw_already_set();
    PyList_SET_ITEM(out.get(), i++, pair);
  }
  return out;
}

}  // namespace qvx::python
