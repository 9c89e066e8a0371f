#pragma once
// Filling a node's row dict from a row of the store, for every class whose rows hold one edge per
// member: {member shown: value of the member's edge}.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "classes/row_table.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

inline constexpr const char* kInvalidRowSlot = "adj_indices entries are valid node slots";

// Fills `d` with `row`, the row of `slot`, in row order. `value(pos)` gives the value of the member
// whose edge sits at store position `pos` (positions are looked up only when `WithPositions`).
// `plain`: no row shows a member other than by its display object. Without holes in the node table
// a slot is its dense index, so members are the node objects by index and each edge's dict is found
// at its row position (`positions`, when the store has them), with no lookup by name; otherwise
// `key_object(owner name, member name)` and `edge_position(slot, member slot)` serve.
template <bool WithPositions, class State, class Key, class Pos, class Value>
void fill_row_dict(State& s, std::uint64_t slot, const qvx_classes::Row& row, const qvx_classes::RowPositions* positions,
                   bool plain, PyObject* d, Key&& key_object, Pos&& edge_position, Value&& value) {
  const auto& table = s.inner.node_table();
  if (plain && !table.has_holes() && (!WithPositions || positions != nullptr)) {
    py::Ref objs = s.node_objects_tuple();
    const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
    std::span<const std::uint32_t> at;
    if constexpr (WithPositions) {
      at = positions->row(slot);
      if (at.size() != row.size()) qvx::internal_failure("row positions match the row");
    }
    // Members are scattered over the node objects: each tuple cell is loaded some members ahead,
    // and the object it names a few members later, so that the dict's hashing finds it in cache.
    PyObject* const* items = &PyTuple_GET_ITEM(objs.get(), 0);
    constexpr std::size_t kCellAhead = 8, kObjectAhead = 4;
    const std::size_t len = row.size();
    for (std::size_t k = 0; k < std::min(len, kCellAhead); ++k)
      if (row[k] < n) qvx::runtime::detail::prefetch_line(items + row[k]);
    for (std::size_t k = 0; k < len; ++k) {
      const std::uint64_t t = row[k];
      if (t >= n) qvx::internal_failure(kInvalidRowSlot);
      if (k + kCellAhead < len && row[k + kCellAhead] < n) qvx::runtime::detail::prefetch_line(items + row[k + kCellAhead]);
      if (k + kObjectAhead < len && row[k + kObjectAhead] < n) qvx::runtime::detail::prefetch_line(items[row[k + kObjectAhead]]);
      py::Ref v = value(WithPositions ? static_cast<std::size_t>(at[k]) : std::size_t{0});
      if (PyDict_SetItem(d, PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(t)), v.get()) < 0)
        py::throw_already_set();
    }
    return;
  }
  auto u = table.name_in_slot(slot);
  if (!u) qvx::internal_failure(kInvalidRowSlot);
  for (std::uint64_t t : row) {
    auto v = table.name_in_slot(t);
    if (!v) qvx::internal_failure(kInvalidRowSlot);
    std::size_t pos = 0;
    if constexpr (WithPositions) {
      auto at = edge_position(slot, t);
      if (!at) qvx::internal_failure("adjacency entries have matching edge storage");
      pos = *at;
    }
    py::Ref k = key_object(*u, *v);
    py::Ref val = value(pos);
    if (PyDict_SetItem(d, k.get(), val.get()) < 0) py::throw_already_set();
  }
}

}  // namespace qvx::python
