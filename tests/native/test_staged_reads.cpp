// What the staged readers stand on, each against the path it replaces on a seeded table: the DiGraph
// store's fresh build against add_node then add_edge one by one; the walk orders against the walk of
// a store filled the way the readers filled theirs; the token table's decimal slots and the pair
// index's filter against plain maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/fail_closed.hpp"
#include "digraph_store_test_util.hpp"
#include "readwrite/gexf.hpp"
#include "readwrite/graphml.hpp"
#include "readwrite/line_formats.hpp"
#include "readwrite/pair_index.hpp"
#include "readwrite/staged_graph.hpp"
#include "readwrite/token_table.hpp"
#include "refusing_allocator.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::Graph;
using Edge = std::tuple<std::uint64_t, std::uint64_t, AttrMap>;

struct RecordSeen {
  std::string operation, rationale;
  qvx::runtime::DecisionAction action;
  double p;
  Pairs evidence;
  bool operator==(const RecordSeen&) const = default;
};

template <class Store>
std::vector<RecordSeen> records_of(const Store& g) {
  std::vector<RecordSeen> out;
  for (const auto& r : g.runtime_policy().decision_log().records())
    out.push_back({std::string(r.operation.view()), std::string(r.rationale.view()), r.action,
                   r.incompatibility_probability, evidence(r)});
  return out;
}

struct DiShape {
  Names nodes;
  std::vector<Names> succ_rows, pred_rows;
  Pairs store;
  bool operator==(const DiShape&) const = default;
};

DiShape shape_of(const DiGraph& g) {
  DiShape s;
  s.nodes = node_names(g);
  for (const auto& n : s.nodes) {
    s.succ_rows.push_back(succ(g, n));
    s.pred_rows.push_back(pred(g, n));
  }
  s.store = store_order(g);
  return s;
}

AttrMap numbered(const char* prefix, std::size_t k) {
  AttrMap a;
  for (std::size_t j = 0; j < k; ++j)
    a.insert(prefix + std::to_string(j), CgseValue::from_int(static_cast<std::int64_t>(j)));
  return a;
}

// Names whose text order and length order differ, self-loops in stretches, attribute counts past
// the static labels, sizes past the bulk index threshold and the log's retention, both modes.
TEST(StagedReads, DiGraphFreshBuildMatchesAddNodeThenAddEdge) {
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
      node_maps.push_back(numbered("k", rng() % 11 == 0 ? 40 : rng() % 3));
    }
    std::vector<Edge> edges;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (std::size_t i = 0; n > 0 && i < m; ++i) {
      const std::uint64_t a = rng() % n;
      const std::uint64_t b = rng() % 4 == 0 ? a : rng() % n;
      // Both orientations of a pair are distinct arcs.
      if (!seen.insert({a, b}).second) continue;
      edges.emplace_back(a, b, numbered("w", rng() % 97 == 0 ? 35 : rng() % 2));
    }
    DiGraph single(mode);
    for (std::uint64_t i = 0; i < n; ++i) single.add_node(names[i], AttrMap(node_maps[i]));
    for (const auto& [a, b, e] : edges) single.add_edge(names[a], names[b], AttrMap(e));
    DiGraph batch(mode);
    batch.add_fresh_nodes_and_edges(Names(names), std::move(node_maps), std::move(edges));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(shape_of(batch), shape_of(single)) << what;
    EXPECT_EQ(walk(batch), walk(single)) << what;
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

TEST(StagedReads, DiGraphFreshBuildRefusesBeforeMakingAnything) {
  DiGraph g(CompatibilityMode::strict);
  std::vector<Edge> edges;
  edges.emplace_back(0, 1, AttrMap());
  AttrMap bad;
  bad.insert("__qvx_incompatible_x", CgseValue::from_int(1));
  edges.emplace_back(1, 0, std::move(bad));
  ASSERT_TRUE(g.would_refuse_edge("b", "a", std::get<2>(edges[1])));
  std::vector<AttrMap> maps(2);
  EXPECT_THROW(g.add_fresh_nodes_and_edges(Names{"a", "b"}, std::move(maps), std::move(edges)), qvx_classes::FailClosed);
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), 0u);
}

// Raw edges with repeats in both orientations and maps that merge: the staged walk against the
// walk of a store filled by the batch the readers used.
TEST(StagedReads, WalkOrdersMatchTheFilledStoresWalk) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {{1, 0}, {1, 3}, {5, 40}, {60, 500}, {300, banded + 3}};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    std::mt19937 rng(seed);
    const bool plain = seed % 3 == 0;  // every map empty: the packed sort
    std::vector<Edge> raw;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 5 == 0 ? a : rng() % n;
      AttrMap e;
      if (!plain && rng() % 2) e.insert(rng() % 2 ? "w" : "c", CgseValue::from_int(static_cast<std::int64_t>(rng() % 9)));
      raw.emplace_back(a, b, std::move(e));
    }
    const std::string what = "seed " + std::to_string(seed);
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back("n" + std::to_string(n - i));
    {
      Graph filled(CompatibilityMode::strict);
      std::vector<Edge> copy;
      for (const auto& [a, b, e] : raw) copy.emplace_back(a, b, AttrMap(e));
      filled.extend_nodes_unrecorded(Names(names));
      filled.extend_index_attr_edges_unrecorded(std::move(copy));
      std::vector<Edge> staged;
      for (const auto& [a, b, e] : raw) staged.emplace_back(a, b, AttrMap(e));
      const std::vector<Edge> walk = qvx::io::undirected_walk_order(std::move(staged), n, true);
      const auto want = filled.dense_edges_with_attrs();
      ASSERT_EQ(walk.size(), want.size()) << what;
      for (std::size_t i = 0; i < walk.size(); ++i) {
        ASSERT_EQ(std::get<0>(walk[i]), want[i].u) << what << " edge " << i;
        ASSERT_EQ(std::get<1>(walk[i]), want[i].v) << what << " edge " << i;
        ASSERT_EQ(std::get<2>(walk[i]), *want[i].attrs) << what << " edge " << i;
      }
    }
    {
      // Directed readers hand over distinct arcs.
      std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
      std::vector<Edge> arcs;
      for (const auto& [a, b, e] : raw)
        if (seen.insert({a, b}).second) arcs.emplace_back(a, b, AttrMap(e));
      DiGraph filled(CompatibilityMode::strict);
      std::vector<Edge> copy;
      for (const auto& [a, b, e] : arcs) copy.emplace_back(a, b, AttrMap(e));
      filled.extend_nodes_unrecorded(Names(names));
      filled.extend_index_attr_edges_unrecorded(std::move(copy));
      const std::vector<Edge> walk = qvx::io::directed_walk_order(std::move(arcs), n);
      const auto want = filled.dense_edges_with_attrs();
      ASSERT_EQ(walk.size(), want.size()) << what;
      for (std::size_t i = 0; i < walk.size(); ++i) {
        ASSERT_EQ(std::get<0>(walk[i]), want[i].u) << what << " arc " << i;
        ASSERT_EQ(std::get<1>(walk[i]), want[i].v) << what << " arc " << i;
        ASSERT_EQ(std::get<2>(walk[i]), *want[i].attrs) << what << " arc " << i;
      }
    }
  }
}

// Maps of every width around the byte a staged count holds (and empty ones), repeats in both
// orientations that merge keys into an edge met before: the walk with its counts carried is the walk
// without them, and each count is its walked map's size (0xFF from 255 on).
TEST(StagedReads, WalkOrderCarriesEachMapsCount) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    const std::uint64_t n = 1 + rng() % 60;
    const std::size_t m = rng() % 400;
    const bool plain = seed % 5 == 0;
    std::vector<Edge> raw;
    std::vector<std::uint8_t> counts;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 6 == 0 ? a : rng() % n;
      const std::size_t width = plain ? 0 : std::vector<std::size_t>{0, 1, 2, 32, 33, 254, 255, 256}[rng() % 8];
      AttrMap e = numbered(rng() % 2 ? "w" : "c", width);
      counts.push_back(qvx::io::staged_map_count(e.size()));
      raw.emplace_back(a, b, std::move(e));
    }
    std::vector<Edge> copy;
    for (const auto& [a, b, e] : raw) copy.emplace_back(a, b, AttrMap(e));
    const std::vector<Edge> want = qvx::io::undirected_walk_order(std::move(copy), n, true);
    const std::vector<Edge> walk = qvx::io::undirected_walk_order(std::move(raw), n, true, counts);
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(walk, want) << what;
    ASSERT_EQ(counts.size(), walk.size()) << what;
    for (std::size_t i = 0; i < walk.size(); ++i)
      ASSERT_EQ(counts[i], qvx::io::staged_map_count(std::get<2>(walk[i]).size())) << what << " edge " << i;
  }
}

// A Graph's fresh build told that its maps hold no incompatible key and given their counts (exact,
// or 0xFF to ask the map) against the same build that reads every map: records, revision, edges.
TEST(StagedReads, GraphFreshBuildWithMapFactsMatchesTheBuildThatReadsTheMaps) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    const CompatibilityMode mode = seed % 2 ? CompatibilityMode::strict : CompatibilityMode::hardened;
    const std::uint64_t n = 1 + rng() % 300;
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back("v" + std::to_string(n - i));
    std::vector<Edge> raw;
    for (std::size_t i = 0, m = rng() % 3000; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 5 == 0 ? a : rng() % n;
      raw.emplace_back(a, b, numbered("w", std::vector<std::size_t>{0, 1, 1, 2, 32, 33, 40, 300}[rng() % 8]));
    }
    std::vector<Edge> edges = qvx::io::undirected_walk_order(std::move(raw), n, true);
    std::vector<std::uint8_t> counts;
    for (const auto& e : edges)
      counts.push_back(rng() % 4 == 0 ? std::uint8_t{0xFF} : qvx::io::staged_map_count(std::get<2>(e).size()));
    std::vector<Edge> copy;
    for (const auto& [a, b, e] : edges) copy.emplace_back(a, b, AttrMap(e));
    Graph read(mode), told(mode);
    read.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::move(copy));
    told.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::move(edges), {true, counts});
    const std::string what = "seed " + std::to_string(seed);
    EXPECT_EQ(records_of(told), records_of(read)) << what;
    EXPECT_EQ(told.runtime_policy().posterior(), read.runtime_policy().posterior()) << what;
    EXPECT_EQ(told.revision(), read.revision()) << what;
    ASSERT_EQ(told.edge_count(), read.edge_count()) << what;
    for (std::size_t p = 0; p < told.edge_count(); ++p) {
      ASSERT_EQ(told.edge_store().at_position(p).first, read.edge_store().at_position(p).first) << what;
      ASSERT_EQ(told.edge_store().at_position(p).second, read.edge_store().at_position(p).second) << what;
    }
  }
}

// A Graph's fresh build against add_node then add_edge one by one: the rows' entries in order,
// each edge's orientation and its map; where the build grows its rows to their final length up front
// (edges at least a quarter of the nodes), each row with the room reserve_more gives an empty row of
// its length. Names short, long (wide keys), of one long stem and decimal; sizes on both sides of
// the batch size where edges are oriented from keys of the names.
TEST(StagedReads, GraphFreshBuildRowsMatchAddNodeThenAddEdge) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  const std::vector<std::pair<std::uint64_t, std::size_t>> sizes = {
      {1, 0}, {1, 3}, {40, 5}, {40, 300}, {2000, 400}, {700, banded + 9}, {3000, 2 * banded}};
  for (std::uint32_t seed = 1; seed <= 28; ++seed) {
    const auto [n, m] = sizes[seed % sizes.size()];
    std::mt19937 rng(seed);
    const int family = static_cast<int>(seed % 4);
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::string id = std::to_string((i * 7919) % (10 * n + 1));
      names.push_back(family == 0 ? "v" + id : family == 1 ? "a_much_longer_name_" + id
                                 : family == 2 ? "node_of_one_long_stem_and_more" + id : id);
      if (std::find(names.begin(), names.end() - 1, names.back()) != names.end() - 1) names.back() += "_" + std::to_string(i);
    }
    std::vector<Edge> edges;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 6 == 0 ? a : rng() % n;
      if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
      edges.emplace_back(a, b, numbered("w", rng() % 3));
    }
    Graph single(CompatibilityMode::strict);
    for (const auto& name : names) single.add_node(name, AttrMap());
    for (const auto& [a, b, e] : edges) single.add_edge(names[a], names[b], AttrMap(e));
    std::vector<std::size_t> deg(n, 0);
    for (const auto& [a, b, e] : edges) deg[a] += 1, deg[b] += a != b;
    const bool grown_up_front = edges.size() >= n / 4;
    Graph batch(CompatibilityMode::strict);
    batch.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::move(edges));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(batch.edge_order(), single.edge_order()) << what;
    EXPECT_EQ(records_of(batch), records_of(single)) << what;
    EXPECT_EQ(batch.revision(), single.revision()) << what;
    for (std::size_t p = 0; p < batch.edge_count(); ++p)
      ASSERT_EQ(batch.edge_store().at_position(p).second, single.edge_store().at_position(p).second) << what;
    for (std::uint64_t r = 0; r < n; ++r) {
      const auto& got = batch.adj_indices()[r];
      const auto& want = single.adj_indices()[r];
      ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), std::vector<std::uint32_t>(want.begin(), want.end()))
          << what << " row " << r;
      if (!grown_up_front) continue;
      qvx_classes::Row room;
      qvx_classes::detail::reserve_more(room, deg[r]);
      ASSERT_EQ(got.capacity(), room.capacity()) << what << " row " << r;
    }
  }
}

// A fresh Graph build whose rows are carved up front, refused at each of its allocations in turn:
// whatever the refusal, each row holds exactly its edges in the store (none half written), with
// names that orient by sort keys (short and wide) and by the names themselves.
TEST(StagedReads, GraphFreshBuildRefusedAnywhereLeavesRowsAgreeingWithTheStore) {
  const std::size_t banded = qvx_classes::detail::kBandedIndexMinBatch;
  for (int family = 0; family < 3; ++family) {
    const std::uint64_t n = 1500;
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::string id = std::to_string((i * 7919) % (10 * n + 1));
      names.push_back(family == 0 ? "v" + id : family == 1 ? "a_much_longer_name_" + id : id);
    }
    std::mt19937 rng(7 + family);
    std::vector<Edge> edges;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    while (edges.size() < banded + 100) {
      // Some nodes of high degree, so that rows go past their inline room.
      const std::uint64_t a = rng() % 4 == 0 ? rng() % 8 : rng() % n, b = rng() % 9 == 0 ? a : rng() % n;
      if (seen.insert({std::min(a, b), std::max(a, b)}).second) edges.emplace_back(a, b, AttrMap());
    }
    const std::string what = "family " + std::to_string(family);
    {
      // Once in full first: what the stores set up once per process is not counted against a budget.
      Graph whole(CompatibilityMode::strict);
      whole.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::vector<Edge>(edges));
      ASSERT_EQ(whole.edge_count(), edges.size()) << what;
    }
    qvx_test::sweep_budgets(what, [&](std::int64_t budget, bool& done) {
      Names names_copy(names);
      std::vector<AttrMap> maps(n);
      std::vector<Edge> copy(edges);
      Graph g(CompatibilityMode::strict);
      const bool short_of_memory = qvx_test::runs_short(
          budget, [&] { g.add_fresh_nodes_and_edges(std::move(names_copy), std::move(maps), std::move(copy)); });
      done = !short_of_memory;
      std::vector<std::uint64_t> deg(g.adj_indices().size(), 0);
      for (std::size_t p = 0; p < g.edge_store().size(); ++p) {
        const auto [a, b] = g.edge_store().key_at_position(p);
        ASSERT_LT(std::max(a, b), deg.size()) << what << " budget " << budget;
        deg[a] += 1, deg[b] += a != b;
      }
      for (std::size_t r = 0; r < deg.size(); ++r)
        ASSERT_EQ(g.adj_indices()[r].size(), deg[r]) << what << " budget " << budget << " row " << r;
      if (done) {
        ASSERT_EQ(g.edge_count(), edges.size()) << what;
      }
    });
  }
}

// Decimal and other tokens mixed (leading zeros, signs, values past the cap, 10 and 11 digits):
// indices by first appearance, as a map gives them, and find agrees with intern.
TEST(StagedReads, TokenTableDecimalSlotsInternByFirstAppearance) {
  const std::vector<std::string> pool = {"0",   "00",  "7",          "07",         "-7", "+7",  "10",  "9999999999",
                                         "4294967296", "12345678901", "a",  "7a",  "1e3", "65", "6_5", ""};
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i)
      texts.push_back(rng() % 3 == 0 ? pool[rng() % pool.size()] : std::to_string(rng() % (seed % 2 ? 50 : 5000)));
    qvx::io::TokenTable table;
    table.enable_decimal_slots(seed % 4 == 0 ? 40 : 4096);
    std::map<std::string, std::uint64_t> want;
    for (const auto& t : texts) {
      const auto found = table.find(t);
      const auto it = want.find(t);
      ASSERT_EQ(found.has_value(), it != want.end()) << t;
      if (found) {
        ASSERT_EQ(*found, it->second) << t;
      }
      const std::uint64_t got = table.intern(t);
      const auto [at, made] = want.emplace(t, want.size());
      ASSERT_EQ(got, at->second) << "seed " << seed << " token " << t << (made ? " (new)" : "");
    }
    ASSERT_EQ(table.tokens().size(), want.size());
    for (const auto& [t, i] : want) ASSERT_EQ(table.tokens()[i], t);
  }
}

// Lookups between inserts, both orientations, a filter far smaller than the pairs (every bit set).
TEST(StagedReads, PairIndexAnswersAsAMap) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    qvx::io::PairIndex index;
    if (seed % 2) index.expect_text_bytes(seed * 1000);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> want;
    const std::uint64_t n = seed % 3 == 0 ? 5 : 3000;
    for (int i = 0; i < 20000; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % n;
      const auto got = index.find(a, b);
      const auto it = want.find({a, b});
      ASSERT_EQ(got.has_value(), it != want.end()) << a << "," << b;
      if (got) {
        ASSERT_EQ(*got, it->second);
      } else if (rng() % 4 != 0) {
        index.insert(a, b, want.size());
        want.emplace(std::pair{a, b}, want.size());
      }
    }
  }
}

template <class Store>
std::vector<std::tuple<std::string, std::string, AttrMap>> named_walk(const Store& g) {
  std::vector<std::tuple<std::string, std::string, AttrMap>> out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v), *e.attrs);
  return out;
}

template <class Store>
std::vector<std::pair<std::string, AttrMap>> named_nodes(const Store& g) {
  std::vector<std::pair<std::string, AttrMap>> out;
  for (auto n : g.nodes()) out.emplace_back(std::string(n), *g.node_attrs(n));
  return out;
}

// A staged report filled into its store holds what the reader's own fill leaves there, policy
// records included, for each reader and both classes.
TEST(StagedReads, FilledStagedReportEqualsTheReadersFill) {
  using qvx::io::ReadWriteEngine;
  const std::string lines = "b a w=1\na b c=2\n7 7\n10 9 w=0.5\n9 10\n# c\nx 10\n";
  const std::string graphml =
      "<graphml><key id=\"w\" for=\"edge\" attr.name=\"w\" attr.type=\"double\"><default>2</default></key>"
      "<graph edgedefault=\"EDGES\"><node id=\"q\"/><edge source=\"b\" target=\"a\"><data key=\"w\">1</data></edge>"
      "<edge source=\"a\" target=\"q\"/><edge source=\"q\" target=\"q\"/><edge source=\"a\" target=\"b\"/></graph>"
      "<key id=\"z\" for=\"node\" attr.name=\"z\" attr.type=\"int\"><default>5</default></key></graphml>";
  const std::string gexf =
      "<gexf><graph defaultedgetype=\"EDGES\"><nodes><node id=\"q\" label=\"Q\"/></nodes><edges>"
      "<edge source=\"b\" target=\"a\" weight=\"1.5\"/><edge source=\"a\" target=\"q\"/>"
      "<edge source=\"q\" target=\"q\"/><edge source=\"a\" target=\"b\"/></edges></graph></gexf>";
  auto with = [](std::string doc, const char* edges) {
    doc.replace(doc.find("EDGES"), 5, edges);
    return doc;
  };
  auto same = [](auto&& staged, auto&& filled, const std::string& what) {
    qvx::io::fill_store_from_staged(staged);
    ASSERT_FALSE(staged.staged.has_value()) << what;
    EXPECT_EQ(named_nodes(staged.store), named_nodes(filled.store)) << what;
    EXPECT_EQ(named_walk(staged.store), named_walk(filled.store)) << what;
    EXPECT_EQ(records_of(staged.store), records_of(filled.store)) << what;
    EXPECT_EQ(staged.warnings, filled.warnings) << what;
    EXPECT_EQ(staged.graph_attrs, filled.graph_attrs) << what;
  };
  for (const CompatibilityMode mode : {CompatibilityMode::strict, CompatibilityMode::hardened}) {
    ReadWriteEngine e1(mode), e2(mode);
    same(qvx::io::read_edgelist_staged(e1, lines), qvx::io::read_edgelist_kernel(e2, lines), "edgelist");
    ReadWriteEngine e3(mode), e4(mode);
    same(qvx::io::read_adjlist_staged(e3, lines), qvx::io::read_adjlist_kernel(e4, lines), "adjlist");
    ReadWriteEngine e5(CompatibilityMode::hardened), e6(CompatibilityMode::hardened);
    same(qvx::io::read_graphml_staged(e5, with(graphml, "undirected")),
         qvx::io::read_graphml_kernel(e6, with(graphml, "undirected")), "graphml");
    ReadWriteEngine e7(CompatibilityMode::hardened), e8(CompatibilityMode::hardened);
    same(qvx::io::read_graphml_digraph_staged(e7, with(graphml, "directed")),
         qvx::io::read_graphml_digraph_kernel(e8, with(graphml, "directed")), "graphml directed");
    ReadWriteEngine e9(CompatibilityMode::hardened), e10(CompatibilityMode::hardened);
    same(qvx::io::read_gexf_staged(e9, with(gexf, "undirected")), qvx::io::read_gexf_kernel(e10, with(gexf, "undirected")),
         "gexf");
    ReadWriteEngine e11(CompatibilityMode::hardened), e12(CompatibilityMode::hardened);
    same(qvx::io::read_gexf_digraph_staged(e11, with(gexf, "directed")),
         qvx::io::read_gexf_digraph_kernel(e12, with(gexf, "directed")), "gexf directed");
  }
}

}  // namespace
