#pragma once
// How the shared row emitters (classes/common/row_emitters.hpp) read a `DiGraph`: its successor
// rows, each edge once in its source's row, cells that may show their own neighbour object.

#include "python/classes/common/row_emitters.hpp"
#include "python/classes/digraph/digraph_object.hpp"

namespace qvx::python {

template <>
struct RowEmitRules<PyDiGraph> {
  static const qvx_classes::RowTable& rows(const PyDiGraph& s) { return s.inner.succ_rows(); }
  static const qvx_classes::RowPositions* positions(const PyDiGraph& s) { return s.inner.succ_row_positions(); }
  static std::optional<std::size_t> edge_at(const PyDiGraph& s, std::uint64_t slot, std::uint64_t member) {
    return s.inner.edge_position_slots(slot, member);
  }
  static bool has_overrides(const PyDiGraph& s) { return !s.succ_py_keys.empty(); }
  static py::Ref cell(const PyDiGraph& s, std::string_view u, std::string_view v) {
    return s.succ_row_key_object(u, v);
  }
  static constexpr bool kEdgeOncePerPair = false;
  static constexpr bool kDictShowsOverrides = true;
};

}  // namespace qvx::python
