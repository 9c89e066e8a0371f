#pragma once
// What the shared batches do apart for `Graph`: one row display override map, cached rows and row
// key dicts by slot, an edge named by its unordered pair of endpoints, lazy integer nodes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/batch_stage.hpp"
#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

template <>
struct BatchRules<PyGraph> {
  static constexpr bool kLazyIntNodes = true;
  static constexpr bool kCommonAttrBatch = true;
  static constexpr bool kPlainTakesEmptyDicts = true;
  static bool overrides_empty(const PyGraph& s) { return s.adj_py_keys.empty(); }
  static std::array<SlotMirror*, 2> row_mirrors(PyGraph& s) { return {&s.row_dicts, &s.row_key_dicts}; }
  static KeyPair touched_pair(std::string ku, std::string kv) {
    return ku <= kv ? KeyPair(std::move(ku), std::move(kv)) : KeyPair(std::move(kv), std::move(ku));
  }
  static std::pair<std::uint64_t, std::uint64_t> pair_id(std::uint64_t a, std::uint64_t b) {
    return {std::min(a, b), std::max(a, b)};
  }
  static void extend_rows(PyGraph& s, const std::string& a, const std::string& b) {
    s.extend_cached_rows(a, b);
    if (a != b) s.extend_cached_rows(b, a);
  }
  static void prefetch_edge(const PyGraph& s, std::uint64_t a, std::uint64_t b) noexcept { s.inner.prefetch_edge(a, b); }
  // Edges by dense index with the revision steps and summary record of the store's batch by name
  // (a repeated pair folded into its edge): its batch by index writes that record itself.
  static void extend_index_attr_edges_as_named(PyGraph& s, std::vector<IndexEdge>&& edges) {
    s.inner.extend_index_attr_edges_unrecorded(std::move(edges));
  }
  // The store's add_edge between two nodes it holds (slots without holes), as the per-item path calls it.
  static void add_found_edge(PyGraph& s, std::string_view ku, std::uint64_t su, std::string_view kv, std::uint64_t sv,
                             qvx::runtime::AttrMap&& attrs) {
    s.inner.add_edge_found(ku, 0, su, kv, 0, sv, std::move(attrs));
  }
};

}  // namespace qvx::python
