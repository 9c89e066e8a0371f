/*
 * Checks what the store's unrecorded batch calls leave behind: the stored nodes, edges and
 * attributes, how far the revision moves, and the summary record in the decision log. Batches that
 * create something append one record holding a count, while those that only merge append none. The
 * helpers look at the log's current state, so a batch's evidence has to be read before another
 * recorded call follows.
 */
#include <gtest/gtest.h>

#include "multigraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace mg_test;
using Item = MultiGraph::KeyedEdgeItem;

std::size_t record_count(const MultiGraph& g) { return g.runtime_policy().decision_log().records().size(); }

// Reads the newest record, so the log must already hold one. Both texts are copied into strings,
// which lets callers compare them as a plain pair.
std::pair<std::string, std::string> only_evidence(const MultiGraph& g) {
  const auto& r = g.runtime_policy().decision_log().records().back();
  EXPECT_EQ(r.evidence.size(), 1u);
  return {std::string(r.evidence[0].signal.view()), std::string(r.evidence[0].observed_value.view())};
}

TEST(MultiGraphBatch, NodesCountOnlyCreated) {
  MultiGraph g = fresh();
  g.add_node("a", {});
  const auto r0 = g.revision();
  const auto n0 = record_count(g);
  std::vector<std::pair<std::string, AttrMap>> items;
  items.emplace_back("a", ints({{"x", 1}}));
  // Only the first "b" creates a node; the second merges z into it, so the count is 1 and b ends
  // with two attributes.
  items.emplace_back("b", ints({{"y", 2}}));
  items.emplace_back("b", ints({{"z", 3}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(items));
  EXPECT_EQ(g.revision(), r0 + 1);
  ASSERT_EQ(record_count(g), n0 + 1);
  EXPECT_EQ(g.runtime_policy().decision_log().records().back().operation.view(), "extend_nodes_with_attrs_unrecorded");
  EXPECT_EQ(only_evidence(g), std::make_pair(std::string("batch_node_count"), std::string("1")));
  EXPECT_EQ(g.node_attrs("b")->size(), 2u);
  EXPECT_EQ(g.node_attrs("a")->get("x")->as_int(), 1);

  g.extend_nodes_with_attrs_unrecorded(std::vector<std::string_view>{"a", "c", "c"});
  EXPECT_EQ(g.revision(), r0 + 2);
  EXPECT_EQ(only_evidence(g).second, "1");
}

TEST(MultiGraphBatch, MergesIntoExistingItemsStepTheRevisionWithoutRecord) {
  MultiGraph g = fresh();
  g.add_node("a", ints({{"x", 1}}));
  add(g, "a", "b", 0, ints({{"w", 1}}));
  const auto n0 = record_count(g);
  auto r = g.revision();

  std::vector<std::pair<std::string, AttrMap>> same;
  same.emplace_back("a", ints({{"x", 1}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), r);  // nothing changed at all

  std::vector<std::pair<std::string, AttrMap>> changed;
  changed.emplace_back("a", ints({{"x", 2}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(changed));
  EXPECT_EQ(g.revision(),
            r + 1);  // a value changed: stamped caches must not survive
  EXPECT_EQ(g.node_attrs("a")->get("x")->as_int(), 2);

  r = g.revision();
  std::vector<Item> repeat;
  repeat.push_back({"a", "b", 0, ints({{"w", 1}})});
  EXPECT_EQ(g.extend_keyed_edges_with_attrs_unrecorded(std::move(repeat)), 0u);
  EXPECT_EQ(g.revision(), r);
  // The swapped endpoints name the same undirected pair, so key 0 is found and w goes from 1 to 5.
  // Nothing is created, hence the return of 0, yet the revision still moves.
  std::vector<Item> edit;
  edit.push_back({"b", "a", 0, ints({{"w", 5}})});
  EXPECT_EQ(g.extend_keyed_edges_with_attrs_unrecorded(std::move(edit)), 0u);
  EXPECT_EQ(g.revision(), r + 1);
  EXPECT_EQ(g.edge_attrs("a", "b", 0)->get("w")->as_int(), 5);
  // The baseline was taken after the setup calls, so none of the four batches wrote a record.
  EXPECT_EQ(record_count(g), n0);
}

TEST(MultiGraphBatch, KeyedEdges) {
  MultiGraph g = fresh();
  std::vector<Item> items;
  items.push_back({"a", "b", 0, {}});
  // Key 0 is met again and takes w by merging. The reversed pair with key 1 becomes a parallel
  // edge, so four items make three edges.
  items.push_back({"a", "b", 0, ints({{"w", 1}})});
  items.push_back({"b", "a", 1, {}});
  items.push_back({"c", "c", 9, {}});
  EXPECT_EQ(g.extend_keyed_edges_with_attrs_unrecorded(std::move(items)), 3u);
  // Endpoints a, b and c are created too, but only the three new edges are counted here; add_edge
  // steps for new endpoints as well.
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(g.edge_attrs("a", "b", 0)->get("w")->as_int(), 1);
  EXPECT_EQ(g.edge_keys_or_empty("a", "b"), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(g.edge_store().get({0, 1})->is_inline());
  EXPECT_EQ(record_count(g), 1u);
  EXPECT_EQ(only_evidence(g), std::make_pair(std::string("batch_edge_count"), std::string("3")));
  expect_consistent(g);
}

TEST(MultiGraphBatch, FreshIntegerPrefix) {
  {
    MultiGraph g = fresh();
    g.extend_fresh_int_prefix_keyed_edges_unrecorded(0, {});
    EXPECT_EQ(record_count(g), 0u);
    EXPECT_EQ(g.revision(), 0u);
  }
  {
    MultiGraph g = fresh();
    g.extend_fresh_int_prefix_keyed_edges_unrecorded(3, {});
    EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(g.revision(), 3u);
    // The evidence counts edges alone, so it reads 0 although three nodes were made.
    EXPECT_EQ(only_evidence(g), std::make_pair(std::string("batch_edge_count"), std::string("0")));
    EXPECT_TRUE(g.nodes().has_decimal_names());
  }
  MultiGraph g = fresh();
  g.extend_fresh_int_prefix_keyed_edges_unrecorded(3, {{0, 1, 0}, {1, 0, 1}, {2, 2, 0}});
  EXPECT_EQ(g.edge_keys_or_empty("1", "0"), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(g.adjacency()[2].size(), 1u);
  EXPECT_EQ(g.edge_count(), 3u);
  // This build counts both: three nodes plus three edges.
  EXPECT_EQ(g.revision(), 6u);
  EXPECT_EQ(g.node_index_of("2"), 2u);
  expect_consistent(g);
  // The store keeps working as usual afterwards.
  EXPECT_EQ(add(g, "0", "1"), 2u);
  EXPECT_TRUE(g.remove_node("1"));
  expect_consistent(g);
}

TEST(MultiGraphBatch, FreshIntegerPrefixCountsOnlyStoredKeys) {
  MultiGraph g = fresh();
  // The second item names the same pair and key as the first, so two keys are stored; with the two
  // nodes that gives revision 4.
  g.extend_fresh_int_prefix_keyed_edges_unrecorded(2, {{0, 1, 0}, {1, 0, 0}, {0, 1, 4}});
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(g.revision(), 4u);
  EXPECT_EQ(only_evidence(g).second, "2");
  expect_consistent(g);
}

TEST(MultiGraphBatch, FreshIntegerPrefixRejectsOutOfRangeIndex) {
  MultiGraph g = fresh();
  try {
    // With two nodes the valid indices are 0 and 1, so 2 is the first one out of range.
    g.extend_fresh_int_prefix_keyed_edges_unrecorded(2, {{0, 2, 0}});
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
  }
  EXPECT_EQ(g.number_of_nodes(), 0u);  // nothing half-built is left behind
  EXPECT_EQ(g.revision(), 0u);
}

}  // namespace
