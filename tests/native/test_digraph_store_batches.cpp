#include <gtest/gtest.h>

#include "digraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::Row;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
using IndexTriples = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;

TEST(DiGraphStoreBatches, EdgeBatchCountsEdgesOnly) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}, {"a", "b"}, {"b", "a"}});
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(record_count(g), 1u);
  EXPECT_EQ(op_of(last_record(g)), "extend_edges_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  DiGraph loop(CompatibilityMode::strict);
  loop.extend_edges_unrecorded(Pairs{{"a", "a"}});
  EXPECT_EQ(loop.node_count(), 1u);
  EXPECT_EQ(loop.succ_rows().row(0), (Row{0}));
  EXPECT_EQ(loop.pred_rows().row(0), (Row{0}));
  EXPECT_EQ(evidence(last_record(loop)), (Pairs{{"batch_edge_count", "1"}}));

  // Only known edges: nothing recorded, no step.
  const std::uint64_t rev = g.revision();
  g.extend_edges_unrecorded(Pairs{{"b", "a"}});
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), 1u);
}

TEST(DiGraphStoreBatches, BatchOrderFixesRowsAndStore) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"c", "a"}, {"a", "c"}, {"b", "a"}, {"a", "b"}});
  EXPECT_EQ(store_order(g), (Pairs{{"c", "a"}, {"a", "c"}, {"b", "a"}, {"a", "b"}}));
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(pred(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(node_names(g), (Names{"c", "a", "b"}));
}

TEST(DiGraphStoreBatches, NodeBatches) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"x", "y", "x"});
  EXPECT_EQ(node_names(g), (Names{"x", "y"}));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}}));
  EXPECT_EQ(g.succ_rows().size(), 2u);
  EXPECT_EQ(g.pred_rows().size(), 2u);
  g.extend_nodes_unrecorded(std::vector<std::string>{"y", "x"});
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(record_count(g), 1u);

  std::vector<std::pair<std::string, AttrMap>> items;
  items.emplace_back("z", attrs({{"k", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(items));
  EXPECT_EQ(op_of(last_record(g)), "extend_nodes_unrecorded");
  EXPECT_EQ(*g.node_attrs("z")->get("k"), CgseValue::from_int(1));
  EXPECT_EQ(g.revision(), 3u);
}

// Merged values change what stamped caches answer, so a merge-only batch must step the revision,
// though it still writes no record.
TEST(DiGraphStoreBatches, NodeAttrMergeAloneStepsButDoesNotRecord) {
  DiGraph g(CompatibilityMode::strict);
  g.add_node("a", {});
  const std::size_t records = record_count(g);
  const std::uint64_t rev = g.revision();
  std::vector<std::pair<std::string, AttrMap>> items;
  items.emplace_back("a", attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(items));
  EXPECT_EQ(*g.node_attrs("a")->get("w"), CgseValue::from_int(1));
  EXPECT_EQ(record_count(g), records);
  EXPECT_EQ(g.revision(), rev + 1);

  // An equal value changes nothing.
  std::vector<std::pair<std::string, AttrMap>> same;
  same.emplace_back("a", attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), rev + 1);
}

TEST(DiGraphStoreBatches, AttrEdgeBatchStepsByCountOrOne) {
  DiGraph g(CompatibilityMode::strict);
  std::vector<std::tuple<std::string, std::string, AttrMap>> first;
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  first.emplace_back("b", "c", AttrMap());
  g.extend_attr_edges_unrecorded(std::move(first));
  EXPECT_EQ(g.revision(), 2u);  // created edges only, the merge adds nothing beside them
  EXPECT_EQ(*g.edge_attrs("a", "b")->get("w"), CgseValue::from_int(2));

  std::vector<std::tuple<std::string, std::string, AttrMap>> change;
  change.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.extend_attr_edges_unrecorded(std::move(change));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));

  const std::size_t records = record_count(g);
  std::vector<std::tuple<std::string, std::string, AttrMap>> equal;
  equal.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.extend_attr_edges_unrecorded(std::move(equal));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(record_count(g), records);
}

TEST(DiGraphStoreBatches, IndexBatches) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "c"});
  const std::uint64_t rev = g.revision();
  g.extend_index_edges_unrecorded(IndexPairs{{2, 0}, {0, 2}, {2, 0}});
  EXPECT_EQ(walk(g), (Pairs{{"a", "c"}, {"c", "a"}}));
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  const std::size_t records = record_count(g);
  IndexTriples items;
  items.emplace_back(0, 2, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_index_attr_edges_unrecorded(std::move(items));
  EXPECT_EQ(g.revision(), rev + 3);
  EXPECT_EQ(record_count(g), records);
  IndexTriples more;
  more.emplace_back(1, 0, AttrMap());
  more.emplace_back(0, 1, AttrMap());
  g.extend_index_attr_edges_unrecorded(std::move(more));
  EXPECT_EQ(g.revision(), rev + 5);
  EXPECT_EQ(record_count(g), records);

  struct Case {
    IndexPairs pairs;
    const char* message;
  };
  for (const Case& c : {Case{{{0, 5}}, "validated target index"}, Case{{{3, 0}}, "validated source index"},
                        Case{{{0, 1}, {1, 9}}, "validated target index"}}) {
    const std::uint64_t before = g.revision();
    const std::size_t edges = g.edge_count();
    try {
      g.extend_index_edges_unrecorded(c.pairs);
      FAIL() << c.message;
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(g.revision(), before);
    EXPECT_EQ(g.edge_count(), edges);  // validated before the first insert
  }
}

TEST(DiGraphStoreBatches, FreshFill) {
  DiGraph g(CompatibilityMode::strict);
  IndexTriples edges;
  edges.emplace_back(0, 1, AttrMap());
  edges.emplace_back(1, 9, AttrMap());
  edges.emplace_back(0, 1, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_fresh_index_edges_unrecorded({"a", "b"}, std::move(edges));
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(*g.edge_attrs("a", "b"), attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(op_of(last_record(g)), "extend_fresh_index_edges_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}, {"batch_edge_count", "1"}}));
  EXPECT_EQ(pred(g, "b"), (Names{"a"}));

  DiGraph used(CompatibilityMode::strict);
  used.add_node("q", {});
  IndexTriples e2;
  e2.emplace_back(0, 1, AttrMap());
  used.extend_fresh_index_edges_unrecorded({"a", "b"}, std::move(e2));
  EXPECT_EQ(node_names(used), (Names{"q"}));
  EXPECT_EQ(used.revision(), 1u);
  EXPECT_EQ(record_count(used), 1u);

  DiGraph empty(CompatibilityMode::strict);
  empty.extend_fresh_index_edges_unrecorded({}, {});
  EXPECT_EQ(empty.revision(), 0u);
  EXPECT_EQ(record_count(empty), 0u);
}

TEST(DiGraphStoreBatches, BatchOnStoreWithHolesCompactsFirst) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.remove_node("a");
  const std::uint64_t rev = g.revision();
  g.extend_edges_unrecorded(Pairs{{"b", "c"}});
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_FALSE(g.node_table().has_holes());
  g.remove_node("b");
  g.extend_index_edges_unrecorded(IndexPairs{{0, 0}});  // c is dense 0 and, after compaction, slot 0
  EXPECT_EQ(walk(g), (Pairs{{"c", "c"}}));
}

// A batch leaves the store as the equivalent single mutations would, apart from records and steps.
TEST(DiGraphStoreBatches, BatchMatchesSingleInserts) {
  const Pairs items{{"p", "q"}, {"q", "p"}, {"r", "r"}, {"q", "r"}, {"p", "q"}, {"s", "p"}};
  DiGraph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
  batch.extend_edges_unrecorded(Pairs(items));
  for (const auto& [u, v] : items) single.add_edge(u, v, {});
  EXPECT_EQ(walk(batch), walk(single));
  EXPECT_EQ(store_order(batch), store_order(single));
  for (const char* n : {"p", "q", "r", "s"}) EXPECT_EQ(pred(batch, n), pred(single, n)) << n;
}

}  // namespace
