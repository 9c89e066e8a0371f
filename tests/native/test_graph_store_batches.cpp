#include <gtest/gtest.h>

#include <cmath>

#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::SlotPair;
using IndexAttrEdges = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;
using NameAttrEdges = std::vector<std::tuple<std::string, std::string, AttrMap>>;

// Nodes a, b, c with the middle one removed: a batch on it compacts first.
Graph with_hole() {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "c"});
  g.remove_node("b");
  return g;
}

TEST(GraphStoreBatches, EmptyBatchesOnlyCompact) {
  const std::vector<std::pair<const char*, void (*)(Graph&)>> batches = {
      {"names", [](Graph& g) { g.extend_nodes_unrecorded(std::vector<std::string>{}); }},
      {"count", [](Graph& g) { g.extend_nodes_unrecorded(std::uint64_t{0}); }},
      {"attr nodes", [](Graph& g) { g.extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>{}); }},
      {"name edges", [](Graph& g) { g.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{}); }},
      {"attr edges", [](Graph& g) { g.extend_attr_edges_unrecorded(NameAttrEdges{}); }},
      {"index edges", [](Graph& g) { g.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>{}); }},
      {"index attr edges", [](Graph& g) { g.extend_index_attr_edges_unrecorded(IndexAttrEdges{}); }},
  };
  for (const auto& [label, run] : batches) {
    SCOPED_TRACE(label);
    Graph plain(CompatibilityMode::strict);
    run(plain);
    EXPECT_EQ(plain.revision(), 0u);
    EXPECT_EQ(record_count(plain), 0u);
    Graph holed = with_hole();
    const std::uint64_t rev = holed.revision();
    const std::size_t records = record_count(holed);
    run(holed);
    EXPECT_EQ(holed.revision(), rev + 1);
    EXPECT_EQ(record_count(holed), records);
    EXPECT_FALSE(holed.node_table().has_holes());
  }
}

TEST(GraphStoreBatches, NodeBatches) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "a"});
  EXPECT_EQ(node_names(g), (Names{"a", "b"}));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(last_record(g).operation.view(), "extend_nodes_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}}));
  const std::vector<std::string_view> again = {"a", "b"};
  g.extend_nodes_unrecorded(std::span<const std::string_view>(again));
  EXPECT_EQ(record_count(g), 1u);

  Graph c(CompatibilityMode::strict);
  c.add_node("1", {});
  c.extend_nodes_unrecorded(std::uint64_t{3});
  EXPECT_EQ(node_names(c), (Names{"1", "0", "2"}));
  EXPECT_EQ(evidence(last_record(c)), (Pairs{{"batch_node_count", "2"}}));
}

TEST(GraphStoreBatches, AttributedNodeMergeAdvancesTheRevision) {
  Graph g(CompatibilityMode::strict);
  std::vector<std::pair<std::string, AttrMap>> first;
  first.emplace_back("a", attrs({{"x", CgseValue::from_int(1)}}));
  first.emplace_back("b", AttrMap());
  g.extend_nodes_with_attrs_unrecorded(std::move(first));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(last_record(g).operation.view(), "extend_nodes_with_attrs_unrecorded");

  // Equal values: nothing moves.
  std::vector<std::pair<std::string, AttrMap>> same;
  same.emplace_back("a", attrs({{"x", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), 2u);

  // Changed values on existing nodes: one step for the batch, later values win, no record.
  std::vector<std::pair<std::string, AttrMap>> merge;
  merge.emplace_back("a", attrs({{"x", CgseValue::from_int(2)}}));
  merge.emplace_back("b", attrs({{"y", CgseValue::from_int(1)}}));
  merge.emplace_back("a", attrs({{"x", CgseValue::from_int(3)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(merge));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(g.node_attrs("a")->get("x")->as_int(), 3);
  EXPECT_EQ(record_count(g), 1u);
}

TEST(GraphStoreBatches, NameEdgeBatches) {
  Graph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{{"b", "a"}, {"a", "b"}, {"x", "x"}, {"x", "x"}});
  EXPECT_EQ(node_names(g), (Names{"b", "a", "x"}));
  EXPECT_EQ(g.edge_order()[0], (SlotPair{1, 0}));
  EXPECT_EQ(row(g, "b"), Names{"a"});
  EXPECT_EQ(row(g, "x"), Names{"x"});
  EXPECT_EQ(g.revision(), 2u);  // edges only: created nodes are not counted here
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  Graph o(CompatibilityMode::strict);
  o.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{{"9", "10"}, {"ab", "a"}});
  EXPECT_EQ(store_order(o), (Pairs{{"10", "9"}, {"a", "ab"}}));
}

TEST(GraphStoreBatches, AttributedNameEdgesRecordChangesOnce) {
  Graph g(CompatibilityMode::strict);
  NameAttrEdges first;
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_float(1.0)}}));
  first.emplace_back("b", "c", attrs({{"w", CgseValue::from_float(std::nan(""))}}));
  g.extend_attr_edges_unrecorded(std::move(first));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);

  NameAttrEdges equal;
  equal.emplace_back("b", "a", attrs({{"w", CgseValue::from_float(1.0)}}));
  equal.emplace_back("a", "b", AttrMap());
  g.extend_attr_edges_unrecorded(std::move(equal));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records);

  NameAttrEdges changed;
  changed.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  changed.emplace_back("c", "b", attrs({{"w", CgseValue::from_float(std::nan(""))}}));
  g.extend_attr_edges_unrecorded(std::move(changed));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));
  EXPECT_TRUE(g.edge_attrs("a", "b")->get("w")->is_int());
}

TEST(GraphStoreBatches, IndexBatchValidatesEverythingFirst) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  const std::uint64_t rev = g.revision();
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> bad = {{0, 1}, {1, 2}, {2, 3}};
  try {
    g.extend_index_edges_unrecorded(bad);
    FAIL();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "validated right node index");
  }
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), rev);
  IndexAttrEdges bad_attr;
  bad_attr.emplace_back(0, 1, AttrMap());
  bad_attr.emplace_back(7, 1, AttrMap());
  EXPECT_THROW(g.extend_index_attr_edges_unrecorded(std::move(bad_attr)), qvx::Error);
  EXPECT_EQ(g.edge_count(), 0u);

  const std::vector<std::pair<std::uint64_t, std::uint64_t>> good = {{2, 0}, {0, 2}, {1, 1}};
  g.extend_index_edges_unrecorded(good);
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(store_order(g), (Pairs{{"0", "2"}, {"1", "1"}}));
  g.extend_index_edges_unrecorded(0, 1);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "1"}}));
  int left = 2;
  g.extend_index_edges_from_iter([&]() -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    if (left-- == 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{1, 2};
  });
  EXPECT_EQ(g.edge_count(), 4u);
  EXPECT_EQ(g.revision(), rev + 4);
}

TEST(GraphStoreBatches, IndexAttrMergeAdvancesOncePerBatch) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  IndexAttrEdges first;
  first.emplace_back(0, 1, attrs({{"w", CgseValue::from_int(1)}}));
  first.emplace_back(1, 2, AttrMap());
  g.extend_index_attr_edges_unrecorded(std::move(first));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);

  IndexAttrEdges same;
  same.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_index_attr_edges_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records);

  IndexAttrEdges merge;
  merge.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(2)}}));
  merge.emplace_back(2, 1, attrs({{"c", CgseValue::from_int(2)}}));
  g.extend_index_attr_edges_unrecorded(std::move(merge));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.edge_attrs("0", "1")->get("w")->as_int(), 2);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));
}

TEST(GraphStoreBatches, FreshFillCountsItsNodes) {
  Graph busy(CompatibilityMode::strict);
  busy.add_node("n", {});
  const std::uint64_t rev = busy.revision();
  IndexAttrEdges none;
  none.emplace_back(0, 0, AttrMap());
  busy.extend_fresh_index_edges_unrecorded({"0", "1"}, std::move(none));
  EXPECT_EQ(node_names(busy), Names{"n"});
  EXPECT_EQ(busy.revision(), rev);

  Graph g(CompatibilityMode::strict);
  IndexAttrEdges edges;
  edges.emplace_back(0, 1, AttrMap());
  edges.emplace_back(1, 5, AttrMap());
  edges.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_fresh_index_edges_unrecorded({"0", "1", "2"}, std::move(edges));
  EXPECT_EQ(node_names(g), (Names{"0", "1", "2"}));
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(g.revision(), 3u + 1u + 1u);  // nodes, the edge, the merged value
  EXPECT_EQ(record_count(g), 1u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "1"}}));

  // Every node removed, front first: only holes are left, and the store fills as a new one would.
  Graph emptied(CompatibilityMode::strict);
  for (const char* n : {"p", "q", "r"}) emptied.add_node(n, {});
  for (const char* n : {"p", "q", "r"}) ASSERT_TRUE(emptied.remove_node(n));
  IndexAttrEdges again;
  again.emplace_back(0, 1, AttrMap());
  emptied.extend_fresh_index_edges_unrecorded({"0", "1"}, std::move(again));
  EXPECT_EQ(node_names(emptied), (Names{"0", "1"}));
  EXPECT_EQ(emptied.edge_count(), 1u);

  Graph only_nodes(CompatibilityMode::strict);
  only_nodes.extend_fresh_index_edges_unrecorded({"a"}, {});
  EXPECT_EQ(only_nodes.revision(), 1u);
  EXPECT_EQ(evidence(last_record(only_nodes)), (Pairs{{"batch_edge_count", "0"}}));
}

TEST(GraphStoreBatches, RecordEdgeBatch) {
  Graph g(CompatibilityMode::strict);
  g.record_edge_batch(0, false);
  EXPECT_EQ(record_count(g), 0u);
  g.record_edge_batch(0, true);
  EXPECT_EQ(g.revision(), 0u);
  EXPECT_EQ(record_count(g), 1u);
  g.record_edge_batch(40, false);
  EXPECT_EQ(g.revision(), 40u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "40"}}));
}

}  // namespace
