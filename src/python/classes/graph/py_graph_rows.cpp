// The graph's cached rows: per node, the live row dict {row display object: live edge dict} and the
// row key dict {row display object: None}. Each is built on its first request, kept by slot, and
// kept current in place by every mutation, so the same objects serve every later request.

#include <optional>
#include <vector>

#include "python/classes/common/row_display.hpp"
#include "python/classes/common/row_fill.hpp"
#include "python/classes/common/row_key_dicts.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Builds and updates the Python dicts that stand for a node's neighbours. A request that misses
// the cache fills a new dict through the shared row filler, which is given the store's row, the
// edge positions when wanted, and ways to look up display objects and positions. Adding an edge
// takes two calls around the store change: probe_cached_rows before it, where an error can still
// stop the insertion, and extend_cached_rows after it, when the edge's dict can be made.
template <bool WithPositions, class Value>
void fill_row(PyGraph& s, std::uint64_t slot, PyObject* d, Value&& value) {
  fill_row_dict<WithPositions>(
      s, slot, s.inner.row_table().row(slot), WithPositions ? s.inner.row_positions() : nullptr, s.adj_py_keys.empty(),
      d, [&](std::string_view u, std::string_view v) { return s.adj_row_key_object(u, v); },
      [&](std::uint64_t a, std::uint64_t b) { return s.inner.edge_position_slots(a, b); }, value);
}

}  // namespace

py::Ref PyGraph::live_row_dict(std::uint64_t slot) {
  if (PyObject* hit = row_dicts.at(slot)) return py::Ref::borrow(hit);
  if (!inner.node_table().is_live(slot)) qvx::internal_failure(kInvalidRowSlot);
  if (!inner.row_table().row(slot).empty()) mark_mirror_dirty();
  py::Ref d = py::checked(PyDict_New());
  fill_row<true>(*this, slot, d.get(), [&](std::size_t pos) { return materialize_edge_at(pos); });
  // Cached only once filled, so an error during the fill leaves no partial row behind.
  row_dicts.put(slot, d.get());
  return d;
}

py::Ref PyGraph::row_key_dict(std::uint64_t slot) {
  return cached_row_key_dict(*this, row_key_dicts, slot, inner.row_table(), adj_py_keys.empty(),
                             [&](std::string_view u, std::string_view v) { return adj_row_key_object(u, v); });
}

void PyGraph::probe_cached_rows(std::string_view u, std::string_view v, PyObject* given) const {
  if (row_key_dicts.empty() && row_dicts.empty()) return;
  auto slot = slot_of(u);
  if (!slot || (row_key_dicts.at(*slot) == nullptr && row_dicts.at(*slot) == nullptr)) return;
  // The display override for this cell is not recorded yet, so the object is worked out from the
  // one given.
  py::Ref shown = row_cell_object_for(*this, adj_py_keys, u, v, given);
  // The qualified name is needed: inside this method the plain name finds the member function
  // instead of the shared helper.
  qvx::python::probe_cached_rows(row_key_dicts, row_dicts, *slot, shown.get());
}

void PyGraph::extend_cached_rows(std::string_view u, std::string_view v) {
  if (row_key_dicts.empty() && row_dicts.empty()) return;
  auto slot = slot_of(u);
  if (!slot) return;
  if (row_key_dicts.at(*slot) != nullptr)
    extend_cached_row(row_key_dicts, *slot, adj_row_key_object(u, v).get(), Py_None);
  if (row_dicts.at(*slot) != nullptr) {
    py::Ref o = adj_row_key_object(u, v);
    py::Ref d = materialize_edge_py_attrs(u, v);
    extend_cached_row(row_dicts, *slot, o.get(), d.get());
  }
}

void PyGraph::forget_cached_row_member(std::string_view owner, std::string_view member) noexcept {
  if (row_dicts.empty() && row_key_dicts.empty()) return;
  try {
    // The owner must still have its slot, so this has to run before the owner leaves the store.
    auto slot = slot_of(owner);
    if (!slot) return;
    py::Ref o = adj_row_key_object(owner, member);
    for (const SlotMirror* m : {&row_dicts, &row_key_dicts})
      if (py::Ref row = m->get(*slot))
        if (PyDict_DelItem(row.get(), o.get()) < 0) PyErr_Clear();
  } catch (...) {
    PyErr_Clear();
  }
}

}  // namespace qvx::python
