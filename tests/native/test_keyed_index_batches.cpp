// The keyed stores' indexed batch into a store without edges (new nodes first, then the items by
// dense index) against add_node and add_edge by name item by item: the keys each item gets, the
// edge store's pairs in position order with their cells, both row sides with their key orders, the
// edge count; then every pair is found afterwards (on the store and on a clone made before any
// lookup) and later edits agree. Batches past the size where rows are filled after the edge store,
// and below it; pairs repeated in any order, parallel edges of different weights (the first the
// heaviest), given, chosen and copied keys, keys past 2^63, repeated keys that merge.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;

AttrMap weight(std::int64_t w) {
  AttrMap m;
  m.insert("w", CgseValue::from_int(w));
  return m;
}

using KeyedMaps = std::vector<std::pair<std::uint64_t, AttrMap>>;
using Pairs = std::vector<std::tuple<std::uint64_t, std::uint64_t, KeyedMaps>>;

template <class Store>
Pairs store_pairs(const Store& g) {
  Pairs out;
  for (const auto& [pair, cell] : g.edge_store()) {
    KeyedMaps maps;
    cell.for_each([&](std::uint64_t k, const AttrMap& m) { maps.emplace_back(k, m); });
    out.emplace_back(pair.first, pair.second, std::move(maps));
  }
  return out;
}

template <class Row>
std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> rows_of(const std::vector<Row>& rows) {
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> out;
  for (const Row& r : rows) {
    auto& row = out.emplace_back();
    for (const auto& [t, keys] : r) row.emplace_back(t, keys.keys());
  }
  return out;
}

void expect_same_rows(const MultiGraph& got, const MultiGraph& want) {
  EXPECT_EQ(rows_of(got.adjacency()), rows_of(want.adjacency()));
  EXPECT_EQ(got.key_total(), want.key_total());
}
void expect_same_rows(const MultiDiGraph& got, const MultiDiGraph& want) {
  EXPECT_EQ(rows_of(got.succ_rows()), rows_of(want.succ_rows()));
  EXPECT_EQ(rows_of(got.pred_rows()), rows_of(want.pred_rows()));
}

std::uint64_t add_by_name(MultiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key,
                          AttrMap attrs) {
  return std::get<std::uint64_t>(g.add_edge(u, v, key, std::move(attrs)));
}
std::uint64_t add_by_name(MultiDiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key,
                          AttrMap attrs) {
  return g.add_edge(u, v, key, std::move(attrs));
}

template <class Store>
class KeyedIndexBatch : public ::testing::Test {};
using Stores = ::testing::Types<MultiGraph, MultiDiGraph>;
TYPED_TEST_SUITE(KeyedIndexBatch, Stores);

TYPED_TEST(KeyedIndexBatch, FreshBatchMatchesTheAddsByNameAndFindsEveryPair) {
  using Item = typename TypeParam::IndexKeyedEdgeItem;
  using Rule = typename TypeParam::KeyRule;
  std::mt19937_64 rng(7 + sizeof(TypeParam));
  int deferred = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 30;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
    const std::size_t m = round % 4 == 0 ? rng() % 256 : 256 + rng() % 700;
    std::vector<Item> items(m);
    for (std::size_t j = 0; j < m; ++j) {
      Item& it = items[j];
      it.u = rng() % n;
      it.v = rng() % 8 == 0 ? it.u : rng() % n;
      if (j > 0 && rng() % 3 == 0) {  // an earlier item's pair, either way round
        const Item& back = items[rng() % j];
        it.u = back.u;
        it.v = back.v;
        if (rng() % 2) std::swap(it.u, it.v);
      }
    }
    // Some batches come ordered by the pair's first slot in the store (as walks of a source give them).
    if (round % 3 == 1)
      std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if constexpr (std::is_same_v<TypeParam, MultiGraph>)
          return std::min(a.u, a.v) < std::min(b.u, b.v);
        else
          return a.u < b.u;
      });
    for (std::size_t j = 0; j < m; ++j) {
      Item& it = items[j];
      const unsigned r = rng() % 10;
      if (r < 5) {
        it.rule = Rule::Choose;
        it.key = 0;
      } else if (r < 7 && j > 0) {
        it.rule = Rule::SameAs;
        it.key = rng() % j;
        // The earlier item's key, on its pair: a repeated key that merges (or a new key elsewhere).
      } else {
        it.rule = Rule::Given;
        it.key = rng() % 12 == 0 ? (std::uint64_t{1} << 63) + rng() % 2 : rng() % 4;
      }
      it.attrs = weight(j == 0 ? 99 : static_cast<std::int64_t>(rng() % 10));
    }

    auto want = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (const auto& name : names) want.add_node(name, {});
    std::vector<std::uint64_t> want_keys;
    for (const Item& it : items) {
      std::optional<std::uint64_t> key;
      if (it.rule == Rule::Given) key = it.key;
      if (it.rule == Rule::SameAs) key = want_keys[it.key];
      want_keys.push_back(add_by_name(want, names[it.u], names[it.v], key, it.attrs));
    }

    auto got = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    std::vector<std::uint64_t> got_keys;
    got.extend_keyed_edges_by_index_unrecorded(std::vector<std::string>(names), std::move(items), got_keys);
    deferred += m >= 256 && !got.edge_store().fully_indexed();
    auto early = got.clone();

    EXPECT_EQ(got_keys, want_keys);
    EXPECT_EQ(got.nodes_ordered(), want.nodes_ordered());
    EXPECT_EQ(store_pairs(got), store_pairs(want));
    expect_same_rows(got, want);
    EXPECT_EQ(got.edge_count(), want.edge_count());
    for (auto* g : {&got, &early}) {
      for (const auto& a : names)
        for (const auto& b : names) {
          ASSERT_EQ(g->has_edge(a, b), want.has_edge(a, b)) << a << " " << b;
          EXPECT_EQ(g->edge_keys_or_empty(a, b), want.edge_keys_or_empty(a, b)) << a << " " << b;
          for (std::uint64_t k : want.edge_keys_or_empty(a, b)) {
            const AttrMap* x = g->edge_attrs(a, b, k);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(*x, *want.edge_attrs(a, b, k));
          }
        }
      EXPECT_FALSE(g->has_edge(names.front(), "absent"));
    }
    const std::string u = names[rng() % n], v = names[rng() % n];
    for (auto* g : {&got, &want, &early}) {
      add_by_name(*g, u, v, std::nullopt, weight(-1));
      g->remove_edge(v, u, std::nullopt);
      add_by_name(*g, v, u, 3, {});
    }
    EXPECT_EQ(store_pairs(got), store_pairs(want));
    EXPECT_EQ(store_pairs(early), store_pairs(want));
    expect_same_rows(got, want);
  }
  EXPECT_GT(deferred, 100);
}

}  // namespace
