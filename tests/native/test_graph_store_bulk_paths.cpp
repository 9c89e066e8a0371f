// The Graph store's whole-batch shortcuts against the item-by-item paths they stand for, on a seeded
// table of stores: the integer node run against the same names given one by one, and the name-pair
// edge batch (names resolved first, edges through the index batch) against add_edge pair by pair.
// Batches large enough for the bulk edge index are part of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

#include <thread>

#include "classes/graph_store_distinct_edges.hpp"

namespace {

// Distinct pairs over n nodes in a seeded order: both orientations, self-loops, a path and a star
// among random pairs, so that rows grow past their inline room.
std::vector<std::pair<std::uint64_t, std::uint64_t>> distinct_pairs(std::mt19937& rng, std::uint64_t n, std::size_t m) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  auto offer = [&](std::uint64_t a, std::uint64_t b) {
    if (out.size() < m && seen.insert({std::min(a, b), std::max(a, b)}).second) out.emplace_back(a, b);
  };
  for (std::uint64_t i = 0; i + 1 < n && i < m / 3; ++i) rng() % 2 ? offer(i, i + 1) : offer(i + 1, i);
  for (std::uint64_t i = 1; i < n && i < 40; ++i) offer(n / 2, i);
  for (std::size_t tries = 0; out.size() < m && tries < 8 * m + 100; ++tries) {
    const std::uint64_t a = rng() % n;
    offer(a, rng() % 9 == 0 ? a : rng() % n);
  }
  std::shuffle(out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2), out.end(), rng);
  return out;
}

// A start store of `n` nodes: decimal names in their own slots, or (`named`) decimal, tuple and
// word names in a shuffled order; `holes` removes two nodes again (the batch compacts them).
Graph distinct_start(std::mt19937& rng, std::uint64_t n, bool named, bool holes) {
  Graph g(CompatibilityMode::strict);
  const std::uint64_t total = n + (holes ? 2 : 0);
  if (!named) {
    g.extend_nodes_unrecorded(total);
  } else {
    Names names;
    for (std::uint64_t i = 0; i < total; ++i)
      names.push_back(i % 3 == 0 ? std::to_string(i * 7) : i % 3 == 1 ? "(" + std::to_string(i) + ", 3)" : "w" + std::to_string(i));
    std::shuffle(names.begin(), names.end(), rng);
    g.extend_nodes_unrecorded(std::move(names));
  }
  if (holes) {
    g.remove_node(std::string(node_names(g)[0]));
    g.remove_node(std::string(node_names(g)[total / 2]));
  }
  return g;
}

// Every stored edge is found at the same position from both ends in both stores, and absent
// pairs are absent from both.
void expect_same_lookups(const Graph& a, const Graph& b, std::mt19937& rng, const std::string& what) {
  ASSERT_EQ(a.edge_count(), b.edge_count()) << what;
  for (std::size_t p = 0; p < b.edge_count(); ++p) {
    const SlotPair k = b.edge_store().key_at_position(p);
    ASSERT_EQ(a.edge_position_slots(k.first, k.second), p) << what;
    ASSERT_EQ(a.edge_position_slots(k.second, k.first), p) << what;
  }
  const std::uint64_t n = a.node_count();
  for (int i = 0; i < 200 && n > 0; ++i) {
    const std::uint64_t s = rng() % n, t = rng() % n;
    ASSERT_EQ(a.edge_position_slots(s, t), b.edge_position_slots(s, t)) << what;
  }
}

TEST(GraphStoreBulkPaths, DistinctEdgesMatchTheIndexBatch) {
  // (nodes, pairs): past the bulk threshold, and past one band of the deferred index pass.
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {
      {1, 0}, {1, 1}, {2, 1}, {9, 20}, {60, 400}, {3000, 20000}, {30000, 70000}, {200, 5000}};
  for (std::uint32_t seed = 1; seed <= 32; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    const bool named = seed % 3 == 0, holes = seed % 4 == 1, each = seed % 2 == 0;
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    Graph distinct = distinct_start(rng, n, named, holes);
    std::mt19937 same_rng(seed);
    Graph batch = distinct_start(same_rng, n, named, holes);
    rng = std::mt19937(seed * 7919);
    const auto pairs = distinct_pairs(rng, n, m);
    distinct.extend_distinct_index_edges(
        pairs.size(),
        [&](auto&& emit) {
          for (const auto& [a, b] : pairs) emit(a, b);
        },
        each);
    if (each)
      batch.extend_index_edges_each_recorded(pairs);
    else
      batch.extend_index_edges_unrecorded(pairs);
    ASSERT_EQ(shape_of(distinct), shape_of(batch)) << what;
    EXPECT_EQ(canonical(distinct), canonical(batch)) << what;
    EXPECT_EQ(distinct.revision(), batch.revision()) << what;
    EXPECT_EQ(records_of(distinct), records_of(batch)) << what;
    EXPECT_EQ(distinct.runtime_policy().decision_log().retired_records(),
              batch.runtime_policy().decision_log().retired_records())
        << what;
    // The index is made by the first lookup, on the store or on a copy taken before it.
    EXPECT_EQ(distinct.edge_store().fully_indexed(), pairs.empty()) << what;
    const Graph copy = distinct.clone();
    expect_same_lookups(distinct, batch, rng, what);
    expect_same_lookups(copy, batch, rng, what);
    // Edits after the deferred pass go through the index as usual.
    for (Graph* g : {&distinct, &batch}) {
      g->add_edge("0", std::string(node_names(*g).back()), {});
      g->remove_edge(std::string(node_names(*g)[n / 2]), std::string(node_names(*g)[1 % n]));
      g->extend_index_edges_unrecorded(pairs);
    }
    ASSERT_EQ(shape_of(distinct), shape_of(batch)) << what;
    EXPECT_EQ(distinct.revision(), batch.revision()) << what;
    expect_same_lookups(distinct, batch, rng, what);
  }
}

// The named form against the name-pair batch on an empty store: random distinct pairs renumbered
// by first appearance, names of every kind (decimal ones inside and outside the identity run).
TEST(GraphStoreBulkPaths, NamedDistinctEdgesMatchTheNamePairBatch) {
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {
      {1, 1}, {2, 1}, {9, 20}, {60, 400}, {3000, 20000}, {30000, 70000}, {200, 5000}};
  for (std::uint32_t seed = 1; seed <= 21; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    auto pairs = distinct_pairs(rng, n, m);
    std::vector<std::uint64_t> number(n, ~std::uint64_t{0});
    std::uint64_t next = 0;
    for (auto& [a, b] : pairs) {
      for (std::uint64_t* x : {&a, &b})
        if (number[*x] == ~std::uint64_t{0}) number[*x] = next++;
      a = number[a];
      b = number[b];
    }
    Names names;
    for (std::uint64_t i = 0; i < next; ++i) {
      const std::uint32_t kind = (i + seed) % 4;
      names.push_back(kind == 0 ? std::to_string(i) : kind == 1 ? "(" + std::to_string(i) + ", " + std::to_string(i % 7) + ")"
                                      : kind == 2 ? std::to_string(i * 13 + 1) : "node" + std::to_string(i));
    }
    Graph named(CompatibilityMode::strict), batch(CompatibilityMode::strict);
    std::vector<std::pair<std::string_view, std::string_view>> views;
    for (const auto& [a, b] : pairs) views.emplace_back(names[a], names[b]);
    batch.extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
    named.extend_new_named_distinct_edges(Names(names), pairs.size(), [&](auto&& emit) {
      for (const auto& [a, b] : pairs) emit(a, b);
    });
    ASSERT_EQ(shape_of(named), shape_of(batch)) << what;
    EXPECT_EQ(named.revision(), batch.revision()) << what;
    EXPECT_EQ(records_of(named), records_of(batch)) << what;
    EXPECT_EQ(named.node_table().identity_prefix(), batch.node_table().identity_prefix()) << what;
    EXPECT_EQ(named.node_table().indexed_count(), batch.node_table().indexed_count()) << what;
    expect_names_found(named);
    expect_same_lookups(named, batch, rng, what);
  }
}

TEST(GraphStoreBulkPaths, DistinctEdgesIndexedOnceUnderConcurrentLookups) {
  std::mt19937 rng(5);
  Graph g = distinct_start(rng, 40000, false, false), ref = distinct_start(rng, 40000, false, false);
  const auto pairs = distinct_pairs(rng, 40000, 90000);
  g.extend_distinct_index_edges(pairs.size(), [&](auto&& emit) { for (const auto& [a, b] : pairs) emit(a, b); }, false);
  ref.extend_index_edges_unrecorded(pairs);
  std::vector<std::thread> readers;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (std::size_t p = static_cast<std::size_t>(t); p < pairs.size(); p += 4) {
        const auto [a, b] = pairs[p];
        if (g.edge_position_slots(b, a) != ref.edge_position_slots(a, b)) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  // A copy is a read too: taken while the readers index the store, it finds every edge.
  std::optional<Graph> copy;
  readers.emplace_back([&] { copy.emplace(g.clone()); });
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_TRUE(g.edge_store().fully_indexed());
  ASSERT_TRUE(copy.has_value());
  for (const auto& [a, b] : pairs) ASSERT_EQ(copy->edge_position_slots(a, b), ref.edge_position_slots(b, a));
}

// The fresh build leaves its edge index to the first lookup: every edge is then found from both
// ends where add_node then add_edge put it, absent pairs stay absent, on the store and on a copy
// taken before the index is made, and edits afterwards agree; names that orient by their sort keys
// (past the bulk threshold) and by their texts, loops, edge maps moved in place.
TEST(GraphStoreBulkPaths, FreshNodesAndEdgesFindEveryEdgeAfterTheDeferredIndex) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {
      {1, 1}, {2, 2}, {9, 20}, {300, 2000}, {3000, banded + 7}, {20000, 3 * banded}};
  for (std::uint32_t seed = 1; seed <= 18; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    Names names;
    for (std::uint64_t i = 0; i < n; ++i)
      names.push_back(seed % 3 == 0 ? std::to_string(i) : i % 3 == 0 ? "w" + std::to_string(i * 31 % (n + 5)) + "_" + std::to_string(i)
                                                                      : std::to_string(i * 7 + 3));
    const auto pairs = distinct_pairs(rng, n, m);
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
    for (const auto& [a, b] : pairs) {
      AttrMap e;
      if (rng() % 5 == 0) e.insert("w", CgseValue::from_int(static_cast<std::int64_t>(a * 3 + b)));
      edges.emplace_back(a, b, std::move(e));
    }
    Graph single(CompatibilityMode::strict);
    for (const auto& name : names) single.add_node(name, {});
    for (const auto& [a, b, e] : edges) single.add_edge(names[a], names[b], AttrMap(e));
    Graph fresh(CompatibilityMode::strict);
    fresh.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::move(edges));
    EXPECT_FALSE(fresh.edge_store().fully_indexed()) << what;
    ASSERT_EQ(shape_of(fresh), shape_of(single)) << what;
    EXPECT_EQ(fresh.revision(), single.revision()) << what;
    const Graph copy = fresh.clone();
    expect_same_lookups(fresh, single, rng, what);
    expect_same_lookups(copy, single, rng, what);
    EXPECT_TRUE(fresh.edge_store().fully_indexed()) << what;
    for (std::size_t p = 0; p < single.edge_count(); ++p) {
      const SlotPair k = single.edge_store().key_at_position(p);
      ASSERT_EQ(*fresh.edge_attrs(names[k.second], names[k.first]), *single.edge_attrs(names[k.first], names[k.second]))
          << what;
    }
    for (Graph* g : {&fresh, &single}) {
      g->add_edge(names[0], names[n - 1], {});
      g->remove_edge(names[std::get<0>(pairs[0])], names[std::get<1>(pairs[0])]);
      g->remove_node(names[n / 2]);
    }
    ASSERT_EQ(shape_of(fresh), shape_of(single)) << what;
    EXPECT_EQ(fresh.revision(), single.revision()) << what;
    expect_same_lookups(fresh, single, rng, what);
  }
  // A repeated pair breaks the caller's promise: the deferred index pass refuses it.
  Graph g(CompatibilityMode::strict);
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> repeat;
  repeat.emplace_back(0, 1, AttrMap());
  repeat.emplace_back(1, 0, AttrMap());
  g.add_fresh_nodes_and_edges(Names{"a", "b"}, std::vector<AttrMap>(2), std::move(repeat));
  EXPECT_ANY_THROW(g.edge_position_slots(0, 1));
}

TEST(GraphStoreBulkPaths, DistinctEdgesRefuseWhatTheBatchRefuses) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  const std::uint64_t revision = g.revision();
  const std::size_t records = record_count(g);
  // An index past the nodes: nothing changes.
  EXPECT_ANY_THROW(g.extend_distinct_index_edges(2, [](auto&& emit) { emit(0, 1); emit(1, 3); }, false));
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), revision);
  EXPECT_EQ(record_count(g), records);
  // A repeated pair breaks the caller's promise: the index pass refuses it.
  g.extend_distinct_index_edges(2, [](auto&& emit) { emit(0, 1); emit(1, 0); }, false);
  EXPECT_ANY_THROW(g.edge_position_slots(0, 1));
  // So does a pair the store held before.
  Graph h(CompatibilityMode::strict);
  h.extend_nodes_unrecorded(std::uint64_t{3});
  h.add_edge("0", "1", {});
  h.extend_distinct_index_edges(2, [](auto&& emit) { emit(1, 2); emit(1, 0); }, false);
  EXPECT_ANY_THROW(h.edge_position_slots(1, 2));
  // Names out of their creation order are refused before anything changes.
  Graph k(CompatibilityMode::strict);
  EXPECT_ANY_THROW(k.extend_new_named_distinct_edges({"a", "b", "c"}, 2, [](auto&& emit) { emit(0, 2); emit(2, 1); }));
  EXPECT_ANY_THROW(k.extend_new_named_distinct_edges({"a", "b", "c"}, 1, [](auto&& emit) { emit(0, 1); }));
  EXPECT_EQ(k.node_count(), 0u);
  EXPECT_EQ(k.revision(), 0u);
}

}  // namespace

namespace {

// Integer names are compared by value for the orientation bits: the byte order of their texts, at
// every digit-count boundary.
TEST(GraphStoreBulkPaths, IdentityNamesSortAsTheirTexts) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{120001});
  std::vector<std::uint64_t> probe;
  for (std::uint64_t p = 1; p <= 100000; p *= 10)
    for (std::uint64_t d : {0, 1, 2, 9, 11})
      for (std::uint64_t v : {p + d, p - 1 - (d < p ? d : 0), 2 * p + d, 12 * p + d}) probe.push_back(std::min<std::uint64_t>(v, 120000));
  probe.push_back(0);
  for (std::uint64_t s : probe)
    for (std::uint64_t t : probe)
      ASSERT_EQ(g.node_table().slot_name_sorts_at_or_before(s, t), std::to_string(s) <= std::to_string(t)) << s << " " << t;
}

}  // namespace
