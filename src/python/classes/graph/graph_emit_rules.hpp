#pragma once
// How the shared row emitters (classes/common/row_emitters.hpp) read a `Graph`: one row table, each
// edge in the rows of both its ends, row cells that may show their own neighbour object.

#include "python/classes/common/row_emitters.hpp"
#include "python/classes/graph/graph_object.hpp"

namespace qvx::python {

template <>
struct RowEmitRules<PyGraph> {
  static const qvx_classes::RowTable& rows(const PyGraph& s) { return s.inner.row_table(); }
  static const qvx_classes::RowPositions* positions(const PyGraph& s) { return s.inner.row_positions(); }
  static std::optional<std::size_t> edge_at(const PyGraph& s, std::uint64_t slot, std::uint64_t member) {
    return s.inner.edge_position_slots(slot, member);
  }
  static bool has_overrides(const PyGraph& s) { return !s.adj_py_keys.empty(); }
  static py::Ref cell(const PyGraph& s, std::string_view u, std::string_view v) { return s.adj_row_key_object(u, v); }
  static constexpr bool kEdgeOncePerPair = true;
  static constexpr bool kDictShowsOverrides = false;
};

}  // namespace qvx::python
