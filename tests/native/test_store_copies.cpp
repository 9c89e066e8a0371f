// The stores' full copies against copies built edge by edge: nodes added in node order, then each
// edge once, walking the nodes in order and each row in its order (what copying a graph item by item
// does). Graph: rows of the copy, its revision (one step when a row moved) and both row builds
// behind it; DiGraph and MultiDiGraph: predecessor rows (with each pair's keys in order) and the
// revision, the MultiDiGraph's copy also against clone() then canonicalize_pred_rows(). On seeded
// tables of stores: random insertion orders, self-loops, reciprocal arcs, parallel arcs, removed
// edges and nodes (slot holes), degrees from 0 to past the short sorts, and stores past the size
// where the undirected build switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <type_traits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/canonical_rows.hpp"
#include "classes/detail/row_chunks.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/wide_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::Row;

Graph built_edge_by_edge(const Graph& g) {
  Graph out(CompatibilityMode::strict);
  const Names nodes = node_names(g);
  for (const auto& n : nodes) out.add_node(n, {});
  std::set<std::string> walked;
  for (const auto& u : nodes) {
    for (const auto& v : row(g, u))
      if (walked.count(v) == 0) out.add_edge(u, v, {});
    walked.insert(u);
  }
  return out;
}

// A store of n nodes whose rows list their members in a random order; hubs give some rows many
// more lower entries than the sort's short runs hold.
Graph scrambled_store(std::mt19937_64& rng, std::uint64_t n, std::uint64_t m, bool holes) {
  Graph g(CompatibilityMode::strict);
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  for (const auto& x : names) g.add_node(x, {});
  const std::uint64_t hubs = 1 + n / 40;
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % 4 == 0 ? rng() % hubs : rng() % n;
    const std::uint64_t v = rng() % 20 == 0 ? u : rng() % n;
    g.add_edge(names[u], names[v], {});
  }
  for (std::uint64_t k = 0; k < m / 10; ++k) g.remove_edge(names[rng() % n], names[rng() % n]);
  if (holes)
    for (std::uint64_t k = 0; k < n / 8; ++k) g.remove_node(names[rng() % n]);
  for (std::uint64_t k = 0; k < m / 10; ++k) g.add_edge(names[rng() % n], names[rng() % n], {});
  return g;
}

void expect_copy_matches(const Graph& g, const std::string& what) {
  const Graph want = built_edge_by_edge(g);
  const Graph copy = g.clone_canonical();
  ASSERT_EQ(node_names(copy), node_names(want)) << what;
  bool moved = false;
  for (const auto& n : node_names(want)) {
    ASSERT_EQ(row(copy, n), row(want, n)) << what << " row of " << n;
    moved = moved || row(g, n) != row(want, n);
  }
  EXPECT_EQ(store_order(copy), store_order(g)) << what;
  // The copy stands for clone() then canonicalize_rows(): one revision step when a row moved (and
  // whatever the compaction of holes adds).
  Graph stepped = g.clone();
  stepped.canonicalize_rows();
  EXPECT_EQ(copy.revision(), stepped.revision()) << what;
  if (!g.node_table().has_holes()) {
    EXPECT_EQ(copy.revision(), g.revision() + (moved ? 1 : 0)) << what;
    // Both row builds give the same rows, and say alike whether one moved.
    bool by_rows_changed = false, by_scatter_changed = false;
    const auto& rows = g.row_table().rows();
    const std::vector<Row> a = qvx_classes::detail::canonical_rows_by_rows(rows, by_rows_changed);
    const std::vector<Row> b = qvx_classes::detail::canonical_rows_by_scatter(rows, by_scatter_changed);
    EXPECT_TRUE(a == b) << what;
    EXPECT_TRUE(a == copy.row_table().rows()) << what;
    // Rows carved alike: the scatter takes no more room than the row-by-row build.
    for (std::size_t j = 0; j < a.size() && j < b.size(); ++j) EXPECT_EQ(a[j].capacity(), b[j].capacity()) << what << " row " << j;
    EXPECT_EQ(by_rows_changed, moved) << what;
    EXPECT_EQ(by_scatter_changed, moved) << what;
    if (qvx_classes::detail::wide_rows_available()) {
      bool wide_changed = !moved;
      const std::vector<Row> w = qvx_classes::detail::canonical_rows_by_rows_wide(rows, wide_changed);
      EXPECT_TRUE(a == w) << what;
      for (std::size_t j = 0; j < a.size() && j < w.size(); ++j) EXPECT_EQ(a[j].capacity(), w[j].capacity()) << what << " row " << j;
      EXPECT_EQ(wide_changed, moved) << what;
    }
  }
}

TEST(StoreCopies, CanonicalCopyMatchesTheCopyBuiltEdgeByEdge) {
  for (std::uint64_t seed = 0; seed < 240; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t n = 1 + rng() % 70;
    const std::uint64_t m = rng() % (n * 6 + 1);
    const Graph g = scrambled_store(rng, n, m, seed % 3 == 0);
    expect_copy_matches(g, "seed " + std::to_string(seed));
  }
}

TEST(StoreCopies, CanonicalCopyWithLongLowerRunsMatches) {
  // Rows whose entries below their own slot run past each sorting network (8, 16, 32) and past the
  // short sorts: dense graphs and hubs, rows scrambled and in order.
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    std::mt19937_64 rng(1000 + seed);
    const std::uint64_t n = 20 + rng() % 100;
    const Graph g = scrambled_store(rng, n, n * (4 + rng() % 30), seed % 4 == 0);
    expect_copy_matches(g, "dense seed " + std::to_string(seed));
    if (seed % 5 == 0) expect_copy_matches(built_edge_by_edge(g), "in order, seed " + std::to_string(seed));
  }
}

TEST(StoreCopies, WideSortMatchesTheLibrarySort) {
  if (!qvx_classes::detail::wide_rows_available()) GTEST_SKIP() << "no vector steps on this processor";
  using qvx_classes::RowEntry;
  std::vector<RowEntry> run, want, scratch;
  const auto check = [&](const std::string& what) {
    want = run;
    std::sort(want.begin(), want.end());
    scratch.assign(run.size() + 32, 0);
    qvx_classes::detail::sort_row_run_wide(run.data(), run.size(), scratch.data());
    ASSERT_EQ(run, want) << what;
  };
  // Every 0-1 run up to 16 entries (a network sorts every run if it sorts these), then random runs
  // of every length through the 32-lane network and past it, with repeats and the widest values.
  for (std::size_t n = 0; n <= 16; ++n)
    for (std::uint32_t bits = 0; bits < (std::uint32_t{1} << n); ++bits) {
      run.clear();
      for (std::size_t i = 0; i < n; ++i) run.push_back((bits >> i) & 1);
      check("0-1 run " + std::to_string(bits) + " of " + std::to_string(n));
    }
  std::mt19937_64 rng(3);
  const RowEntry wide[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu};
  for (std::size_t n = 0; n <= 48; ++n)
    for (int k = 0; k < 400; ++k) {
      run.clear();
      const std::uint64_t spread = k % 3 == 0 ? 4 : k % 3 == 1 ? 1000 : 0;
      for (std::size_t i = 0; i < n; ++i)
        run.push_back(spread == 0 ? wide[rng() % 5] : static_cast<RowEntry>(rng() % spread));
      check("random run of " + std::to_string(n));
    }
}

TEST(StoreCopies, CanonicalCopyOfRowsInOrderAlreadyKeepsTheRevision) {
  // Edges added walking the nodes in order leave every row in canonical order already.
  std::mt19937_64 rng(5);
  const Graph src = scrambled_store(rng, 50, 300, false);
  const Graph g = built_edge_by_edge(src);
  const Graph copy = g.clone_canonical();
  EXPECT_EQ(copy.revision(), g.revision());
  expect_copy_matches(g, "in order");
}

TEST(StoreCopies, CanonicalCopyPastTheScatterSizeMatches) {
  // More row entries than the scatter build takes: the copy goes through the row-by-row build.
  std::mt19937_64 rng(11);
  const Graph g = scrambled_store(rng, 40000, 600000, false);
  ASSERT_GT(2 * g.edge_count(), std::size_t{1} << 20);
  expect_copy_matches(g, "large");
}

TEST(StoreCopies, ScatterGivesRowsThatAreNotSymmetricToTheRowByRowBuild) {
  // Each table but the last breaks the symmetry another way, one the scatter sees as a row of
  // another length than its result row: a row that would get more lower entries than it holds, one
  // left short, repeated entries on either side. The last is symmetric, with self-loops.
  const std::vector<std::vector<std::vector<qvx_classes::RowEntry>>> tables = {
      {{1}, {}},
      {{}, {0}},
      {{}, {}, {1, 0}},
      {{1}, {0, 0}},
      {{1, 1}, {0}},
      {{0, 2}, {2}, {0, 1, 2}},
  };
  for (std::size_t k = 0; k < tables.size(); ++k) {
    std::vector<Row> rows(tables[k].size());
    for (std::size_t j = 0; j < rows.size(); ++j)
      for (auto t : tables[k][j]) rows[j].push_back(t);
    bool by_rows_changed = false, by_scatter_changed = false;
    const std::vector<Row> a = qvx_classes::detail::canonical_rows_by_rows(rows, by_rows_changed);
    const std::vector<Row> b = qvx_classes::detail::canonical_rows_by_scatter(rows, by_scatter_changed);
    EXPECT_TRUE(a == b) << "table " << k;
    EXPECT_EQ(by_rows_changed, by_scatter_changed) << "table " << k;
    if (qvx_classes::detail::wide_rows_available()) {
      bool wide_changed = !by_rows_changed;
      EXPECT_TRUE(a == qvx_classes::detail::canonical_rows_by_rows_wide(rows, wide_changed)) << "table " << k;
      EXPECT_EQ(wide_changed, by_rows_changed) << "table " << k;
    }
  }
}

TEST(StoreCopies, RowBuildsRefuseAnEntryNamingNoSlot) {
  std::vector<Row> rows(3);
  rows[0].push_back(1);
  rows[1].push_back(0);
  rows[2].push_back(7);
  bool changed = false;
  EXPECT_THROW(qvx_classes::detail::canonical_rows_by_rows(rows, changed), qvx::Error);
  EXPECT_THROW(qvx_classes::detail::canonical_rows_by_scatter(rows, changed), qvx::Error);
  if (qvx_classes::detail::wide_rows_available()) {
    EXPECT_THROW(qvx_classes::detail::canonical_rows_by_rows_wide(rows, changed), qvx::Error);
  }
}

using qvx_classes::DiGraph;
using qvx_classes::MultiDiGraph;

// Rows by name, slot-indexed rows read through the node table (each entry's name, and for keyed rows
// its keys in order).
template <class Table>
std::vector<std::pair<std::string, Names>> named_rows(const Table& nodes, const std::vector<Row>& rows) {
  std::vector<std::pair<std::string, Names>> out;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    auto owner = nodes.name_in_slot(s);
    if (!owner) continue;
    Names members;
    for (auto t : rows[s]) members.emplace_back(*nodes.name_in_slot(t));
    out.emplace_back(std::string(*owner), std::move(members));
  }
  return out;
}

using KeyedNamedRows = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::uint64_t>>>>>;
KeyedNamedRows named_rows(const qvx_classes::NodeTable& nodes, const std::vector<qvx_classes::KeyedRow>& rows) {
  KeyedNamedRows out;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    auto owner = nodes.name_in_slot(s);
    if (!owner) continue;
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> members;
    for (const auto& [t, keys] : rows[s]) members.emplace_back(std::string(*nodes.name_in_slot(t)), keys.keys());
    out.emplace_back(std::string(*owner), std::move(members));
  }
  return out;
}

std::vector<std::string> shuffled_names(std::mt19937_64& rng, std::uint64_t n) {
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  return names;
}

TEST(StoreCopies, DiGraphCopyListsPredecessorsAsACopyBuiltArcByArc) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t n = 1 + rng() % 70;
    const std::uint64_t m = rng() % (n * 6 + 1);
    const auto names = shuffled_names(rng, n);
    DiGraph g(CompatibilityMode::strict);
    for (const auto& x : names) g.add_node(x, {});
    const std::uint64_t hubs = 1 + n / 30;
    for (std::uint64_t e = 0; e < m; ++e) {
      const std::uint64_t u = rng() % n, v = rng() % 3 == 0 ? rng() % hubs : rng() % n;
      g.add_edge(names[u], names[v], {});
      if (rng() % 5 == 0) g.add_edge(names[v], names[u], {});
    }
    for (std::uint64_t k = 0; k < m / 10; ++k) g.remove_edge(names[rng() % n], names[rng() % n]);
    const bool holes = seed % 3 == 0;
    if (holes)
      for (std::uint64_t k = 0; k < n / 8; ++k) g.remove_node(names[rng() % n]);
    DiGraph want(CompatibilityMode::strict);
    for (auto x : g.nodes()) want.add_node(x, {});
    for (const auto& [s, members] : named_rows(g.node_table(), g.succ_rows().rows()))
      for (const auto& t : members) want.add_edge(s, t, {});
    const DiGraph copy = g.clone_canonical();
    const std::string what = "seed " + std::to_string(seed);
    EXPECT_EQ(named_rows(copy.node_table(), copy.succ_rows().rows()), named_rows(want.node_table(), want.succ_rows().rows())) << what;
    EXPECT_EQ(named_rows(copy.node_table(), copy.pred_rows().rows()), named_rows(want.node_table(), want.pred_rows().rows())) << what;
    if (!holes) {
      EXPECT_EQ(copy.revision(), g.revision()) << what;
    }
  }
}

// Successor rows of distinct targets per row in a random order, empty rows among them, and their
// predecessor rows listing the same arcs in another random order; large tables put the long rows in
// shared chunks, hubs give rows past the short sorts.
std::pair<std::vector<Row>, std::vector<Row>> scrambled_arc_rows(std::mt19937_64& rng, std::uint64_t n, std::uint64_t m) {
  std::vector<Row> succ(n), pred(n);
  std::set<std::pair<std::uint64_t, std::uint64_t>> arcs;
  const std::uint64_t hubs = 1 + n / 30;
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % 7 == 0 ? rng() % hubs : rng() % n;
    const std::uint64_t v = rng() % 3 == 0 ? rng() % hubs : rng() % n;
    if (rng() % 11 == 0 || !arcs.insert({u, v}).second) continue;
    succ[u].push_back(static_cast<qvx_classes::RowEntry>(v));
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shuffled(arcs.begin(), arcs.end());
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto& [u, v] : shuffled) pred[v].push_back(static_cast<qvx_classes::RowEntry>(u));
  for (Row& row : succ) std::shuffle(row.begin(), row.end(), rng);
  return {std::move(succ), std::move(pred)};
}

TEST(StoreCopies, TurnedPredecessorRowsMatchTheSourcesSortedRows) {
  // The copy's way (the successor rows turned around) against the former one (the predecessor rows
  // sorted), entry by entry and room by room: the copy takes no more memory than before.
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    const bool large = seed % 50 == 0;
    const std::uint64_t n = large ? 3000 + rng() % 2000 : 1 + rng() % 120;
    const std::uint64_t m = large ? 20 * n : rng() % (n * 8 + 1);
    const auto [succ, pred] = scrambled_arc_rows(rng, n, m);
    const std::vector<Row> want = qvx_classes::detail::predecessor_rows_in_slot_order(succ, pred);
    // Both ways of the copy: targets counted, and sizes read from the current predecessor rows.
    for (const bool by_sizes : {false, true}) {
      const std::vector<Row> got = by_sizes ? qvx_classes::detail::predecessor_rows_turned_by_sizes(succ, pred)
                                            : qvx_classes::detail::predecessor_rows_turned_from(succ, pred.size());
      ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
      for (std::uint64_t t = 0; t < n; ++t) {
        ASSERT_EQ(std::vector<qvx_classes::RowEntry>(got[t].begin(), got[t].end()),
                  std::vector<qvx_classes::RowEntry>(want[t].begin(), want[t].end()))
            << "seed " << seed << " row " << t << (by_sizes ? " by sizes" : " counted");
        EXPECT_EQ(got[t].capacity(), want[t].capacity()) << "seed " << seed << " row " << t;
      }
    }
  }
  // More rows than the successor side holds: the rest are empty.
  std::vector<Row> succ(2);
  succ[1].push_back(3);
  succ[0].push_back(3);
  const std::vector<Row> got = qvx_classes::detail::predecessor_rows_turned_from(succ, 5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::vector<qvx_classes::RowEntry>(got[3].begin(), got[3].end()), (std::vector<qvx_classes::RowEntry>{0, 1}));
  EXPECT_TRUE(got[4].empty());
  // An entry naming no row is refused.
  EXPECT_THROW(qvx_classes::detail::predecessor_rows_turned_from(succ, 3), qvx::Error);
  // Sizes read from predecessor rows that disagree with the successor side: totals that differ are
  // counted instead; equal totals spread otherwise are a broken invariant, refused without a write
  // past any row (a short row, one of four and one past the inline room, overfilled), and so is an
  // entry naming no row.
  struct Case {
    const char* what;
    std::vector<std::vector<qvx_classes::RowEntry>> succ, pred;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"one entry fewer", {{1, 2}, {2}, {}}, {{}, {0}, {1}}, false},
      {"one entry more", {{1}, {2}, {}}, {{}, {0}, {1, 0}}, false},
      {"inline row short", {{1, 2}, {2}, {}}, {{}, {0, 1}, {0}}, true},
      {"full inline row short", {{2}, {2}, {2}, {2}, {2}, {}}, {{}, {}, {0, 1, 3, 4}, {2}, {}, {}}, true},
      {"long row short", {{6}, {6}, {6}, {6}, {6}, {6}, {}}, {{}, {}, {}, {}, {}, {6}, {0, 1, 2, 3, 4}}, true},
      {"entry naming no row", {{7}, {}}, {{}, {0}}, true},
      {"last row past the end", {{2}, {2}, {}}, {{1}, {}, {0}}, true},
      {"first row long, last short", {{0}, {0}, {0}, {0}, {0}, {0}, {}}, {{0, 1, 2, 3, 4}, {}, {}, {}, {}, {}, {5}}, true},
  };
  for (const Case& c : cases) {
    std::vector<Row> s2, p2;
    for (const auto& r : c.succ) s2.emplace_back(r.begin(), r.end());
    for (const auto& r : c.pred) p2.emplace_back(r.begin(), r.end());
    if (c.refused) {
      EXPECT_THROW(qvx_classes::detail::predecessor_rows_turned_by_sizes(s2, p2), qvx::Error) << c.what;
      continue;
    }
    const std::vector<Row> got = qvx_classes::detail::predecessor_rows_turned_by_sizes(s2, p2);
    const std::vector<Row> want = qvx_classes::detail::predecessor_rows_turned_from(s2, p2.size());
    EXPECT_TRUE(got == want) << c.what;
  }
}

TEST(StoreCopies, MultiDiGraphCopyListsPredecessorsAsACopyBuiltArcByArc) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t n = 1 + rng() % 70;
    const std::uint64_t m = rng() % (n * 6 + 1);
    const auto names = shuffled_names(rng, n);
    MultiDiGraph g(CompatibilityMode::strict);
    for (const auto& x : names) g.add_node(x, {});
    const std::uint64_t hubs = 1 + n / 30;
    for (std::uint64_t e = 0; e < m; ++e) {
      const std::uint64_t u = rng() % n, v = rng() % 3 == 0 ? rng() % hubs : rng() % n;
      g.add_edge(names[u], names[v], std::nullopt, {});
      if (rng() % 4 == 0) g.add_edge(names[u], names[v], std::nullopt, {});  // a parallel arc
      if (rng() % 5 == 0) g.add_edge(names[v], names[u], 7 + rng() % 3, {});
    }
    for (std::uint64_t k = 0; k < m / 10; ++k) g.remove_edge(names[rng() % n], names[rng() % n], std::nullopt);
    if (seed % 3 == 0)
      for (std::uint64_t k = 0; k < n / 8; ++k) g.remove_node(names[rng() % n]);
    MultiDiGraph want(CompatibilityMode::strict);
    for (auto x : g.nodes_ordered()) want.add_node(x, {});
    for (const auto& [s, members] : named_rows(g.node_table(), g.succ_rows()))
      for (const auto& [t, keys] : members)
        for (auto k : keys) want.add_edge(s, t, k, {});
    const MultiDiGraph copy = g.clone_canonical();
    MultiDiGraph stepped = g.clone();
    stepped.canonicalize_pred_rows();
    const std::string what = "seed " + std::to_string(seed);
    EXPECT_EQ(named_rows(copy.node_table(), copy.succ_rows()), named_rows(want.node_table(), want.succ_rows())) << what;
    EXPECT_EQ(named_rows(copy.node_table(), copy.pred_rows()), named_rows(want.node_table(), want.pred_rows())) << what;
    EXPECT_EQ(named_rows(copy.node_table(), copy.pred_rows()), named_rows(stepped.node_table(), stepped.pred_rows())) << what;
    EXPECT_EQ(copy.revision(), stepped.revision()) << what;
    EXPECT_EQ(copy.revision(), g.revision()) << what;
  }
}

// Edited directed stores (self-loops, reciprocal arcs, parallel arcs with run keys and keys of
// their own, removed arcs, removed nodes leaving holes, removed names added back) copied, against
// a build by brute force (each node's sources in node order, each with the pair's keys as its
// successor row lists them) and against the former path (clone() with its predecessor rows put in
// order afterwards): rows, keys, the room each predecessor row takes, and the revision. Every 50th
// store is large enough for its rows to share chunks.
template <class Store>
void expect_directed_copy_matches_brute_force(std::uint64_t seed) {
  constexpr bool keyed = std::is_same_v<Store, MultiDiGraph>;
  std::mt19937_64 rng(seed);
  const bool large = seed % 50 == 7;
  const std::uint64_t n = large ? 2000 + rng() % 1000 : 1 + rng() % 60;
  const std::uint64_t m = large ? 12 * n : rng() % (n * 7 + 1);
  const auto names = shuffled_names(rng, n);
  Store g(CompatibilityMode::strict);
  for (const auto& x : names) g.add_node(x, {});
  const auto add = [&](const std::string& u, const std::string& v) {
    if constexpr (keyed) {
      g.add_edge(u, v, rng() % 3 == 0 ? std::optional<std::uint64_t>(rng() % 5) : std::nullopt, {});
      if (rng() % 4 == 0) g.add_edge(u, v, std::nullopt, {});  // a parallel arc
    } else {
      g.add_edge(u, v, {});
    }
  };
  const std::uint64_t hubs = 1 + n / 25;
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n;
    const std::uint64_t v = rng() % 9 == 0 ? u : (rng() % 3 == 0 ? rng() % hubs : rng() % n);
    add(names[u], names[v]);
    if (rng() % 5 == 0) add(names[v], names[u]);
  }
  for (std::uint64_t k = 0; k < m / 8; ++k) {
    if constexpr (keyed)
      g.remove_edge(names[rng() % n], names[rng() % n], std::nullopt);
    else
      g.remove_edge(names[rng() % n], names[rng() % n]);
  }
  std::vector<std::string> gone;
  if (seed % 3 != 1)
    for (std::uint64_t k = 0; k < n / 6; ++k) {
      const std::string& x = names[rng() % n];
      if (g.remove_node(x)) gone.push_back(x);
    }
  if (seed % 2 == 0) {  // names back (at the end of the node order), with arcs of their own
    for (const auto& x : gone) g.add_node(x, {});
    for (std::size_t k = 0; k < gone.size(); ++k) add(gone[k], names[rng() % n]), add(gone[(k + 1) % gone.size()], gone[k]);
  }
  const std::string what = std::string(keyed ? "MultiDiGraph" : "DiGraph") + " seed " + std::to_string(seed);
  const auto succ_of = [](const Store& x) -> const auto& {
    if constexpr (keyed)
      return x.succ_rows();
    else
      return x.succ_rows().rows();
  };
  const auto pred_of = [](const Store& x) -> const auto& {
    if constexpr (keyed)
      return x.pred_rows();
    else
      return x.pred_rows().rows();
  };
  Store copy = g.clone_canonical();
  const auto succ = named_rows(g.node_table(), succ_of(g));
  ASSERT_EQ(named_rows(copy.node_table(), succ_of(copy)), succ) << what;
  // Brute force: every arc of the successor rows, walked in node order, lands in its target's row.
  auto want = succ;
  for (auto& [owner, members] : want) members.clear();
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < want.size(); ++i) at[want[i].first] = i;
  for (const auto& [s, members] : succ)
    for (const auto& member : members) {
      if constexpr (keyed)
        want[at.at(member.first)].second.emplace_back(s, member.second);
      else
        want[at.at(member)].second.push_back(s);
    }
  ASSERT_EQ(named_rows(copy.node_table(), pred_of(copy)), want) << what;
  Store former = g.clone();
  if constexpr (keyed)
    former.canonicalize_pred_rows();
  else
    former.rebuild_predecessor_rows();
  ASSERT_EQ(named_rows(former.node_table(), pred_of(former)), want) << what;
  const auto& a = pred_of(copy);
  const auto& b = pred_of(former);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t t = 0; t < a.size(); ++t) EXPECT_EQ(a[t].capacity(), b[t].capacity()) << what << " row " << t;
  EXPECT_EQ(copy.revision(), former.revision()) << what;
  EXPECT_EQ(copy.edge_store().size(), g.edge_store().size()) << what;
  // A copy of the copy (its predecessor rows already in order, its rows in chunks) lists the same
  // rows with the same room; so does a copy of it after an arc out of that order (from the first
  // node to the last, listed last in the last node's row) joins both sides.
  Store again = copy.clone_canonical();
  ASSERT_EQ(named_rows(again.node_table(), succ_of(again)), succ) << what << " copy of the copy";
  ASSERT_EQ(named_rows(again.node_table(), pred_of(again)), want) << what << " copy of the copy";
  for (std::size_t t = 0; t < a.size() && t < pred_of(again).size(); ++t)
    EXPECT_EQ(pred_of(again)[t].capacity(), a[t].capacity()) << what << " copy of the copy, row " << t;
  EXPECT_EQ(again.revision(), copy.revision()) << what;
  const auto live = copy.node_table().live_names();
  if (live.size() >= 2) {
    const std::string late(live.back()), early(live.front());
    for (Store* x : {&copy, &again}) {
      if constexpr (keyed)
        x->add_edge(early, late, std::nullopt, {});
      else
        x->add_edge(early, late, {});
    }
    const Store after = again.clone_canonical();
    Store rebuilt = copy.clone();
    if constexpr (keyed)
      rebuilt.canonicalize_pred_rows();
    else
      rebuilt.rebuild_predecessor_rows();
    EXPECT_EQ(named_rows(after.node_table(), pred_of(after)), named_rows(rebuilt.node_table(), pred_of(rebuilt)))
        << what << " copy after an edit";
    EXPECT_EQ(named_rows(after.node_table(), succ_of(after)), named_rows(copy.node_table(), succ_of(copy)))
        << what << " copy after an edit";
    EXPECT_EQ(after.revision(), again.revision()) << what;
  }
}

TEST(StoreCopies, DirectedCopiesOfEditedStoresMatchABruteForceBuildAndTheFormerPath) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    expect_directed_copy_matches_brute_force<DiGraph>(seed);
    expect_directed_copy_matches_brute_force<MultiDiGraph>(seed);
  }
}

// The copy's predecessor rows are built afresh: the long ones (a hub's, past the length that gets an
// index) have their index and find every source and key, before and after edits.
TEST(StoreCopies, MultiDiGraphCopyIndexesItsLongPredecessorRows) {
  using Row = qvx_classes::KeyedRow;
  MultiDiGraph g(CompatibilityMode::strict);
  const std::uint64_t n = 3 * Row::kIndexFrom;
  for (std::uint64_t i = 0; i < n; ++i) g.add_node("n" + std::to_string((i * 7) % n), {});
  for (std::uint64_t i = n; i-- > 1;) {
    g.add_edge("n" + std::to_string(i), "n0", std::nullopt, {});
    if (i % 3 == 0) g.add_edge("n" + std::to_string(i), "n0", std::nullopt, {});
    if (i % 4 == 0) g.add_edge("n" + std::to_string(i), "n1", std::nullopt, {});
  }
  MultiDiGraph copy = g.clone_canonical();
  const auto& pred = copy.pred_rows();
  std::size_t long_rows = 0;
  for (const Row& row : pred) {
    EXPECT_EQ(row.has_index(), row.size() >= Row::kIndexFrom);
    long_rows += row.size() >= Row::kIndexFrom;
  }
  EXPECT_EQ(long_rows, 1u);
  for (std::uint64_t i = 1; i < n; ++i) {
    const std::string u = "n" + std::to_string(i);
    EXPECT_EQ(copy.edge_key_list(u, "n0"), g.edge_key_list(u, "n0")) << u;
    EXPECT_TRUE(copy.remove_edge(u, "n0", std::nullopt)) << u;
  }
  MultiDiGraph stepped = g.clone();
  stepped.canonicalize_pred_rows();
  for (std::uint64_t i = 1; i < n; ++i) stepped.remove_edge("n" + std::to_string(i), "n0", std::nullopt);
  EXPECT_EQ(named_rows(copy.node_table(), copy.pred_rows()), named_rows(stepped.node_table(), stepped.pred_rows()));
  EXPECT_EQ(named_rows(copy.node_table(), copy.succ_rows()), named_rows(stepped.node_table(), stepped.succ_rows()));
}

}  // namespace

namespace {

// One random edit, the same on every store given (names drawn from `names`).
template <class Store>
void edit_alike(std::mt19937_64& rng, const std::vector<std::string>& names, std::vector<Store*> stores) {
  const std::string& u = names[rng() % names.size()];
  const std::string& v = names[rng() % 7 == 0 ? rng() % 3 : rng() % names.size()];  // some hubs grow
  const auto op = rng() % 40;
  for (Store* s : stores) {
    if (op < 24)
      s->add_edge(u, v, {});
    else if (op < 39)
      s->remove_edge(u, v);
    else
      s->remove_node(u);
  }
}

template <class Store>
std::vector<std::pair<std::string, Names>> all_rows(const Store& g) {
  if constexpr (requires { g.row_table(); }) {
    return named_rows(g.node_table(), g.row_table().rows());
  } else {
    auto out = named_rows(g.node_table(), g.succ_rows().rows());
    for (auto& r : named_rows(g.node_table(), g.pred_rows().rows())) out.emplace_back("<" + r.first, std::move(r.second));
    return out;
  }
}

// Stores past the size where copies carve their rows out of shared chunks: the full copy, edited as
// a store built edge by edge from the same source is edited, stays equal to it; the verbatim copy,
// edited as the source is, stays equal to the source; copies left alone keep the rows they had
// while the source is edited; every chunk goes with the copies.
template <class Store, class BuiltEdgeByEdge>
void check_copies_edited_alike(BuiltEdgeByEdge&& built_edge_by_edge) {
  const std::size_t chunks_before = qvx_classes::detail::live_row_chunks();
  for (std::uint64_t seed = 0; seed < 12; ++seed) {
    std::mt19937_64 rng(seed + 1000);
    const std::uint64_t n = 200 + rng() % 1500;
    const auto names = shuffled_names(rng, n);
    Store g(CompatibilityMode::strict);
    for (const auto& x : names) g.add_node(x, {});
    const std::uint64_t m = n * (3 + rng() % 6);
    for (std::uint64_t e = 0; e < m; ++e) {
      const std::uint64_t u = rng() % 5 == 0 ? rng() % 4 : rng() % n;
      g.add_edge(names[u], names[rng() % n], {});
    }
    if (seed % 3 == 0)
      for (std::uint64_t k = 0; k < n / 10; ++k) g.remove_node(names[rng() % n]);
    const std::string what = "seed " + std::to_string(seed);
    Store canonical = g.clone_canonical();
    Store verbatim = g.clone();
    Store want = built_edge_by_edge(g);
    ASSERT_EQ(all_rows(canonical), all_rows(want)) << what;
    ASSERT_EQ(all_rows(verbatim), all_rows(g)) << what;
    const auto source_rows = all_rows(g);
    const Store untouched_verbatim = g.clone();
    const Store untouched_want = built_edge_by_edge(g);
    const Store untouched_canonical = g.clone_canonical();
    for (int step = 0; step < 3000; ++step) {
      edit_alike<Store>(rng, names, {&canonical, &want});
      edit_alike<Store>(rng, names, {&verbatim, &g});
      if (step % 500 == 0) {
        ASSERT_EQ(all_rows(canonical), all_rows(want)) << what << " step " << step;
        ASSERT_EQ(all_rows(verbatim), all_rows(g)) << what << " step " << step;
      }
    }
    EXPECT_EQ(all_rows(canonical), all_rows(want)) << what;
    EXPECT_EQ(all_rows(verbatim), all_rows(g)) << what;
    EXPECT_EQ(canonical.edge_count(), want.edge_count()) << what;
    EXPECT_EQ(all_rows(untouched_canonical), all_rows(untouched_want)) << what << ": the source's edits show in a copy";
    EXPECT_EQ(all_rows(untouched_verbatim), source_rows) << what << ": the source's edits show in a copy";
  }
  EXPECT_EQ(qvx_classes::detail::live_row_chunks(), chunks_before);
}

}  // namespace

TEST(StoreCopies, LargeGraphCopiesEditedAsAStoreBuiltEdgeByEdgeStayEqual) {
  check_copies_edited_alike<Graph>([](const Graph& g) { return built_edge_by_edge(g); });
}

TEST(StoreCopies, LargeDiGraphCopiesEditedAsAStoreBuiltArcByArcStayEqual) {
  check_copies_edited_alike<DiGraph>([](const DiGraph& g) {
    DiGraph want(CompatibilityMode::strict);
    for (auto x : g.nodes()) want.add_node(x, {});
    for (const auto& [s, members] : named_rows(g.node_table(), g.succ_rows().rows()))
      for (const auto& t : members) want.add_edge(s, t, {});
    return want;
  });
}
