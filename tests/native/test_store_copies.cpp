// The Graph store's full copy against a copy built edge by edge: nodes added in node order, then
// each edge once, walking the nodes in order and each row in its order (what copying a graph item
// by item does). Rows of the copy, its revision (one step when a row moved) and both row builds
// behind it, on a seeded table of stores: random insertion orders, self-loops, removed edges and
// nodes (slot holes), degrees from 0 to past the sort's short runs, and stores past the size where
// the build switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/canonical_rows.hpp"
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
    EXPECT_EQ(by_rows_changed, moved) << what;
    EXPECT_EQ(by_scatter_changed, moved) << what;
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

TEST(StoreCopies, RowBuildsRefuseAnEntryNamingNoSlot) {
  std::vector<Row> rows(3);
  rows[0].push_back(1);
  rows[1].push_back(0);
  rows[2].push_back(7);
  bool changed = false;
  EXPECT_THROW(qvx_classes::detail::canonical_rows_by_rows(rows, changed), qvx::Error);
  EXPECT_THROW(qvx_classes::detail::canonical_rows_by_scatter(rows, changed), qvx::Error);
}

}  // namespace
