#pragma once
// Row key dicts, for every class whose rows hold one edge per member: per node slot, the dict
// {member shown: None} of the node's row in row order. A row view iterates it where the row's live
// dict (which makes every edge dict of the row) is not needed; the class keeps it current in place
// beside its live row dicts, so an iterator over it fails on a change as one over the live dict
// would.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "classes/row_table.hpp"
#include "python/classes/common/row_fill.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The row key dict of `slot` (a live slot of `rows`), taken from `cache` or built there. `plain`
// and `key_object(owner name, member name)` as for fill_row_dict.
template <class State, class Key>
py::Ref cached_row_key_dict(State& s, SlotMirror& cache, std::uint64_t slot, const qvx_classes::RowTable& rows,
                            bool plain, Key&& key_object) {
  if (PyObject* hit = cache.at(slot)) return py::Ref::borrow(hit);
  const qvx_classes::Row& row = rows.row(slot);
  // Rows are mostly asked for in slot order (a walk over the nodes): the next one starts loading
  // while the caller is busy with this one.
  if (slot + 1 < rows.size() && !rows.row(slot + 1).empty())
    qvx::runtime::detail::prefetch_line(rows.row(slot + 1).data());
  if (!s.inner.node_table().is_live(slot)) qvx::internal_failure(kInvalidRowSlot);
  py::Ref d = py::checked(PyDict_New());
  fill_row_dict<false>(
      s, slot, row, nullptr, plain, d.get(), key_object,
      [](std::uint64_t, std::uint64_t) { return std::optional<std::size_t>(); },
      [](std::size_t) { return py::Ref::borrow(Py_None); });
  cache.put(slot, d.get());
  return d;
}

// Before a new edge changes anything: whether its member shown as `shown` can enter the node's
// cached row dicts. Their membership test hashes and compares as the insertion will, so a member
// whose hash or equality raises is refused here, with that error.
inline void probe_cached_rows(const SlotMirror& keys, const SlotMirror& rows, std::uint64_t slot, PyObject* shown) {
  for (const SlotMirror* m : {&keys, &rows})
    if (py::Ref row = m->get(slot))
      if (PyDict_Contains(row.get(), shown) < 0) py::throw_already_set();
}

// A new member shown as `shown` enters the cached row dict of `slot`, if there is one, with
// `value`. The edge is in the store already: a dict that refuses it (an equality that fails only
// some of the time) is let go rather than kept without the member, and the insertion goes on.
inline void extend_cached_row(SlotMirror& cache, std::uint64_t slot, PyObject* shown, PyObject* value) noexcept {
  py::Ref row = cache.get(slot);
  if (!row || PyDict_SetItem(row.get(), shown, value) == 0) return;
  PyErr_Clear();
  cache.forget(slot);
}

}  // namespace qvx::python
