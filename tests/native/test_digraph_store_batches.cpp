#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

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

namespace {

// The recorded index batch against the batch by name over the same items, on a seeded table
// (edges there already, repeats that change a map or leave it equal, self-loops, all-repeat
// batches): the same arcs, rows, maps, revision and records; the plain index batch the same store
// with no record.
TEST(DiGraphStoreBatches, RecordedIndexBatchMatchesTheNamedBatch) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const std::uint64_t n = 1 + rng() % 9;
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    auto start = [&] {
      DiGraph g(CompatibilityMode::strict);
      g.extend_nodes_unrecorded(std::vector<std::string>(names));
      return g;
    };
    DiGraph by_index = start(), by_name = start(), unrecorded = start();
    std::mt19937 pre(seed * 7);
    for (std::size_t i = 0, k = pre() % 4; i < k; ++i) {
      const std::uint64_t a = pre() % n, b = pre() % n;
      for (DiGraph* g : {&by_index, &by_name, &unrecorded})
        g->add_edge(names[a], names[b], attrs({{"w", CgseValue::from_int(1)}}));
    }
    IndexTriples items;
    std::vector<std::tuple<std::string, std::string, AttrMap>> named;
    const std::size_t m = rng() % 14;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 5 == 0 ? a : rng() % n;
      AttrMap e;
      if (rng() % 2) e.insert("w", CgseValue::from_int(static_cast<std::int64_t>(rng() % 2)));
      if (rng() % 3 == 0) e.insert("c", CgseValue::from_float(0.5));
      items.emplace_back(a, b, e);
      named.emplace_back(names[a], names[b], e);
    }
    IndexTriples copy = items;
    const std::size_t records = record_count(unrecorded);
    by_index.extend_index_attr_edges_recorded(std::move(items));
    by_name.extend_attr_edges_unrecorded(std::move(named));
    unrecorded.extend_index_attr_edges_unrecorded(std::move(copy));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(walk(by_index), walk(by_name)) << what;
    ASSERT_EQ(store_order(by_index), store_order(by_name)) << what;
    for (const auto& u : names) {
      ASSERT_EQ(succ(by_index, u), succ(by_name, u)) << what;
      ASSERT_EQ(pred(by_index, u), pred(by_name, u)) << what;
    }
    for (std::size_t p = 0; p < by_name.edge_count(); ++p)
      ASSERT_EQ(by_index.edge_store().at_position(p).second, by_name.edge_store().at_position(p).second) << what;
    EXPECT_EQ(by_index.revision(), by_name.revision()) << what;
    ASSERT_EQ(record_count(by_index), record_count(by_name)) << what;
    for (std::size_t r = 0; r < record_count(by_name); ++r) {
      const auto& x = by_index.runtime_policy().decision_log().records()[r];
      const auto& y = by_name.runtime_policy().decision_log().records()[r];
      EXPECT_EQ(op_of(x), op_of(y)) << what;
      EXPECT_EQ(evidence(x), evidence(y)) << what;
    }
    EXPECT_EQ(by_index.runtime_policy().posterior(), by_name.runtime_policy().posterior()) << what;
    EXPECT_EQ(walk(unrecorded), walk(by_name)) << what;
    EXPECT_EQ(unrecorded.revision(), by_name.revision()) << what;
    EXPECT_EQ(record_count(unrecorded), records) << what;
  }
}

}  // namespace
