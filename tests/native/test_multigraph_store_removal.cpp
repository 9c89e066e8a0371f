// Batch node removal of the MultiGraph store keeps its key count without recounting: pairs between
// two doomed nodes, parallel keys and self-loops each leave once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multigraph_store_test_util.hpp"

namespace {

using mg_test::add;
using mg_test::fresh;

TEST(MultiGraphStoreBatchRemoval, KeyCountFollowsEveryRemovedPair) {
  auto g = fresh();
  for (int i = 0; i < 3; ++i) add(g, "a", "b");
  for (int i = 0; i < 2; ++i) add(g, "b", "c");
  for (int i = 0; i < 2; ++i) add(g, "c", "c");
  add(g, "a", "d");
  add(g, "d", "e");
  add(g, "e", "e");
  ASSERT_EQ(g.edge_count(), 10u);
  EXPECT_EQ(g.remove_nodes_from({"c", "b"}), 2u);
  EXPECT_EQ(g.edge_count(), 3u);
  EXPECT_EQ(g.key_total(), 3u);
  mg_test::expect_consistent(g);
  EXPECT_EQ(g.remove_nodes_from({"e", "a", "d"}), 3u);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.number_of_nodes(), 0u);
  mg_test::expect_consistent(g);
}

}  // namespace
