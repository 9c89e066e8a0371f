// The graph's cached rows: per node, the live row dict {row display object: live edge dict} and the
// row key dict {row display object: None}. Each is built on its first request, kept by slot, and
// kept current in place by every mutation, so the same objects serve every later request.

#include <optional>
#include <span>
#include <vector>

#include "python/classes/graph/py_graph.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

constexpr const char* kInvalidSlot = "adj_indices entries are valid node slots";

// Fills `d` with the row of `slot` in row order. `value(pos)` gives the value of the member whose
// edge sits at store position `pos` (positions are looked up only when `WithPositions`).
template <bool WithPositions, class Value>
void fill_row(PyGraph& s, std::uint64_t slot, PyObject* d, Value&& value) {
  const auto& table = s.inner.node_table();
  const auto& row = s.inner.row_table().row(slot);
  if (s.adj_py_keys.empty() && !table.has_holes()) {
    // Without holes and overrides a slot is its dense index: members are the node objects by index
    // and each edge's dict is found at its row position, with no lookup by name.
    const qvx_classes::RowPositions* positions = WithPositions ? s.inner.row_positions() : nullptr;
    if (!WithPositions || positions != nullptr) {
      py::Ref objs = views::node_objects_tuple(s);
      const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
      std::span<const std::uint32_t> at;
      if constexpr (WithPositions) {
        at = positions->row(slot);
        if (at.size() != row.size()) qvx::internal_failure("row positions match the row");
      }
      for (std::size_t k = 0; k < row.size(); ++k) {
        const std::uint64_t t = row[k];
        if (t >= n) qvx::internal_failure(kInvalidSlot);
        py::Ref v = value(WithPositions ? at[k] : 0);
        if (PyDict_SetItem(d, PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(t)), v.get()) < 0)
          py::throw_already_set();
      }
      return;
    }
  }
  auto u = table.name_in_slot(slot);
  if (!u) qvx::internal_failure(kInvalidSlot);
  for (std::uint64_t t : row) {
    auto v = table.name_in_slot(t);
    if (!v) qvx::internal_failure(kInvalidSlot);
    std::size_t pos = 0;
    if constexpr (WithPositions) {
      auto at = s.inner.edge_position_slots(slot, t);
      if (!at) qvx::internal_failure("adjacency entries have matching edge storage");
      pos = *at;
    }
    py::Ref k = s.adj_row_key_object(*u, *v);
    py::Ref val = value(pos);
    if (PyDict_SetItem(d, k.get(), val.get()) < 0) py::throw_already_set();
  }
}

}  // namespace

py::Ref PyGraph::live_row_dict(std::uint64_t slot) {
  if (PyObject* hit = row_dicts.at(slot)) return py::Ref::borrow(hit);
  if (!inner.node_table().is_live(slot)) qvx::internal_failure(kInvalidSlot);
  if (!inner.row_table().row(slot).empty()) mark_mirror_dirty();
  py::Ref d = py::checked(PyDict_New());
  fill_row<true>(*this, slot, d.get(), [&](std::size_t pos) { return materialize_edge_at(pos); });
  row_dicts.put(slot, d.get());
  return d;
}

py::Ref PyGraph::row_key_dict(std::uint64_t slot) {
  if (PyObject* hit = row_key_dicts.at(slot)) return py::Ref::borrow(hit);
  if (!inner.node_table().is_live(slot)) qvx::internal_failure(kInvalidSlot);
  py::Ref d = py::checked(PyDict_New());
  fill_row<false>(*this, slot, d.get(), [](std::size_t) { return py::Ref::borrow(Py_None); });
  row_key_dicts.put(slot, d.get());
  return d;
}

void PyGraph::extend_cached_rows(std::string_view u, std::string_view v) {
  if (row_key_dicts.empty() && row_dicts.empty()) return;
  auto slot = slot_of(u);
  if (!slot) return;
  if (py::Ref keys = row_key_dicts.get(*slot)) {
    py::Ref o = adj_row_key_object(u, v);
    if (PyDict_SetItem(keys.get(), o.get(), Py_None) < 0) py::throw_already_set();
  }
  if (py::Ref row = row_dicts.get(*slot)) {
    py::Ref o = adj_row_key_object(u, v);
    py::Ref d = materialize_edge_py_attrs(u, v);
    if (PyDict_SetItem(row.get(), o.get(), d.get()) < 0) py::throw_already_set();
  }
}

void PyGraph::forget_cached_row_member(std::string_view owner, std::string_view member) noexcept {
  if (row_dicts.empty() && row_key_dicts.empty()) return;
  try {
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
