// The bit-parallel multi-source engine, its sinks, and the kernels on it (eccentricity family,
// closeness, harmonic): against a plain all-pairs breadth-first reference, and every route against
// every other bit for bit at the chunk boundaries with 1, 2 and all workers.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "algorithms/centrality/closeness.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "algorithms/distance/distance_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Rows of n nodes from undirected pairs (both directions, pair order).
CompactRows undirected_rows(std::uint32_t n, const Pairs& pairs) {
  std::vector<std::vector<std::uint32_t>> adj(n);
  for (const auto& [u, v] : pairs) {
    adj[u].push_back(v);
    // A self-loop is stored once in its row, while other pairs are stored at both ends.
    if (u != v) adj[v].push_back(u);
  }
  // Row i covers targets from offsets[i] up to offsets[i + 1], so there is one more offset than
  // nodes and the first is 0. The path 0-1-2 gives offsets 0, 1, 3, 4 and targets 1, 0, 2, 1.
  std::vector<std::uint32_t> offsets{0}, targets;
  for (const auto& row : adj) {
    targets.insert(targets.end(), row.begin(), row.end());
    offsets.push_back(static_cast<std::uint32_t>(targets.size()));
  }
  return CompactRows(std::move(offsets), std::move(targets));
}

// A sparse random graph with a few components and isolated nodes, self-loops and repeats.
Pairs random_pairs(std::uint32_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Pairs p;
  const std::uint32_t main = n - n / 10;  // the last tenth: small pieces and isolated nodes
  // Joining each node to an earlier one makes the first part a single connected tree. The extra
  // pairs that follow add cycles, repeats and loops.
  for (std::uint32_t i = 1; i < main; ++i) p.push_back({i, static_cast<std::uint32_t>(rng() % i)});
  for (std::uint32_t k = 0; k < main / 3; ++k)
    p.push_back({static_cast<std::uint32_t>(rng() % main), static_cast<std::uint32_t>(rng() % main)});
  // A step of three pairs two nodes and leaves the third alone. For n = 65 the main part ends at
  // 58, the pairs are 60-61 and 63-64, and 59 and 62 stay isolated.
  for (std::uint32_t i = main + 1; i + 1 < n; i += 3) p.push_back({i, i + 1});
  if (n > 3) p.push_back({1, 1});
  return p;
}

// Hop distances from every node by a plain breadth-first search (-1 unreached).
std::vector<std::vector<std::int64_t>> all_distances(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  std::vector<std::vector<std::int64_t>> d(n, std::vector<std::int64_t>(n, -1));
  for (std::uint64_t s = 0; s < n; ++s) {
    std::vector<std::uint64_t> q{s};
    d[s][s] = 0;
    // The queue grows inside the loop, so it is walked by index: push_back may move the storage
    // and would invalidate an iterator.
    for (std::size_t h = 0; h < q.size(); ++h)
      for (const std::uint32_t w : rows.row(q[h]))
        if (d[s][w] < 0) {
          d[s][w] = d[s][q[h]] + 1;
          q.push_back(w);
        }
  }
  return d;
}

// Compares the doubles byte for byte, because the routes must add their terms in the same order
// and not merely come close. Ordinary equality would also accept 0.0 for -0.0.
void expect_bits(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(0, std::memcmp(&got[i], &want[i], sizeof(double))) << "entry " << i << ": " << got[i] << " vs " << want[i];
}

// Runs f inside an arena with the given concurrency limit, so parallel work started by f is held
// to that many workers.
template <class F>
void with_workers(int workers, F&& f) {
  tbb::task_arena arena(workers);
  arena.execute(f);
}

// The last entry is at least 2 even on a single-core machine, where it only repeats the second.
std::vector<int> worker_counts() { return {1, 2, std::max(2, tbb::this_task_arena::max_concurrency())}; }

// ---- width chooser and gate ----

struct WidthCase {
  // Input node and worker counts, followed by the expected width in 64-bit words and whether that
  // leaves enough chunks for the workers.
  std::uint64_t n, workers;
  unsigned width;
  bool enough;
};

TEST(BitparWidth, ChooserTable) {
  // A chunk covers 64 sources per word. 1000 nodes at width 2 make 8 chunks, one for each of 8
  // workers, while width 3 would make only 6. At width 1 there are 16 chunks, which pass for 64
  // workers but not for 65, so up to four workers per chunk are accepted.
  const WidthCase cases[] = {{500, 33, 1, false}, {500, 32, 1, true}, {1000, 8, 2, true},      {1000, 64, 1, true},
                             {1000, 65, 1, false}, {500, 1, 8, true}, {500, 2, 7, true},       {100000, 200, 7, true},
                             {600, 1, 8, true},    {0, 1, 1, false}};
  for (const WidthCase& c : cases) {
    const BatchWidth bw = choose_bfs_batch_width(c.n, c.workers);
    EXPECT_EQ(bw.width, c.width) << c.n << " " << c.workers;
    EXPECT_EQ(bw.enough_chunks, c.enough) << c.n << " " << c.workers;
  }
}

TEST(BitparWidth, Gate) {
  // One node below 500 the automatic arm stays sequential, however many workers there are.
  EXPECT_EQ(bitpar_gate(499, ParallelArm::Auto, 64).route, BitparRoute::Sequential);
  EXPECT_EQ(bitpar_gate(499, ParallelArm::Chunked, 64).width, 8u);
  EXPECT_EQ(bitpar_gate(100, ParallelArm::Auto, 1).width, 2u);
  // The sequential width is the number of words needed for one bit per node: 448 is exactly 7
  // times 64, so 449 needs an eighth word and 100 needs two.
  EXPECT_EQ(bitpar_gate(449, ParallelArm::Auto, 1).width, 8u);
  EXPECT_EQ(bitpar_gate(448, ParallelArm::Auto, 1).width, 7u);
  EXPECT_EQ(bitpar_gate(10, ParallelArm::PerSource, 1).route, BitparRoute::PerSource);
  // 500 nodes with 33 workers: too few chunks for auto, chunked takes the pool anyway.
  EXPECT_EQ(bitpar_gate(500, ParallelArm::Auto, 33).route, BitparRoute::PerSource);
  // 500 nodes make 8 chunks at width 1, too few for 33 workers by the chooser's table. Asking for
  // chunks explicitly overrides that verdict but keeps the width.
  const BitparPlan chunked = bitpar_gate(500, ParallelArm::Chunked, 33);
  EXPECT_EQ(chunked.route, BitparRoute::Pool);
  EXPECT_EQ(chunked.width, 1u);
  // A single worker does not rule out the pool: from 500 nodes the route depends on the chunks,
  // and one worker always has enough here.
  EXPECT_EQ(bitpar_gate(500, ParallelArm::Auto, 1).route, BitparRoute::Pool);
}

// ---- the engine ----

// Records every (d, node-order position, mask words) a chunk reports.
template <unsigned W>
struct RecordingSink {
  // Lane numbers in the order the engine seeds them, one for each source in the chunk.
  std::vector<unsigned> seeded;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> reached;
  void seed_source(unsigned p) { seeded.push_back(p); }
  // The W mask words are copied out, so the record does not depend on the engine keeping them
  // unchanged after the call.
  void add_reached(std::uint64_t d, const std::uint64_t* m) { reached.push_back({d, std::vector<std::uint64_t>(m, m + W)}); }
};

TEST(BitparEngine, SixtyFifthSourceIsBitZeroOfWordOne) {
  // A star on node 0: level 1 reaches node 0 from the sources 1..64, node 64 being bit 0 of word 1.
  Pairs p;
  for (std::uint32_t i = 1; i < 65; ++i) p.push_back({0, i});
  const CompactRows rows = undirected_rows(65, p);
  // 65 sources need one bit more than a single word holds, which is the smallest case that uses
  // the second word.
  EXPECT_EQ(sequential_batch_width(65), 2u);
  // The scratch is sized by the node count of the rows, not by the number of sources in the chunk.
  BitparScratch<2> s(65);
  RecordingSink<2> sink;
  const BitparChunkStats st = bitpar_bfs_chunk<2>(s, rows, 0, 65, sink);
  ASSERT_EQ(sink.seeded.size(), 65u);
  // Since each node is also a source, the frontier holds all 65 nodes from the beginning.
  EXPECT_EQ(st.widest_frontier, 65u);
  // Level 1 commits the 64 leaves (each from source 0) and then node 0, from sources 1..64.
  ASSERT_EQ(sink.reached.size(), 65u + 64u);
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_EQ(sink.reached[k].first, 1u);
    // Source 0 is bit 0 of word 0, and it is the only source one step away from a leaf.
    EXPECT_EQ(sink.reached[k].second, (std::vector<std::uint64_t>{1, 0}));
  }
  // Node 0 is reached from every source but itself: word 0 has all bits except bit 0, and source
  // 64 fills bit 0 of word 1.
  EXPECT_EQ(sink.reached[64].second, (std::vector<std::uint64_t>{~std::uint64_t{1}, 1}));
  // Level 2: leaf v from every other leaf; source 64 sits in word 1 of leaves 1..63 only.
  for (std::size_t k = 65; k < sink.reached.size(); ++k) {
    EXPECT_EQ(sink.reached[k].first, 2u);
    // The last record is leaf 64. It cannot be newly reached from itself, so its second word is 0,
    // while the other leaves see source 64 there.
    EXPECT_EQ(sink.reached[k].second[1], k == sink.reached.size() - 1 ? 0u : 1u);
  }
  // lane_bit gives the word index and then the mask within that word, so lane 64 is word 1 with
  // mask 1.
  EXPECT_EQ(lane_bit(64).first, 1u);
  EXPECT_EQ(lane_bit(64).second, 1u);
}

TEST(BitparEngine, SingleNodeAndEmpty) {
  const CompactRows one = undirected_rows(1, {});
  BitparScratch<1> s(1);
  RecordingSink<1> sink;
  const BitparChunkStats st = bitpar_bfs_chunk<1>(s, one, 0, 1, sink);
  EXPECT_EQ(st.edges_scanned, 0u);
  EXPECT_EQ(st.widest_frontier, 1u);
  EXPECT_TRUE(sink.reached.empty());
  // A source counts as reaching itself at distance 0, which is why one lone node gives one reached
  // pair and a sum of 0.
  const BitparAsplTotals a = bitpar_aspl_sums(one);
  EXPECT_EQ(a.reached_pairs, 1u);
  EXPECT_EQ(a.distance_sum, 0u);
  // Rows without nodes must be accepted, and not even a source is counted.
  const BitparAsplTotals none = bitpar_aspl_sums(CompactRows());
  EXPECT_EQ(none.reached_pairs, 0u);
  std::vector<std::uint64_t> r, v;
  const BitparChunkStats empty = bitpar_closeness_sweep(CompactRows(), r, v);
  EXPECT_EQ(empty.edges_scanned, 0u);
  EXPECT_EQ(empty.widest_frontier, 0u);
}

TEST(BitparEngine, BrokenChunksAndRowsAreInternalFailures) {
  const CompactRows rows = undirected_rows(3, {{0, 1}, {1, 2}});
  BitparScratch<1> s(3);
  RecordingSink<1> sink;
  // An empty range of sources is refused rather than treated as nothing to do.
  EXPECT_THROW(bitpar_bfs_chunk<1>(s, rows, 2, 2, sink), qvx::Error);
  // The scratch was made for four nodes and the rows have three, and the engine requires an exact
  // match.
  BitparScratch<1> wrong(4);
  EXPECT_THROW(bitpar_bfs_chunk<1>(wrong, rows, 0, 1, sink), qvx::Error);
  EXPECT_THROW(CompactRows({0, 1}, {1}), qvx::Error);        // target past n
  EXPECT_THROW(CompactRows({0, 2, 1}, {0, 1}), qvx::Error);  // offsets out of order
  EXPECT_THROW(CompactRows({0, 1}, {0, 0}), qvx::Error);     // last offset short of the targets
  std::vector<std::uint64_t> reach(2);
  // Reach has two entries and the values only one. The sink fills both per source, so it must
  // refuse vectors of different lengths.
  std::vector<std::uint64_t> short_values(1);
  EXPECT_THROW((ClosenessSink<1>(reach, short_values)), qvx::Error);
}

// ---- the sinks ----

TEST(BitparSinks, PathAndTwoComponents) {
  const CompactRows path = undirected_rows(3, {{0, 1}, {1, 2}});
  const BitparAsplTotals a = bitpar_aspl_sums(path);
  // Ordered pairs are summed: 1 + 2 from one end, 1 + 1 from the middle and 2 + 1 from the other
  // end make 8. The 9 pairs include each node with itself.
  EXPECT_EQ(a.distance_sum, 8u);
  EXPECT_EQ(a.reached_pairs, 9u);
  std::vector<std::uint64_t> reach(3), sums(3), ecc(3);
  std::vector<double> inv(3);
  bitpar_closeness_sweep(path, reach, sums);
  EXPECT_EQ(sums, (std::vector<std::uint64_t>{3, 2, 3}));
  EXPECT_EQ(reach, (std::vector<std::uint64_t>{3, 3, 3}));
  bitpar_harmonic_sweep(path, reach, inv);
  // An end node adds 1 and 1/2, the middle one adds 1 twice, and the source's own distance 0 adds
  // no term.
  EXPECT_EQ(inv, (std::vector<double>{1.5, 2.0, 1.5}));
  bitpar_per_source_sweep<EccentricitySink, std::uint64_t>(path, 1, reach, ecc, false);
  EXPECT_EQ(ecc, (std::vector<std::uint64_t>{2, 1, 2}));

  const CompactRows two = undirected_rows(3, {{0, 1}});
  // The joined nodes reach two each and the isolated one reaches itself, 2 + 2 + 1.
  EXPECT_EQ(bitpar_aspl_sums(two).reached_pairs, 5u);
  bitpar_per_source_sweep<EccentricitySink, std::uint64_t>(two, 1, reach, ecc, false);
  // The vectors still hold the results for the path, so this also shows that a sweep overwrites
  // its output instead of adding to it.
  EXPECT_EQ(reach, (std::vector<std::uint64_t>{2, 2, 1}));
  // An isolated node has eccentricity 0 within its own component, not an error or an infinite
  // value.
  EXPECT_EQ(ecc, (std::vector<std::uint64_t>{1, 1, 0}));
  bitpar_closeness_sweep(two, reach, sums);
  EXPECT_EQ(sums, (std::vector<std::uint64_t>{1, 1, 0}));
  bitpar_harmonic_sweep(two, reach, inv);
  EXPECT_EQ(inv, (std::vector<double>{1.0, 1.0, 0.0}));
}

TEST(BitparSinks, HarmonicAddsOneTermPerNode) {
  // s-a-b with six leaves on b: 1 + 0.5 + six times 1/3, one addition at a time.
  Pairs p{{0, 1}, {1, 2}};
  for (std::uint32_t l = 3; l < 9; ++l) p.push_back({2, l});
  const CompactRows rows = undirected_rows(9, p);
  for (const BitparPlan plan : {BitparPlan{BitparRoute::PerSource, 1}, BitparPlan{BitparRoute::Sequential, 1},
                                BitparPlan{BitparRoute::Pool, 1}}) {
    const CentralityOutput out = harmonic_over_rows(rows, plan);
    ASSERT_EQ(out.value.size(), 9u);
    // Node 0 is s. Adding the leaves as one product, 6 times 1/3, would give exactly 3.5; the
    // extra last digit comes from rounding after each single addition, and every route must
    // reproduce it.
    EXPECT_EQ(out.value[0], 3.5000000000000004);
  }
  // With the sources in ascending order, the set-ordered paths add the same terms by increasing
  // distance and so must round the same way.
  const std::vector<std::uint64_t> order{0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(harmonic_spread(rows, order).value[0], 3.5000000000000004);
  EXPECT_EQ(harmonic_gather(rows, order).value[0], 3.5000000000000004);
}

// ---- every route, every width, every worker count ----

class BitparRoutes : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(BitparRoutes, SameAnswersAsReferenceAndEachOther) {
  const std::uint32_t n = GetParam();
  const CompactRows rows = undirected_rows(n, random_pairs(n, n));
  const auto d = all_distances(rows);
  std::vector<std::uint64_t> ecc_ref(n, 0), reach_ref(n, 0);
  std::vector<double> closeness_ref(n), harmonic_ref(n);
  for (std::uint32_t s = 0; s < n; ++s) {
    std::vector<std::int64_t> ds;
    for (std::uint32_t t = 0; t < n; ++t)
      if (d[s][t] >= 0) ds.push_back(d[s][t]);
    // Floating-point sums depend on order, and a breadth-first search meets nodes by increasing
    // distance, so the reference must add its terms in that order to match bit for bit.
    std::sort(ds.begin(), ds.end());
    // The list is never empty because it holds the source's own distance 0, so back is valid even
    // for an isolated node.
    ecc_ref[s] = static_cast<std::uint64_t>(ds.back());
    reach_ref[s] = ds.size();
    const std::uint64_t total = std::accumulate(ds.begin(), ds.end(), std::uint64_t{0});
    // The final formula is shared with the kernels, so this comparison tests the reach and
    // distance sums that go into it rather than the formula.
    closeness_ref[s] = closeness_from_sums(ds.size(), total, n, true);
    double h = 0.0;
    for (const std::int64_t x : ds)
      if (x > 0) h = h + 1.0 / static_cast<double>(x);
    harmonic_ref[s] = h;
  }
  const SourceEccentricities per_source = eccentricities_per_source(rows);
  EXPECT_EQ(per_source.eccentricity, ecc_ref);
  EXPECT_EQ(per_source.reached, reach_ref);
  expect_bits(closeness_over_rows(rows, {BitparRoute::PerSource, 1}, true).value, closeness_ref);
  expect_bits(harmonic_over_rows(rows, {BitparRoute::PerSource, 1}).value, harmonic_ref);
  for (const int workers : worker_counts()) {
    with_workers(workers, [&] {
      // Each width is forced regardless of what the chooser would pick, which covers chunks that
      // are mostly empty as well as several chunks per graph.
      for (unsigned w = 1; w <= 8; ++w) {
        // Only the eccentricity call takes this flag. The closeness and harmonic calls below go to
        // the pool in both rounds.
        for (const bool pool : {false, true}) {
          SCOPED_TRACE(testing::Message() << "n " << n << " workers " << workers << " W " << w << " pool " << pool);
          const SourceEccentricities e = eccentricities_bitpar(rows, w, pool);
          EXPECT_EQ(e.eccentricity, ecc_ref);
          EXPECT_EQ(e.reached, reach_ref);
          expect_bits(closeness_over_rows(rows, {BitparRoute::Pool, w}, true).value, closeness_ref);
          expect_bits(harmonic_over_rows(rows, {BitparRoute::Pool, w}).value, harmonic_ref);
        }
      }
      expect_bits(closeness_over_rows(rows, {BitparRoute::Sequential, sequential_batch_width(n)}, true).value,
                  closeness_ref);
      expect_bits(harmonic_over_rows(rows, {BitparRoute::Sequential, sequential_batch_width(n)}).value, harmonic_ref);
      // The per-source route goes to the pool from 500 nodes.
      expect_bits(harmonic_over_rows(rows, {BitparRoute::PerSource, 1}).value, harmonic_ref);
      // There is no reference for the form with the last flag off, so two routes are held against
      // each other instead.
      expect_bits(closeness_over_rows(rows, {BitparRoute::PerSource, 1}, false).value,
                  closeness_over_rows(rows, {BitparRoute::Pool, 3}, false).value);
    });
  }
}

// 64 and 65 lie on both sides of one word, 449 is the first size that needs eight words, and 499
// and 500 lie on both sides of the pool threshold. 600 exceeds the 512 sources of the widest
// chunk, so each width needs at least two.
INSTANTIATE_TEST_SUITE_P(ChunkBoundaries, BitparRoutes, ::testing::Values(1u, 2u, 64u, 65u, 449u, 499u, 500u, 600u));

// ---- the kernels on stores, every arm ----

Graph numbered_graph(std::uint32_t n, const Pairs& pairs) {
  Graph g(CompatibilityMode::strict);
  // Adding the nodes in numeric order first makes node i sit at position i, and keeps the isolated
  // ones that no pair mentions.
  for (std::uint32_t i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  for (const auto& [u, v] : pairs) g.add_edge(std::to_string(u), std::to_string(v), AttrMap());
  return g;
}

class KernelArms : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(KernelArms, EveryArmAndWorkerCountGivesTheSameBits) {
  const std::uint32_t n = GetParam();
  const Graph g = numbered_graph(n, random_pairs(n, 7 * n + 1));
  // The per-source answers, computed once outside the limited arenas, are the baseline that each
  // arm and worker count has to reproduce.
  const auto base_measures = distance_measures(g, ParallelArm::PerSource).value;
  const std::vector<double> base_closeness = closeness_centrality_kernel(g, ParallelArm::PerSource, true).value;
  const std::vector<double> base_harmonic = harmonic_centrality_arm_kernel(g, ParallelArm::PerSource).value;
  for (const int workers : worker_counts()) {
    with_workers(workers, [&] {
      for (const ParallelArm arm : {ParallelArm::Auto, ParallelArm::PerSource, ParallelArm::Chunked}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " workers " << workers << " arm " << int(arm));
        const auto m = distance_measures(g, arm).value;
        EXPECT_EQ(m.diameter, base_measures.diameter);
        EXPECT_EQ(m.radius, base_measures.radius);
        EXPECT_EQ(m.center, base_measures.center);
        EXPECT_EQ(m.periphery, base_measures.periphery);
        // The loop below indexes by n, so a wrong length has to stop the check before anything is
        // read past the end.
        ASSERT_EQ(m.eccentricities.size(), n);
        for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(m.eccentricities[i].eccentricity, base_measures.eccentricities[i].eccentricity);
        expect_bits(closeness_centrality_kernel(g, arm, true).value, base_closeness);
        expect_bits(harmonic_centrality_arm_kernel(g, arm).value, base_harmonic);
      }
    });
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkBoundaries, KernelArms, ::testing::Values(64u, 65u, 449u, 499u, 500u, 600u));

TEST(DistanceMeasures, NameOrderAndEmpty) {
  // Cycle on 1..12: name order puts "10", "11", "12" after "1".
  Graph g(CompatibilityMode::strict);
  // The remainder closes the cycle: 12 % 12 + 1 is 1, so node 12 links back to node 1.
  for (int i = 1; i <= 12; ++i) g.add_edge(std::to_string(i), std::to_string(i % 12 + 1), AttrMap());
  const auto m = distance_measures(g, ParallelArm::Auto).value;
  const std::vector<std::string> want{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"};
  // On a cycle of 12 each node is at most 6 steps from the others, so all have eccentricity 6 and
  // belong to both the center and the periphery. The lists then show the sort order alone.
  EXPECT_EQ(m.center, want);
  EXPECT_EQ(m.periphery, want);
  EXPECT_EQ(m.diameter, 6u);
  EXPECT_EQ(m.eccentricities.front().name, "1");
  // Bytes compare unsigned: a name starting with a byte above 0x7f comes after ASCII names.
  Graph h(CompatibilityMode::strict);
  h.add_edge("\xc3\xa9", "a", AttrMap());
  h.add_edge("ab", "\xc3\xa9", AttrMap());
  // The two-byte name sits between a and ab with eccentricity 1, while the two ends have 2 and
  // form the periphery.
  EXPECT_EQ(distance_measures(h, ParallelArm::Auto).value.periphery, (std::vector<std::string>{"a", "ab"}));
  const auto empty = distance_measures(Graph(CompatibilityMode::strict), ParallelArm::Auto);
  EXPECT_TRUE(empty.value.eccentricities.empty());
  // An empty graph reports a diameter of 0 instead of failing.
  EXPECT_EQ(empty.value.diameter, 0u);
}

// ---- set-ordered harmonic centrality ----

class HarmonicPaths : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(HarmonicPaths, GatherEqualsSpreadInTheGivenOrder) {
  const std::uint32_t n = GetParam();
  const CompactRows rows = undirected_rows(n, random_pairs(n, 3 * n));
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // A shuffled order makes the rounding differ from that of an ascending one, so a path that
  // ignored the given order could be caught.
  std::shuffle(order.begin(), order.end(), std::mt19937(n));
  const auto d = all_distances(rows);
  std::vector<double> want(n, 0.0);
  // Each source adds its term to every node it reaches before the next source starts, so a node's
  // sum is built in source order. The gathering path works per node and must still add in that
  // order.
  for (const std::uint64_t s : order)
    for (std::uint32_t u = 0; u < n; ++u)
      if (d[s][u] > 0) want[u] = 1.0 / static_cast<double>(d[s][u]) + want[u];
  expect_bits(harmonic_spread(rows, order).value, want);
  for (const int workers : worker_counts())
    with_workers(workers, [&] { expect_bits(harmonic_gather(rows, order).value, want); });
}

// 499 and 500 lie on both sides of the pool threshold, and 65 needs a second word.
INSTANTIATE_TEST_SUITE_P(Sizes, HarmonicPaths, ::testing::Values(3u, 65u, 499u, 500u, 600u));

TEST(HarmonicKernel, DirectedSumsTowardsTheNodeAndRepeatsCountOnce) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("0", "1", AttrMap());
  g.add_edge("1", "2", AttrMap());
  // Source 0 is listed twice. If it counted twice, node 1 would get 2.0 instead of 1.0.
  const std::vector<std::uint64_t> sources{2, 0, 1, 0};
  // Distances run from the sources to the node: nothing reaches node 0, node 1 gets 1 from node 0,
  // and node 2 gets 1 from node 1 and 1/2 from node 0.
  EXPECT_EQ(harmonic_centrality_kernel(g, sources).value, (std::vector<double>{0.0, 1.0, 1.5}));
  // Node 2 is reached by two nodes with distances adding up to 3, giving 2/3. Node 1 is reached by
  // one of the two others at distance 1, and that half share scales its 1 down to 0.5.
  EXPECT_EQ(closeness_centrality_kernel(g, true).value, (std::vector<double>{0.0, 0.5, 2.0 / 3.0}));
  // A 600-node directed path: the gathering path over predecessor rows equals the spreading one.
  DiGraph p(CompatibilityMode::strict);
  for (int i = 0; i + 1 < 600; ++i) p.add_edge(std::to_string(i), std::to_string(i + 1), AttrMap());
  std::vector<std::uint64_t> all(600);
  // Filling from the back gives the descending order 599 to 0, so the sources do not arrive in
  // node order.
  std::iota(all.rbegin(), all.rend(), 0);
  const std::vector<double> gathered = harmonic_centrality_kernel(p, all).value;
  all.push_back(0);  // a repeat: the spreading path, same list once deduplicated
  // Leaves out source 599 but keeps the repeated 0, so this list no longer covers the whole graph.
  std::vector<std::uint64_t> partial(all.begin() + 1, all.end());
  expect_bits(harmonic_spread(compact_rows(p, false), all).value, gathered);
  // Node 0 starts the path and has no incoming edge, so its sum is exactly 0 whichever sources are
  // given.
  EXPECT_EQ(harmonic_centrality_kernel(p, partial).value[0], 0.0);
  EXPECT_EQ(gathered[0], 0.0);
  // Only nodes 0 and 1 reach node 2, at distances 2 and 1, for 1/2 + 1.
  EXPECT_EQ(gathered[2], 1.5);
}

}  // namespace
