#pragma once
// What the shared batches do apart for `DiGraph`: row display overrides and live row dicts of both
// sides, an edge named by its ordered pair of endpoints, every node with its display object.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "python/classes/common/batch_stage.hpp"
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
};

}  // namespace qvx::python
