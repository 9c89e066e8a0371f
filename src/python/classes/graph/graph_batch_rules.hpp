#pragma once
// What the shared batches do apart for `Graph`: one row display override map, cached rows and row
// key dicts by slot, an edge named by its unordered pair of endpoints, lazy integer nodes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "python/classes/common/batch_stage.hpp"
#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

template <>
struct BatchRules<PyGraph> {
  static constexpr bool kLazyIntNodes = true;
  static constexpr bool kCommonAttrBatch = true;
  static constexpr bool kPlainTakesEmptyDicts = true;
  static bool overrides_empty(const PyGraph& s) { return s.adj_py_keys.empty(); }
  static bool rows_cached(const PyGraph& s) { return !s.row_key_dicts.empty() || !s.row_dicts.empty(); }
  static bool has_cached_row(const PyGraph& s, const std::string& key) {
    auto slot = s.slot_of(key);
    return slot && (s.row_dicts.at(*slot) != nullptr || s.row_key_dicts.at(*slot) != nullptr);
  }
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
  struct RowsAside {
    explicit RowsAside(PyGraph& g) : s(g) {
      rows.swap_contents(s.row_dicts);
      keys.swap_contents(s.row_key_dicts);
    }
    ~RowsAside() {
      s.row_dicts.swap_contents(rows);
      s.row_key_dicts.swap_contents(keys);
    }
    RowsAside(const RowsAside&) = delete;
    RowsAside& operator=(const RowsAside&) = delete;
    PyGraph& s;
    SlotMirror rows, keys;
  };
};

}  // namespace qvx::python
