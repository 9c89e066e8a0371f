// The Graph store's whole-batch shortcuts against the item-by-item paths they stand for, on a seeded
// table of stores: the integer node run against the same names given one by one, and the name-pair
// edge batch (names resolved first, edges through the index batch) against add_edge pair by pair.
// Batches large enough for the bulk edge index are part of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/edge_batch_commit.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::SlotPair;

struct Shape {
  Names nodes;
  std::vector<Names> rows;
  Pairs store;
  std::vector<SlotPair> orientation;
  bool operator==(const Shape&) const = default;
};

Shape shape_of(const Graph& g) {
  Shape s;
  s.nodes = node_names(g);
  for (const auto& n : s.nodes) s.rows.push_back(row(g, n));
  s.store = store_order(g);
  s.orientation = g.edge_order();
  return s;
}

// Every name is found at the slot the table shows it in.
void expect_names_found(const Graph& g) {
  const Names names = node_names(g);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(g.node_table().slot_of(names[i]), i) << names[i];
    ASSERT_EQ(g.node_table().index_of(names[i]), i) << names[i];
  }
}

// The start of a store: `ints` decimal nodes by name, then `extra` other names, then `removed` of
// the decimal ones removed again (holes until the next batch compacts them).
Graph start_store(std::uint64_t ints, const Names& extra, const std::vector<std::uint64_t>& removed) {
  Graph g(CompatibilityMode::strict);
  for (std::uint64_t i = 0; i < ints; ++i) g.add_node(std::to_string(i), {});
  for (const auto& n : extra) g.add_node(n, {});
  for (std::uint64_t r : removed) g.remove_node(std::to_string(r));
  return g;
}

struct NodeRunCase {
  std::uint64_t ints;
  Names extra;
  std::vector<std::uint64_t> removed;
  std::uint64_t count;
};

TEST(GraphStoreBulkPaths, IntegerNodeRunAddsWhatTheNamesWouldAdd) {
  const std::vector<NodeRunCase> cases = {
      {0, {}, {}, 0},       {0, {}, {}, 1},         {0, {}, {}, 12},       {0, {}, {}, 1001},
      {5, {}, {}, 3},       {5, {}, {}, 5},         {5, {}, {}, 120},      {0, {"a"}, {}, 30},
      {3, {"x", "07"}, {}, 20}, {10, {}, {9}, 25},  {10, {}, {2, 7}, 40},  {10, {}, {0}, 11},
      {99, {}, {}, 100001},
  };
  for (const auto& c : cases) {
    Graph run = start_store(c.ints, c.extra, c.removed), named = start_store(c.ints, c.extra, c.removed);
    Names texts;
    for (std::uint64_t i = 0; i < c.count; ++i) texts.push_back(std::to_string(i));
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::size_t records = record_count(run);
    run.extend_nodes_unrecorded(c.count);
    named.extend_nodes_unrecorded(std::span<const std::string_view>(views));
    const std::string what = "ints " + std::to_string(c.ints) + " count " + std::to_string(c.count);
    ASSERT_EQ(node_names(run), node_names(named)) << what;
    EXPECT_EQ(run.revision(), named.revision()) << what;
    EXPECT_EQ(run.node_table().identity_prefix(), named.node_table().identity_prefix()) << what;
    EXPECT_EQ(run.node_table().indexed_count(), named.node_table().indexed_count()) << what;
    EXPECT_EQ(run.node_table().has_decimal_names(), named.node_table().has_decimal_names()) << what;
    ASSERT_EQ(record_count(run), record_count(named)) << what;
    if (record_count(run) > records) {
      EXPECT_EQ(last_record(run).operation.view(), "extend_nodes_unrecorded");
      EXPECT_EQ(evidence(last_record(run)), evidence(last_record(named))) << what;
    }
    expect_names_found(run);
    // The rows and maps grew with the names: edges between the new nodes go in and read back.
    if (c.count >= 2) {
      const std::pair<std::uint64_t, std::uint64_t> e{0, run.node_count() - 1};
      run.extend_index_edges_unrecorded(std::span(&e, 1));
      named.extend_index_edges_unrecorded(std::span(&e, 1));
      EXPECT_EQ(shape_of(run), shape_of(named)) << what;
    }
  }
}

// Names of three kinds: decimal texts (inside and beyond the identity prefix), tuple texts and words.
std::string pick_name(std::mt19937& rng, std::uint32_t spread) {
  const std::uint32_t kind = rng() % 8;
  const std::uint32_t v = rng() % spread;
  if (kind < 5) return std::to_string(v);
  if (kind < 7) return "(" + std::to_string(v % 97) + ", " + std::to_string(v / 97) + ")";
  return "w" + std::to_string(v);
}

TEST(GraphStoreBulkPaths, NameEdgeBatchBuildsWhatAddEdgeBuilds) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  // (existing decimal nodes, pairs in the batch, name spread)
  const std::vector<std::tuple<std::uint64_t, std::size_t, std::uint32_t>> sizes = {
      {0, 0, 4},     {0, 1, 4},     {0, 7, 3},          {4, 40, 10},          {0, 300, 60},
      {20, 900, 400}, {0, banded + 5, 3000}, {50, banded * 2, 20000}, {0, banded + 100, 400},
  };
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const auto [ints, m, spread] = sizes[seed % sizes.size()];
    std::mt19937 rng(seed);
    Graph batch = start_store(ints, {}, {}), single = start_store(ints, {}, {});
    // Some edges before the batch, so that repeats meet stored entries.
    for (int i = 0; i < 5 && ints > 1; ++i) {
      const std::string u = std::to_string(rng() % ints), v = std::to_string(rng() % ints);
      batch.add_edge(u, v, {});
      single.add_edge(u, v, {});
    }
    Pairs pairs;
    for (std::size_t i = 0; i < m; ++i) {
      std::string u = pick_name(rng, spread);
      std::string v = rng() % 10 == 0 ? u : pick_name(rng, spread);
      pairs.emplace_back(std::move(u), std::move(v));
    }
    const std::uint64_t revision = batch.revision();
    const std::size_t records = record_count(batch);
    const std::uint64_t edges_before = batch.edge_count(), nodes_before = batch.node_count();
    batch.extend_edges_unrecorded(Pairs(pairs));
    for (const auto& [u, v] : pairs) single.add_edge(u, v, {});
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(shape_of(batch), shape_of(single)) << what;
    EXPECT_EQ(canonical(batch), canonical(single)) << what;
    expect_names_found(batch);
    // One step per new edge, one record for a batch that changed anything.
    const std::uint64_t made = batch.edge_count() - edges_before;
    EXPECT_EQ(batch.revision(), revision + made) << what;
    const bool changed = made > 0 || batch.node_count() > nodes_before;
    ASSERT_EQ(record_count(batch), records + (changed ? 1 : 0)) << what;
    if (changed) {
      EXPECT_EQ(last_record(batch).operation.view(), "extend_edges_unrecorded");
      EXPECT_EQ(evidence(last_record(batch)), (Pairs{{"batch_edge_count", std::to_string(made)}})) << what;
    }
  }
}

}  // namespace

namespace {

// A record as both paths must write it; the clock reading is the one field allowed to differ.
struct RecordSeen {
  std::string operation, rationale;
  qvx::runtime::DecisionAction action;
  double p;
  Pairs evidence;
  bool operator==(const RecordSeen&) const = default;
};

std::vector<RecordSeen> records_of(const Graph& g) {
  std::vector<RecordSeen> out;
  for (const auto& r : g.runtime_policy().decision_log().records())
    out.push_back({std::string(r.operation.view()), std::string(r.rationale.view()), r.action,
                   r.incompatibility_probability, evidence(r)});
  return out;
}

TEST(GraphStoreBulkPaths, EachRecordedIndexBatchMatchesOneCallPerPair) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  // (nodes, pairs, holes made before the batch); the retention ring is passed by the large ones.
  const std::vector<std::tuple<std::uint64_t, std::size_t, bool>> sizes = {
      {1, 0, false}, {1, 3, false}, {6, 20, false}, {30, 200, true}, {400, banded + 9, false},
      {5000, banded * 2, true}, {50, banded + 1, false},
  };
  for (std::uint32_t seed = 1; seed <= 21; ++seed) {
    const auto [n, m, holes] = sizes[seed % sizes.size()];
    std::mt19937 rng(seed);
    Graph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
    for (Graph* g : {&batch, &single}) {
      g->extend_nodes_unrecorded(n + (holes ? 2 : 0));
      g->add_edge("0", std::to_string(n / 2), {});
      if (holes) {
        g->remove_node("0");
        g->remove_node(std::to_string(n / 3 + 1));
      }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n;
      pairs.emplace_back(a, rng() % 7 == 0 ? a : rng() % n);
    }
    batch.extend_index_edges_each_recorded(pairs);
    for (const auto& [a, b] : pairs) single.extend_index_edges_unrecorded(a, b);
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(shape_of(batch), shape_of(single)) << what;
    EXPECT_EQ(batch.revision(), single.revision()) << what;
    EXPECT_EQ(records_of(batch), records_of(single)) << what;
    EXPECT_EQ(batch.runtime_policy().decision_log().retired_records(),
              single.runtime_policy().decision_log().retired_records())
        << what;
  }
}

TEST(GraphStoreBulkPaths, EachRecordedIndexBatchChecksEveryPairFirst) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  const std::uint64_t revision = g.revision();
  const std::size_t records = record_count(g);
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs = {{0, 1}, {1, 3}};
  EXPECT_ANY_THROW(g.extend_index_edges_each_recorded(pairs));
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), revision);
  EXPECT_EQ(record_count(g), records);
}

// The fresh build against add_node for each name and then add_edge for each edge, on a seeded table:
// names whose text order and length order differ, self-loops in stretches, attribute counts past the
// static labels, sizes past the bulk index threshold and the log's retention, both modes.
TEST(GraphStoreBulkPaths, FreshNodesAndEdgesMatchAddNodeThenAddEdge) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {
      {0, 0}, {1, 0}, {1, 2}, {7, 15}, {40, 300}, {600, banded + 5}, {3000, 2 * banded}, {20, 9000}};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    const CompatibilityMode mode = seed % 2 ? CompatibilityMode::strict : CompatibilityMode::hardened;
    std::mt19937 rng(seed);
    Names names;
    std::vector<AttrMap> node_maps;
    for (std::uint64_t i = 0; i < n; ++i) {
      names.push_back((rng() % 3 == 0 ? "v" : "") + std::to_string(rng() % 5 == 0 ? i * 997 : i));
      if (std::find(names.begin(), names.end() - 1, names.back()) != names.end() - 1) names.back() += "_" + std::to_string(i);
      AttrMap a;
      const std::size_t k = rng() % 11 == 0 ? 40 : rng() % 3;
      for (std::size_t j = 0; j < k; ++j) a.insert("k" + std::to_string(j), CgseValue::from_int(static_cast<std::int64_t>(j)));
      node_maps.push_back(std::move(a));
    }
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (std::size_t i = 0; n > 0 && i < m; ++i) {
      const std::uint64_t a = rng() % n;
      const std::uint64_t b = rng() % 4 == 0 ? a : rng() % n;
      if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
      AttrMap e;
      const std::size_t k = rng() % 97 == 0 ? 35 : rng() % 2;
      for (std::size_t j = 0; j < k; ++j) e.insert("w" + std::to_string(j), CgseValue::from_float(0.5 * static_cast<double>(j)));
      edges.emplace_back(a, b, std::move(e));
    }
    Graph single(mode);
    for (std::uint64_t i = 0; i < n; ++i) single.add_node(names[i], AttrMap(node_maps[i]));
    for (const auto& [a, b, e] : edges) single.add_edge(names[a], names[b], AttrMap(e));
    Graph batch(mode);
    batch.add_fresh_nodes_and_edges(Names(names), std::move(node_maps), std::move(edges));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(shape_of(batch), shape_of(single)) << what;
    EXPECT_EQ(batch.revision(), single.revision()) << what;
    EXPECT_EQ(records_of(batch), records_of(single)) << what;
    EXPECT_EQ(batch.runtime_policy().posterior(), single.runtime_policy().posterior()) << what;
    EXPECT_EQ(batch.runtime_policy().decision_log().retired_records(),
              single.runtime_policy().decision_log().retired_records())
        << what;
    for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(*batch.node_attrs(names[i]), *single.node_attrs(names[i])) << what;
    for (std::size_t p = 0; p < batch.edge_count(); ++p)
      ASSERT_EQ(batch.edge_store().at_position(p).second, single.edge_store().at_position(p).second) << what;
  }
}

}  // namespace
