#include <gtest/gtest.h>

#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;

std::vector<std::string> row(const MultiGraph& g, std::string_view n) { return names(*g.neighbors(n)); }

TEST(MultiGraphRowOrders, SetRowOrdersSkipsUnknownsAndKeepsTheRest) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "a", "c", 4);
  add(g, "a", "c", 5);
  add(g, "a", "d");
  add(g, "a", "e");
  const auto rev = g.revision();
  g.set_row_orders({{"zz", {"a"}}, {"a", {"d", "zz", "b", "d", "x"}}});
  EXPECT_EQ(row(g, "a"), (std::vector<std::string>{"d", "b", "c", "e"}));
  EXPECT_EQ(row_keys(g, "a", "c"), (std::vector<std::uint64_t>{4, 5}));  // key sets move with neighbours
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.adjacency()[0].index_of(*g.nodes().slot_of("e")),
            3u);  // lookup index follows
  expect_consistent(g);
}

TEST(MultiGraphRowOrders, ReorderLikeFollowsOtherRows) {
  MultiGraph src = fresh();
  add(src, "a", "b");
  add(src, "a", "c");
  add(src, "a", "d");
  MultiGraph copy = fresh();
  for (const char* n : {"a", "b", "c", "d"}) copy.add_node(n, {});
  add(copy, "a", "x");
  add(copy, "a", "d");
  add(copy, "a", "c");
  add(copy, "a", "b");
  copy.reorder_rows_like(src);
  // Neighbours the other row lacks rank last; the rest follow its order.
  EXPECT_EQ(row(copy, "a"), (std::vector<std::string>{"b", "c", "d", "x"}));
  expect_consistent(copy);

  // Rows already in the same order: nothing moves and a current cache stays.
  MultiGraph same = src.clone();
  ASSERT_NE(same.int_adj_rows(), nullptr);
  same.reorder_rows_like(src);
  EXPECT_TRUE(same.int_adj_cache_current());
  EXPECT_EQ(row(same, "a"), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(MultiGraphRowOrders, CanonicalizeRowsPutsEarlierNeighboursInNodeOrder) {
  MultiGraph g = fresh();
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  add(g, "b", "c");
  add(g, "b", "a");
  add(g, "a", "c");
  add(g, "a", "b", 7);
  EXPECT_EQ(row(g, "b"), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(row(g, "a"), (std::vector<std::string>{"b", "c"}));
  g.canonicalize_rows();
  EXPECT_EQ(row(g, "b"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(row(g, "a"), (std::vector<std::string>{"b", "c"}));  // all later: kept
  EXPECT_EQ(row(g, "c"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(row_keys(g, "b", "a"), (std::vector<std::uint64_t>{0, 7}));
  expect_consistent(g);
}

TEST(MultiGraphRowOrders, CanonicalRowsMatchAReplayOfTheEdgeWalk) {
  MultiGraph g = fresh();
  const char* edges[][2] = {{"d", "a"}, {"c", "b"}, {"a", "c"}, {"b", "d"}, {"c", "c"}, {"b", "a"}, {"d", "c"}};
  for (const char* n : {"b", "a", "d", "c"}) g.add_node(n, {});
  for (auto& e : edges) add(g, e[0], e[1]);
  MultiGraph replay = fresh();
  for (std::string_view n : g.nodes_ordered()) replay.add_node(n, {});
  for (const auto& e : g.edges_ordered()) add(replay, e.u, e.v, e.key);
  MultiGraph canon = g.clone();
  canon.canonicalize_rows();
  for (std::string_view n : g.nodes_ordered()) EXPECT_EQ(row(canon, n), row(replay, n)) << n;
}

// Row orders keep the revision, so the integer adjacency cache (which follows
// row order) must not survive them: the next read sees the new order.
TEST(MultiGraphRowOrders, SetRowOrdersDropsACurrentIntegerAdjacency) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "a", "c");
  const auto before = g.int_adj_rows();
  const std::uint64_t a = *g.node_index_of("a");
  const std::uint64_t b = *g.node_index_of("b");
  const std::uint64_t c = *g.node_index_of("c");
  ASSERT_EQ((*before)[a], (std::vector<std::uint64_t>{b, c}));
  g.set_row_orders({{"a", {"c", "b"}}});
  EXPECT_EQ((*g.int_adj_rows())[a], (std::vector<std::uint64_t>{c, b}));
  EXPECT_EQ((*before)[a], (std::vector<std::uint64_t>{b, c}));  // a holder keeps its own picture
}

#ifndef NDEBUG
// Canonicalising keeps the revision and is for just-built stores: a current
// cache is a misuse.
TEST(MultiGraphRowOrdersDeathTest, CanonicalisingWithACurrentCacheAsserts) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "a", "c");
  (void)g.int_adj_rows();
  EXPECT_DEATH(g.canonicalize_rows(), "just-built");
}
#endif

}  // namespace
