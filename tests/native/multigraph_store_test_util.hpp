#pragma once
// Shared helpers of the MultiGraph store tests: attribute maps in one line, the
// keys of a row entry, and a full consistency check of a store against the
// invariants between its tables.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "classes/multigraph_store.hpp"

namespace mg_test {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::MultiGraph;

inline AttrMap ints(std::initializer_list<std::pair<const char*, std::int64_t>> kv) {
  AttrMap m;
  for (auto& [k, v] : kv) m.insert(k, CgseValue::from_int(v));
  return m;
}

inline MultiGraph fresh() { return MultiGraph(CompatibilityMode::strict); }

inline std::uint64_t add(MultiGraph& g, std::string_view u, std::string_view v,
                         std::optional<std::uint64_t> key = std::nullopt, AttrMap a = {}) {
  auto r = g.add_edge(u, v, key, std::move(a));
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(r));
  return std::holds_alternative<std::uint64_t>(r) ? std::get<std::uint64_t>(r) : ~std::uint64_t{0};
}

// Keys of u's row entry for v (empty when the row lacks v).
inline std::vector<std::uint64_t> row_keys(const MultiGraph& g, std::string_view u, std::string_view v) {
  auto su = g.nodes().slot_of(u);
  auto sv = g.nodes().slot_of(v);
  if (!su || !sv) return {};
  const qvx_classes::KeySet* ks = g.adjacency()[*su].get(*sv);
  return ks ? ks->keys() : std::vector<std::uint64_t>{};
}

inline std::vector<std::string> names(const std::vector<std::string_view>& v) {
  return std::vector<std::string>(v.begin(), v.end());
}

// Rows and edge store agree pair by pair and key by key; counts agree; freed
// slots are empty.
inline void expect_consistent(const MultiGraph& g) {
  const auto& rows = g.adjacency();
  std::uint64_t keys = 0;
  for (const auto& [pair, cell] : g.edge_store()) {
    const auto [lo, hi] = pair;
    ASSERT_LT(hi, rows.size());
    ASSERT_TRUE(g.nodes().is_live(lo) && g.nodes().is_live(hi));
    const auto ck = cell.keys();
    ASSERT_FALSE(ck.empty());
    keys += ck.size();
    const auto* a = rows[lo].get(hi);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->keys(), ck);
    const auto* b = rows[hi].get(lo);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->keys(), ck);
  }
  std::uint64_t entries = 0;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    if (!g.nodes().is_live(s)) {
      EXPECT_TRUE(rows[s].empty()) << "freed slot " << s;
      EXPECT_TRUE(g.node_attr_maps()[s].empty()) << "freed slot " << s;
    }
    for (const auto& e : rows[s]) {
      ++entries;
      EXPECT_TRUE(g.edge_store().contains({std::min(s, e.first), std::max(s, e.first)}));
    }
  }
  std::uint64_t listed = 0;
  for (const auto& [pair, cell] : g.edge_store()) listed += pair.first == pair.second ? 1 : 2;
  EXPECT_EQ(entries, listed);
  EXPECT_EQ(g.key_total(), keys);
  EXPECT_EQ(g.edge_count(), keys);
  EXPECT_EQ(g.node_attr_maps().size(), rows.size());
  EXPECT_EQ(g.nodes().slot_count(), rows.size());
}

}  // namespace mg_test
