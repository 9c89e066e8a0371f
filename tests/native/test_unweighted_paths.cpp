// The two-ended source-target search, the breadth-first trees of the path searches and the packed
// distance matrix, each compared with a search by names over the stores' own row readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::FourStores;
using qvx_test::Pairs;
using Names = std::vector<std::string>;
using RowFn = std::function<Names(const std::string&)>;

qvx_classes::Graph graph(const Pairs& edges) { return qvx_test::graph_of(edges); }
constexpr auto digraph = qvx_test::digraph_of;

// An absent row becomes an empty list, so the reference search treats a node the store lacks as
// one without neighbours.
Names strings(const std::optional<std::vector<std::string_view>>& v) {
  return v ? Names(v->begin(), v->end()) : Names{};
}

// Hop counts from `source` by names; absent nodes are not in the map.
std::map<std::string, std::int64_t> reference_distances(const std::string& source, const RowFn& row,
                                                        std::optional<std::uint64_t> cutoff = std::nullopt) {
  // The map doubles as the visited set. The source enters at 0 even when the store has no such
  // node, so a caller must check for its presence separately.
  std::map<std::string, std::int64_t> dist{{source, 0}};
  std::deque<std::string> q{source};
  while (!q.empty()) {
    std::string u = q.front();
    q.pop_front();
    // A node at the cutoff stays in the map but its row is not read: cutoff 0 leaves the source
    // alone, cutoff 1 adds its neighbours.
    if (cutoff && static_cast<std::uint64_t>(dist[u]) >= *cutoff) continue;
    for (const auto& v : row(u)) {
      if (dist.count(v)) continue;
      dist[v] = dist[u] + 1;
      q.push_back(v);
    }
  }
  return dist;
}

std::vector<std::string> node_names(const qvx_classes::NodeTable& nodes) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < nodes.live_count(); ++i) out.emplace_back(*nodes.name_at(i));
  return out;
}

// The ring offers a-b-c and a-d-c, both two edges long, so length cannot decide; the test pins
// which of the two is returned.
TEST(BidirectionalBfsPath, CycleMeetsAtTheFirstNeighbourFoundByTheTargetSide) {
  // a's row and c's row both hold b before d.
  auto g = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}});
  EXPECT_EQ(bidirectional_bfs_path(g, "a", "c"), (Names{"a", "b", "c"}));
}

// One edge list builds both stores. An expected std::nullopt means no path, unlike the one-name
// path wanted when source and target are the same node.
struct PairCase {
  Pairs edges;
  std::string s, t;
  std::optional<Names> undirected, directed;
};

class BidirectionalCases : public ::testing::TestWithParam<PairCase> {};

TEST_P(BidirectionalCases, BothInstances) {
  const PairCase& c = GetParam();
  EXPECT_EQ(bidirectional_bfs_path(graph(c.edges), c.s, c.t), c.undirected);
  EXPECT_EQ(bidirectional_bfs_path_directed(digraph(c.edges), c.s, c.t), c.directed);
}

// In the last case the undirected store crosses t-s in one step, while the directed one may not
// walk t->s backward and needs s, a, b, t. The case with loops at s and t shows that they add no
// step.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BidirectionalCases,
    ::testing::Values(
        // only target -> source: nothing forward
        PairCase{{{"t", "s"}}, "s", "t", Names{"s", "t"}, std::nullopt},
        PairCase{{{"s", "t"}}, "s", "t", Names{"s", "t"}, Names{"s", "t"}},
        PairCase{{{"s", "x"}}, "s", "s", Names{"s"}, Names{"s"}},
        PairCase{{{"s", "s"}, {"s", "t"}, {"t", "t"}}, "s", "t", Names{"s", "t"}, Names{"s", "t"}},
        PairCase{{{"s", "a"}, {"t", "b"}}, "s", "t", std::nullopt, std::nullopt},
        PairCase{{{"s", "a"}}, "s", "missing", std::nullopt, std::nullopt},
        PairCase{{{"s", "a"}}, "missing", "s", std::nullopt, std::nullopt},
        PairCase{{{"s", "a"}, {"a", "b"}, {"b", "t"}, {"t", "s"}}, "s", "t", Names{"s", "t"},
                 Names{"s", "a", "b", "t"}}));

// On random stores (with holes) the path is a real path of the store and as short as a search by
// names says; when that search finds nothing, neither does the kernel.
TEST(BidirectionalBfsPath, ShortestOnRandomStores) {
  std::mt19937_64 rng(47);
  for (int round = 0; round < 60; ++round) {
    FourStores st = FourStores::random(rng, 24, 30);
    const std::string s = std::to_string(rng() % 24), t = std::to_string(rng() % 24);
    auto check = [&](auto path, const RowFn& row, bool has_node) {
      // The reference always holds s, so for an absent node with s equal to t the map would report
      // distance 0; has_node is what makes that case expect no path.
      auto dist = reference_distances(s, row);
      if (!has_node || !dist.count(t)) {
        EXPECT_FALSE(path.has_value()) << s << "->" << t;
        return;
      }
      ASSERT_TRUE(path.has_value()) << s << "->" << t;
      ASSERT_EQ(static_cast<std::int64_t>(path->size()) - 1, dist[t]);
      EXPECT_EQ(path->front(), s);
      EXPECT_EQ(path->back(), t);
      // Several shortest paths may exist, so no fixed one is expected; each next name must stand
      // in the row of the name before it. For the directed store that row holds successors, so a
      // step against an edge fails.
      for (std::size_t i = 0; i + 1 < path->size(); ++i) {
        Names r = row((*path)[i]);
        EXPECT_NE(std::find(r.begin(), r.end(), (*path)[i + 1]), r.end());
      }
    };
    const bool gh = st.g.node_table().index_of(s) && st.g.node_table().index_of(t);
    check(bidirectional_bfs_path(st.g, s, t), [&](const std::string& u) { return strings(st.g.neighbors(u)); }, gh);
    const bool dh = st.d.node_table().index_of(s) && st.d.node_table().index_of(t);
    check(bidirectional_bfs_path_directed(st.d, s, t),
          [&](const std::string& u) { return strings(st.d.successors(u)); }, dh);
  }
}

// Each pair is (node searched from, node found), so c,b stands for the stored edge b->c. From c
// the search finds b and x, then a through b; depth 1 cuts that last pair. Without the predecessor
// flag c has no edge to follow.
TEST(UnweightedTreeEdges, PredecessorSideWalksAgainstEdges) {
  auto d = digraph({{"a", "b"}, {"b", "c"}, {"x", "c"}});
  EXPECT_EQ(qvx_test::named(d.node_table(), unweighted_tree_edges(d, "c", true, kNoDepthLimit)),
            (Pairs{{"c", "b"}, {"c", "x"}, {"b", "a"}}));
  EXPECT_TRUE(unweighted_tree_edges(d, "c", false, kNoDepthLimit).empty());
  EXPECT_EQ(qvx_test::named(d.node_table(), unweighted_tree_edges(d, "c", true, 1)),
            (Pairs{{"c", "b"}, {"c", "x"}}));
  EXPECT_TRUE(unweighted_tree_edges(d, "nope", true, kNoDepthLimit).empty());
}

// Each matrix row against a search by names: columns in node order, -1 beyond the cutoff.
template <class Store>
void expect_matrix_matches(const Store& g, const RowFn& row, const std::vector<std::uint64_t>& sources,
                           std::optional<std::uint64_t> cutoff) {
  const Names names = node_names(g.node_table());
  const std::vector<std::int32_t> m = bfs_distance_matrix(g, sources, cutoff);
  // The matrix is flat, one row of names.size() cells per source: with 30 names, source 2 and
  // column 5 meet at 2 * 30 + 5 = 65.
  ASSERT_EQ(m.size(), sources.size() * names.size());
  for (std::size_t r = 0; r < sources.size(); ++r) {
    auto dist = reference_distances(names[sources[r]], row, cutoff);
    for (std::size_t c = 0; c < names.size(); ++c) {
      auto it = dist.find(names[c]);
      EXPECT_EQ(m[r * names.size() + c], it == dist.end() ? -1 : it->second) << r << "," << c;
    }
  }
}

TEST(BfsDistanceMatrix, MatchesSearchByNamesOnRandomStores) {
  std::mt19937_64 rng(4747);
  for (int round = 0; round < 40; ++round) {
    FourStores st = FourStores::random(rng, 30, 40);
    const std::uint64_t n = st.g.node_table().live_count();
    if (n == 0) continue;
    std::vector<std::uint64_t> sources;
    // Drawn with repeats, so a source listed twice must get two equal rows. The same positions
    // index the directed store, which must therefore hold at least n nodes.
    for (int i = 0; i < 5; ++i) sources.push_back(rng() % n);
    std::optional<std::uint64_t> cutoff;
    if (round % 3 == 1) cutoff = rng() % 4;
    expect_matrix_matches(st.g, [&](const std::string& u) { return strings(st.g.neighbors(u)); }, sources, cutoff);
    expect_matrix_matches(st.d, [&](const std::string& u) { return strings(st.d.successors(u)); }, sources, cutoff);
  }
}

// A ring with chords, big enough for the worker pool: the pooled matrix equals the rows computed one
// at a time with one scratch.
TEST(BfsDistanceMatrix, PooledRowsEqualSequentialRows) {
  const std::uint64_t n = 20000;
  CsrPicture p;
  p.offsets.push_back(0);
  // Row u takes targets 3u up to, not including, 3u + 3. For u = 0 these are 1, 19999 and 3; n is
  // added before subtracting 1 because u is unsigned and 0 - 1 would wrap.
  for (std::uint64_t u = 0; u < n; ++u) {
    p.targets.push_back(static_cast<std::uint32_t>((u + 1) % n));
    p.targets.push_back(static_cast<std::uint32_t>((u + n - 1) % n));
    p.targets.push_back(static_cast<std::uint32_t>((u * 7 + 3) % n));
    p.offsets.push_back(p.targets.size());
  }
  const std::vector<std::uint64_t> sources{0, 5, 19999, 1234, 5, 777, 4242, 10000};
  // Guards the premise of the test: 8 sources times 60,000 row entries is 480,000. Shrinking the
  // ring or the source list too far fails here instead of quietly passing on a small input.
  ASSERT_GE(sources.size() * p.targets.size(), 131072u);
  for (std::optional<std::uint64_t> cutoff : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{3}}) {
    const std::vector<std::int32_t> pooled = bfs_distance_matrix_rows(p, n, sources, cutoff);
    // Cells start at -1, the matrix's value for an unreached node, so a cell the row search leaves
    // alone compares equal.
    std::vector<std::int32_t> one_by_one(sources.size() * n, -1);
    StampedBfsScratch sc(n);
    for (std::size_t i = 0; i < sources.size(); ++i)
      stamped_bfs_row(sc, p, sources[i], cutoff, std::span<std::int32_t>(one_by_one.data() + i * n, n));
    EXPECT_EQ(pooled, one_by_one);
  }
}

// The stamp wraps: every stamp is cleared and the row is still right.
TEST(StampedBfsRow, StampWrapClearsOldVisits) {
  CsrPicture p{{0, 1, 3, 4}, {1, 0, 2, 1}};  // path 0-1-2
  StampedBfsScratch sc(3);
  std::vector<std::int32_t> row(3, -1);
  // One below the maximum, so the second search is the one that must wrap. Stamps left by the
  // first must not make nodes look visited then.
  sc.stamp = std::numeric_limits<std::uint32_t>::max() - 1;
  stamped_bfs_row(sc, p, 0, std::nullopt, row);  // leaves stamps at all ones
  EXPECT_EQ(row, (std::vector<std::int32_t>{0, 1, 2}));
  std::fill(row.begin(), row.end(), -1);
  stamped_bfs_row(sc, p, 2, std::nullopt, row);
  EXPECT_EQ(sc.stamp, 1u);
  EXPECT_EQ(row, (std::vector<std::int32_t>{2, 1, 0}));
}

// Offsets hold one entry more than there are nodes: {0} for none, {0, 0} for one node without
// edges. No sources means no rows; one source on the lone node gives the single cell 0.
TEST(BfsDistanceMatrixRows, EmptyInputsGiveAnEmptyMatrix) {
  CsrPicture p{{0}, {}};
  EXPECT_TRUE(bfs_distance_matrix_rows(p, 0, std::vector<std::uint64_t>{}, std::nullopt).empty());
  CsrPicture one{{0, 0}, {}};
  EXPECT_TRUE(bfs_distance_matrix_rows(one, 1, std::vector<std::uint64_t>{}, std::nullopt).empty());
  EXPECT_EQ(bfs_distance_matrix_rows(one, 1, std::vector<std::uint64_t>{0}, std::nullopt),
            (std::vector<std::int32_t>{0}));
}

}  // namespace

namespace {

// Two rows of 2^62 four-byte cells need 2^65 bytes, more than 64 bits can count. The picture has
// no row for any of those nodes, so the size must be refused before a row is read.
TEST(BfsDistanceMatrixRows, AMatrixTooLargeIsAMemoryErrorNotACrash) {
  qvx::algo::CsrPicture p{{0}, {}};
  try {
    (void)qvx::algo::bfs_distance_matrix_rows(p, std::uint64_t{1} << 62, std::vector<std::uint64_t>{0, 1}, std::nullopt);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

}  // namespace
