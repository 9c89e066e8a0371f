#include <gtest/gtest.h>

#include <thread>

#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;
using qvx_classes::IntAdjRows;

// A patched cache must equal rows built from scratch, and be current.
void expect_cache_matches(const MultiGraph& g) {
  ASSERT_TRUE(g.int_adj_cache_current());
  EXPECT_EQ(*g.int_adj_rows(), g.dense_adjacency_rows());
}

TEST(MultiGraphIntAdjCache, PatchedThroughSingleEdgeMutations) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "b", "c");
  auto first = g.int_adj_rows();
  EXPECT_EQ(*first, (IntAdjRows{{1}, {0, 2}, {1}}));

  add(g, "a", "c");  // new pair
  expect_cache_matches(g);
  add(g, "a", "c");  // parallel edge: only the stamp moves
  expect_cache_matches(g);
  add(g, "c", "d");  // creates d
  expect_cache_matches(g);
  add(g, "e", "f");  // creates both
  expect_cache_matches(g);
  add(g, "g", "g");  // self-loop on a new node
  expect_cache_matches(g);
  g.remove_edge("a", "c", std::nullopt);  // the pair keeps a key
  expect_cache_matches(g);
  g.remove_edge("c", "a",
                std::nullopt);  // last key: neighbours leave, order of the rest kept
  expect_cache_matches(g);
  g.remove_edge("g", "g", std::nullopt);
  expect_cache_matches(g);
  // A reader's earlier snapshot is never changed under it.
  EXPECT_EQ(*first, (IntAdjRows{{1}, {0, 2}, {1}}));

  g.remove_node("b");
  EXPECT_FALSE(g.int_adj_cache_current());
  EXPECT_EQ(*g.int_adj_rows(), g.dense_adjacency_rows());
}

TEST(MultiGraphIntAdjCache, PatchAfterTombstonesUsesDenseIndices) {
  MultiGraph g = fresh();
  for (const char* n : {"a", "b", "c", "d", "e"}) g.add_node(n, {});
  add(g, "a", "e");
  g.remove_node("b");
  (void)g.int_adj_rows();
  add(g, "e", "c");
  add(g, "x", "a");
  expect_cache_matches(g);
}

TEST(MultiGraphIntAdjCache, BatchesAndUnpatchedChangesMakeItStale) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  (void)g.int_adj_rows();
  g.insert_keyed_edge_unrecorded("c", "d", 0, {});
  EXPECT_FALSE(g.int_adj_cache_current());
  (void)g.int_adj_rows();
  std::vector<MultiGraph::KeyedEdgeItem> items;
  items.push_back({"a", "c", 0, {}});
  g.extend_keyed_edges_with_attrs_unrecorded(std::move(items));
  EXPECT_FALSE(g.int_adj_cache_current());
  EXPECT_EQ(*g.int_adj_rows(), g.dense_adjacency_rows());
  g.clear_edges();
  EXPECT_FALSE(g.int_adj_cache_current());
}

TEST(MultiGraphIntAdjCache, ConcurrentReadersShareOneAnswer) {
  MultiGraph g = fresh();
  for (int i = 0; i < 200; ++i) g.add_node(std::to_string(i), {});
  g.remove_node("199");
  g.remove_node("150");  // tombstones: readers build the rank tree concurrently
  for (int i = 0; i < 150; ++i) add(g, std::to_string(i), std::to_string((i * 7 + 3) % 150));
  const IntAdjRows expected = g.dense_adjacency_rows();
  const std::size_t edges = g.edges_ordered().size();
  const MultiGraph& shared = g;
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      bool all = true;
      for (int r = 0; r < 50; ++r) {
        all = all && *shared.int_adj_rows() == expected;
        all = all && shared.node_index_of(std::to_string(r)) == static_cast<std::uint64_t>(r);
        all = all && shared.node_index_matches_int(r) && !shared.nodes().has_decimal_names();
        if (r % 10 == 0) all = all && shared.edges_ordered().size() == edges;
      }
      ok[t] = all;
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
}

// Names may be borrowed from the store itself; creating the other endpoint must
// not leave them dangling (the slot vector grows and moves inline names).
TEST(MultiGraphIntAdjCache, EndpointNamesBorrowedFromTheStore) {
  MultiGraph g = fresh();
  g.add_node("a", {});
  (void)g.int_adj_rows();
  for (int i = 0; i < 40; ++i) {
    const std::string_view a = *g.node_at(0);
    if (i % 2 == 0)
      add(g, a, "n" + std::to_string(i));
    else
      add(g, "n" + std::to_string(i), a);
    ASSERT_TRUE(g.int_adj_cache_current()) << i;
  }
  EXPECT_EQ(*g.int_adj_rows(), g.dense_adjacency_rows());
  EXPECT_EQ(g.neighbors("a")->size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const std::string_view a = *g.node_at(0);
    EXPECT_TRUE(g.insert_keyed_edge_unrecorded("m" + std::to_string(i), a, 3, {}).inserted);
  }
  EXPECT_EQ(g.neighbors("a")->size(), 80u);
  expect_consistent(g);
}

}  // namespace
