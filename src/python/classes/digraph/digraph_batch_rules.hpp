#pragma once
// What the shared batches do apart for `DiGraph`: row display overrides and live row dicts of both
// sides, an edge named by its ordered pair of endpoints, every node with its display object.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/batch_stage.hpp"
#include "runtime/detail/prefetch.hpp"
#include "python/classes/digraph/py_digraph.hpp"

namespace qvx::python {

template <>
struct BatchRules<PyDiGraph> {
  static constexpr bool kLazyIntNodes = false;
  static constexpr bool kCommonAttrBatch = false;
  static constexpr bool kPlainTakesEmptyDicts = false;
  static bool overrides_empty(const PyDiGraph& s) { return s.succ_py_keys.empty() && s.pred_py_keys.empty(); }
  static std::array<SlotMirror*, 4> row_mirrors(PyDiGraph& s) {
    return {&s.succ_row_dicts, &s.pred_row_dicts, &s.succ_row_key_dicts, &s.pred_row_key_dicts};
  }
  static KeyPair touched_pair(std::string ku, std::string kv) { return KeyPair(std::move(ku), std::move(kv)); }
  static std::pair<std::uint64_t, std::uint64_t> pair_id(std::uint64_t a, std::uint64_t b) { return {a, b}; }
  static void extend_rows(PyDiGraph& s, const std::string& u, const std::string& v) { s.extend_cached_rows(u, v); }
  static void prefetch_edge(const PyDiGraph& s, std::uint64_t a, std::uint64_t b) noexcept {
    s.inner.edge_store().prefetch(s.inner.edge_store().hash_of(qvx_classes::SlotPair{a, b}));
    qvx::runtime::detail::prefetch_line(&s.inner.succ_rows().rows()[a]);
    if (const qvx_classes::RowTable* pred = s.inner.pred_rows_if_made()) qvx::runtime::detail::prefetch_line(&pred->rows()[b]);
  }
  // Edges by dense index with the revision steps and summary record of the store's batch by name
  // (a repeated pair folded into its edge); its plain batch by index, which kernels' bulk loads
  // call, writes none.
  static void extend_index_attr_edges_as_named(PyDiGraph& s, std::vector<IndexEdge>&& edges) {
    s.inner.extend_index_attr_edges_recorded(std::move(edges));
  }
  // The store's add_edge between two nodes it holds (slots without holes), as the per-item path calls it.
  static void add_found_edge(PyDiGraph& s, std::string_view ku, std::uint64_t su, std::string_view kv,
                             std::uint64_t sv, qvx::runtime::AttrMap&& attrs) {
    s.inner.add_edge_found(ku, su, kv, sv, std::move(attrs));
  }
};

}  // namespace qvx::python
