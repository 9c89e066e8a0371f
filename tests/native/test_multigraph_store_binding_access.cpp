// The reads the binding makes of the multigraph store: identity indices of decimal names, pair key
// counts and the gate asked before anything changes.

#include <gtest/gtest.h>

#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;

TEST(MultiGraphBindingAccess, IdentityIndexOnlyWhereTheNameIsTheIndex) {
  MultiGraph g = fresh();
  for (const char* n : {"0", "1", "x", "3"}) g.add_node(n, {});
  const auto& t = g.node_table();
  EXPECT_EQ(t.identity_index_of(0), std::optional<std::uint64_t>(0));
  EXPECT_EQ(t.identity_index_of(1), std::optional<std::uint64_t>(1));
  EXPECT_EQ(t.identity_index_of(2), std::nullopt);  // "x"
  EXPECT_EQ(t.identity_index_of(3), std::optional<std::uint64_t>(3));
  EXPECT_EQ(t.identity_index_of(4), std::nullopt);  // past the end
  ASSERT_TRUE(g.remove_node("1"));
  // "3" now sits at dense index 2: neither 2 nor 3 is its own index.
  EXPECT_EQ(t.identity_index_of(2), std::nullopt);
  EXPECT_EQ(t.identity_index_of(3), std::nullopt);
  EXPECT_EQ(t.live_names(), (std::vector<std::string_view>{"0", "x", "3"}));
  EXPECT_EQ(g.node_count(), 3u);
}

TEST(MultiGraphBindingAccess, PairKeyCountsByNameAndDenseIndex) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "b", "a");
  add(g, "a", "a", 7);
  EXPECT_EQ(g.pair_key_count("a", "b"), 2u);
  EXPECT_EQ(g.pair_key_count("b", "a"), 2u);
  EXPECT_EQ(g.pair_key_count("a", "a"), 1u);
  EXPECT_EQ(g.pair_key_count("a", "zz"), 0u);
  EXPECT_EQ(g.pair_key_count_dense(0, 1), 2u);
  EXPECT_EQ(g.pair_key_count_dense(1, 1), 0u);
  EXPECT_EQ(g.pair_key_count_dense(0, 9), 0u);
  ASSERT_TRUE(g.remove_edge("a", "b", std::nullopt));
  EXPECT_EQ(g.pair_key_count("a", "b"), 1u);
}

TEST(MultiGraphBindingAccess, GateIsAskedWithoutChangingTheStore) {
  MultiGraph g = fresh();
  AttrMap bad = ints({{"__qvx_incompatible_x", 1}});
  EXPECT_TRUE(g.would_refuse_edge("a", "b", bad));
  EXPECT_FALSE(g.would_refuse_edge("a", "b", ints({{"w", 1}})));
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_TRUE(g.runtime_policy().decision_log().records().empty());
  // The store's own add_edge refuses the same edge.
  auto r = g.add_edge("a", "b", std::nullopt, std::move(bad));
  EXPECT_TRUE(std::holds_alternative<qvx_classes::Refusal>(r));
  EXPECT_EQ(g.node_count(), 0u);
}

}  // namespace
