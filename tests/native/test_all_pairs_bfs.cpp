// The unweighted all-pairs kernels: hop-count records (sequential and pooled), the per-source
// trees, every shortest path of every pair, the distance matrix's refusals, and the directed
// two-ended search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::FourStores;
using qvx_test::Pairs;
using Names = std::vector<std::string>;

// A picture of n nodes, each row holding `degree` pseudo-random targets (self-loops and repeats
// included).
CsrPicture random_picture(std::uint64_t n, std::uint64_t degree, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  CsrPicture p;
  p.offsets.push_back(0);
  for (std::uint64_t u = 0; u < n; ++u) {
    for (std::uint64_t k = 0; k < degree; ++k) p.targets.push_back(static_cast<std::uint32_t>(rng() % n));
    p.offsets.push_back(p.targets.size());
  }
  return p;
}

// Hop records by a plain queue search over the picture.
LengthsRecord reference_record(const CsrPicture& p, std::uint64_t s, std::optional<std::uint64_t> cutoff) {
  const std::uint64_t n = p.offsets.size() - 1;
  LengthsRecord out{s, {{static_cast<std::uint32_t>(s), 0}}};
  std::vector<bool> seen(n, false);
  seen[s] = true;
  for (std::size_t i = 0; i < out.reached.size(); ++i) {
    const HopCount h = out.reached[i];
    if (cutoff && h.hops >= *cutoff) continue;
    for (std::uint64_t k = p.offsets[h.node]; k < p.offsets[h.node + 1]; ++k) {
      const std::uint32_t v = p.targets[k];
      if (seen[v]) continue;
      seen[v] = true;
      out.reached.push_back({v, h.hops + 1});
    }
  }
  return out;
}

std::vector<LengthsRecord> reference_records(const CsrPicture& p, std::optional<std::uint64_t> cutoff) {
  std::vector<LengthsRecord> out;
  for (std::uint64_t s = 0; s + 1 < p.offsets.size(); ++s) out.push_back(reference_record(p, s, cutoff));
  return out;
}

struct PoolCase {
  std::uint64_t n, entries;
  std::optional<std::uint64_t> cutoff;
  bool pooled;
};

class PoolThreshold : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolThreshold, DecisionAndRecords) {
  const PoolCase& c = GetParam();
  EXPECT_EQ(all_pairs_bfs_uses_pool(c.n, c.entries, c.cutoff), c.pooled);
  if (c.n > 4096) return;  // the decision alone: too large to search here
  const CsrPicture p = random_picture(c.n, c.entries / c.n, c.n * 31 + c.entries);
  ASSERT_EQ(p.targets.size(), c.entries / c.n * c.n);
  EXPECT_EQ(all_pairs_bfs_lengths(p, c.n, c.cutoff), reference_records(p, c.cutoff));
}

INSTANTIATE_TEST_SUITE_P(
    AllPairsBfsLengths, PoolThreshold,
    ::testing::Values(PoolCase{128, 2048, std::nullopt, true},   // 128 x 2048 = 262144
                      PoolCase{127, 2032, std::nullopt, false},  // 127 nodes
                      PoolCase{128, 2047, std::nullopt, false},  // one entry short
                      PoolCase{128, 2048, 0, false},             // a cutoff of 0 stays on the caller
                      PoolCase{128, 2048, 2, true}, PoolCase{512, 4096, std::nullopt, true},
                      PoolCase{std::uint64_t{1} << 40, std::uint64_t{1} << 40, std::nullopt, true}));  // saturates

// 128 nodes with exactly 2,048 row entries: the pooled records under 1, 2 and all workers equal
// each other and the per-source searches on one scratch, and 127 nodes stay sequential.
TEST(AllPairsBfsLengths, AnyWorkerCountGivesTheSameRecords) {
  for (const std::uint64_t n : {std::uint64_t{128}, std::uint64_t{127}}) {
    CsrPicture p = random_picture(n, 16, 7 + n);
    if (n == 128) { ASSERT_EQ(p.targets.size(), 2048u); }
    StampedBfsScratch sc(n);
    std::vector<LengthsRecord> one_scratch;
    for (std::uint64_t s = 0; s < n; ++s) one_scratch.push_back(stamped_bfs_lengths_from_source(sc, p, s, kNoCutoff));
    for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
      tbb::task_arena arena(workers);
      std::vector<LengthsRecord> got;
      arena.execute([&] { got = all_pairs_bfs_lengths(p, n, kNoCutoff); });
      EXPECT_EQ(got, one_scratch) << n << " nodes, " << workers << " workers";
    }
  }
}

TEST(AllPairsBfsLengths, SmallShapes) {
  // path a-b-c: from a with cutoff 1, c is not listed
  auto path = qvx_test::graph_of({{"a", "b"}, {"b", "c"}});
  auto rec = all_pairs_shortest_path_length_kernel(path, 1);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].reached, (std::vector<HopCount>{{0, 0}, {1, 1}}));
  for (const auto& r : all_pairs_shortest_path_length_kernel(path, 0))
    EXPECT_EQ(r.reached, (std::vector<HopCount>{{static_cast<std::uint32_t>(r.source), 0}}));
  // directed: b is reachable from a, not a from b; a self-loop lists nothing twice
  auto d = qvx_test::digraph_of({{"a", "b"}, {"b", "b"}});
  auto drec = all_pairs_shortest_path_length_kernel(d, kNoCutoff);
  EXPECT_EQ(drec[0].reached, (std::vector<HopCount>{{0, 0}, {1, 1}}));
  EXPECT_EQ(drec[1].reached, (std::vector<HopCount>{{1, 0}}));
  EXPECT_TRUE(all_pairs_shortest_path_length_kernel(qvx_test::graph_of({}), kNoCutoff).empty());
}

// Random stores with holes: the kernel over the store's rows equals the search over its picture,
// and the per-source trees are those of the single-source kernel.
TEST(AllPairsBfs, StoresMatchTheSingleSourceKernels) {
  std::mt19937_64 rng(5959);
  for (int round = 0; round < 30; ++round) {
    FourStores st = FourStores::random(rng, 20, 30);
    std::optional<std::uint64_t> cutoff;
    if (round % 3 == 1) cutoff = rng() % 3;
    const CsrPicture gp = node_csr_picture(st.g), dp = node_csr_picture(st.d);
    EXPECT_EQ(all_pairs_shortest_path_length_kernel(st.g, cutoff), reference_records(gp, cutoff));
    EXPECT_EQ(all_pairs_shortest_path_length_kernel(st.d, cutoff), reference_records(dp, cutoff));
    const std::uint64_t limit = cutoff.value_or(kNoDepthLimit);
    const auto& nodes = st.g.node_table();
    const auto trees = all_pairs_bfs_paths(gp, nodes.live_count(), cutoff);
    ASSERT_EQ(trees.size(), nodes.live_count());
    for (const SourceTree& t : trees) EXPECT_EQ(t.edges, unweighted_tree_edges(st.g, *nodes.name_at(t.source), limit));
    const auto dtrees = all_pairs_bfs_paths(dp, st.d.node_table().live_count(), cutoff);
    for (const SourceTree& t : dtrees)
      EXPECT_EQ(t.edges, unweighted_tree_edges(st.d, *st.d.node_table().name_at(t.source), false, limit));
  }
}

// ---- every shortest path ----
using IndexPaths = std::vector<std::vector<std::uint32_t>>;

std::map<std::uint32_t, IndexPaths> paths_from(const std::vector<AllShortestPathsRecord>& all, std::uint64_t s) {
  std::map<std::uint32_t, IndexPaths> out;
  for (const auto& [t, paths] : all.at(s).targets) out[t] = paths;
  return out;
}

TEST(AllPairsAllShortestPaths, Shapes) {
  // a-b-c
  auto line = all_pairs_all_shortest_paths(node_csr_picture(qvx_test::graph_of({{"a", "b"}, {"b", "c"}})), 3);
  EXPECT_EQ(line[0].targets.size(), 2u);
  EXPECT_EQ(paths_from(line, 0), (std::map<std::uint32_t, IndexPaths>{{1, {{0, 1}}}, {2, {{0, 1, 2}}}}));
  EXPECT_EQ(line[2].targets.front().first, 1u);  // discovery order: b before a
  // 4-cycle a-b-c-d-a: two paths a..c, through b first
  auto ring = qvx_test::graph_of({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}});
  auto ringp = all_pairs_all_shortest_paths(node_csr_picture(ring), 4);
  EXPECT_EQ(paths_from(ringp, 0).at(2), (IndexPaths{{0, 1, 2}, {0, 3, 2}}));
  // a lone node reaches nothing; self-loops add nothing
  auto lone = all_pairs_all_shortest_paths(node_csr_picture(qvx_test::graph_of({{"v", "v"}})), 1);
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_TRUE(lone[0].targets.empty());
  // a->b, b->a
  auto two = all_pairs_all_shortest_paths(node_csr_picture(qvx_test::digraph_of({{"a", "b"}, {"b", "a"}})), 2);
  EXPECT_EQ(paths_from(two, 0), (std::map<std::uint32_t, IndexPaths>{{1, {{0, 1}}}}));
  EXPECT_TRUE(all_pairs_all_shortest_paths(CsrPicture{{0}, {}}, 0).empty());
}

// On random stores every listed path is a real walk of the rows as long as the hop count, the
// paths of a pair are distinct, their number is the count of shortest paths, and they are ordered
// by the queue position of their nodes from the end back.
void expect_every_shortest_path_once(const CsrPicture& p) {
  {
    const std::uint64_t n = p.offsets.size() - 1;
    const auto all = all_pairs_all_shortest_paths(p, n);
    for (std::uint64_t s = 0; s < n; ++s) {
      const LengthsRecord ref = reference_record(p, s, kNoCutoff);
      std::vector<std::uint64_t> dist(n, ~std::uint64_t{0}), count(n, 0), queue_pos(n, 0);
      for (std::size_t i = 0; i < ref.reached.size(); ++i) {
        dist[ref.reached[i].node] = ref.reached[i].hops;
        queue_pos[ref.reached[i].node] = i;
      }
      count[s] = 1;
      for (const HopCount& h : ref.reached)  // in distance order
        for (std::uint64_t k = p.offsets[h.node]; k < p.offsets[h.node + 1]; ++k)
          if (dist[p.targets[k]] == h.hops + 1u) count[p.targets[k]] += count[h.node];
      const auto& targets = all[s].targets;
      ASSERT_EQ(targets.size(), ref.reached.size() - 1);
      for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& [t, paths] = targets[i];
        EXPECT_EQ(t, ref.reached[i + 1].node);
        EXPECT_EQ(paths.size(), count[t]);
        EXPECT_EQ(std::set<std::vector<std::uint32_t>>(paths.begin(), paths.end()).size(), paths.size());
        for (const auto& path : paths) {
          ASSERT_EQ(path.size(), dist[t] + 1);
          EXPECT_EQ(path.front(), s);
          EXPECT_EQ(path.back(), t);
          for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            const auto b = p.targets.begin() + static_cast<std::ptrdiff_t>(p.offsets[path[k]]);
            const auto e = p.targets.begin() + static_cast<std::ptrdiff_t>(p.offsets[path[k] + 1]);
            EXPECT_NE(std::find(b, e, path[k + 1]), e);
          }
        }
        auto key = [&](const std::vector<std::uint32_t>& path) {
          std::vector<std::uint64_t> k;
          for (auto it = path.rbegin() + 1; it != path.rend(); ++it) k.push_back(queue_pos[*it]);
          return k;
        };
        for (std::size_t k = 0; k + 1 < paths.size(); ++k) EXPECT_LT(key(paths[k]), key(paths[k + 1]));
      }
    }
  }
}

TEST(AllPairsAllShortestPaths, RandomStoresListEveryShortestPathOnce) {
  std::mt19937_64 rng(124);
  for (int round = 0; round < 16; ++round) {
    FourStores st = FourStores::random(rng, 14, 20 + round * 2);
    expect_every_shortest_path_once(node_csr_picture(st.g));
    expect_every_shortest_path_once(node_csr_picture(st.d));
  }
}

// ---- the distance matrix ----
TEST(BfsDistanceMatrix, UnreachedCellsAndTheSourceColumn) {
  auto d = qvx_test::digraph_of({{"a", "b"}, {"c", "a"}});
  const std::vector<std::uint64_t> sources{1, 0};
  EXPECT_EQ(bfs_distance_matrix(d, sources, kNoCutoff), (std::vector<std::int32_t>{-1, 0, -1, 0, 1, -1}));
}

TEST(BfsDistanceMatrix, EveryNodeOfAMillionIsolatedNodesIsRefusedAtOnce) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  const std::uint64_t n = 1100000;
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  std::vector<std::uint64_t> sources(n);
  for (std::uint64_t i = 0; i < n; ++i) sources[i] = i;
  try {
    (void)bfs_distance_matrix(g, sources, kNoCutoff);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

// ---- the directed two-ended search ----
struct DirectedCase {
  Pairs edges;
  std::string s, t;
  std::optional<Names> path;
};

class DirectedTwoEnded : public ::testing::TestWithParam<DirectedCase> {};

TEST_P(DirectedTwoEnded, Path) {
  const DirectedCase& c = GetParam();
  EXPECT_EQ(bidirectional_bfs_path_directed(qvx_test::digraph_of(c.edges), c.s, c.t), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    BidirectionalBfsPathDirected, DirectedTwoEnded,
    ::testing::Values(DirectedCase{{{"s", "s"}}, "s", "s", Names{"s"}},          // self-loop, same node
                      DirectedCase{{{"s", "t"}}, "s", "t", Names{"s", "t"}},     // met in the first step
                      DirectedCase{{{"t", "s"}}, "s", "t", std::nullopt},        // only against the edge
                      DirectedCase{{{"s", "t"}}, "s", "x", std::nullopt},        // missing target
                      DirectedCase{{{"s", "t"}}, "x", "t", std::nullopt},        // missing source
                      DirectedCase{{{"t", "a"}, {"s", "b"}}, "s", "t", std::nullopt},
                      DirectedCase{{{"x", "s"}, {"t", "y"}}, "s", "t", std::nullopt},  // no successors
                      // two shortest paths s-a-t and s-b-t: the forward side reaches a first
                      DirectedCase{{{"s", "a"}, {"s", "b"}, {"a", "t"}, {"b", "t"}}, "s", "t",
                                   Names{"s", "a", "t"}}));

}  // namespace
