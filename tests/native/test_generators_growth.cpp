// The growth kernels' fast forms against their literal forms (GN's Fenwick choice against the
// rebuilt cumulative table, also on draws placed exactly on the table's entries; Barabási–Albert's
// running distinct count against the recount), and the MMIX stream's steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "generators/growth_models.hpp"
#include "runtime/mmix_lcg.hpp"

namespace {

using qvx::gen::IndexPairs;
using qvx::runtime::PythonRandom;

TEST(MmixLcg, StartsAtSeedPlusOneAndWrapsModulo64Bits) {
  qvx::runtime::MmixLcg a(0);
  EXPECT_EQ(a.next(), 6364136223846793005ull + 1442695040888963407ull);
  qvx::runtime::MmixLcg b(~std::uint64_t{0});  // seed + 1 wraps to 0
  EXPECT_EQ(b.next(), 1442695040888963407ull);
  EXPECT_EQ(b.next(), 1442695040888963407ull * 6364136223846793005ull + 1442695040888963407ull);
}

// The word whose tempered output is y.
std::uint32_t untemper(std::uint32_t y) {
  y ^= y >> 18;
  y ^= (y << 15) & 0xefc60000u;
  std::uint32_t t = y;
  for (int i = 0; i < 5; ++i) t = y ^ ((t << 7) & 0x9d2c5680u);
  y = t;
  for (int i = 0; i < 3; ++i) t = y ^ (t >> 11);
  return t;
}

// A stream whose random() calls return q * 2^-53 for each q given (at most 312 of them).
PythonRandom stream_of(const std::vector<std::uint64_t>& qs) {
  PythonRandom::Words words{};
  for (std::size_t i = 0; i < qs.size(); ++i) {
    words[2 * i] = untemper(static_cast<std::uint32_t>(qs[i] >> 26) << 5);
    words[2 * i + 1] = untemper(static_cast<std::uint32_t>(qs[i] & ((1u << 26) - 1)) << 6);
  }
  return PythonRandom::from_state(words, 0);
}

TEST(GnChoice, PlacedStreamGivesTheDrawsAsked) {
  PythonRandom r = stream_of({0, 1ull << 52, (1ull << 53) - 1, 12345});
  EXPECT_EQ(r.random(), 0.0);
  EXPECT_EQ(r.random(), 0.5);
  EXPECT_EQ(r.random(), 1.0 - 0x1p-53);
  EXPECT_EQ(r.random(), 12345 * 0x1p-53);
}

// Draws on the table entries S / total themselves (where it is a multiple of 2^-53), one step of
// 2^-53 either side, and 0.0: the entries the bisection and the tree descent could split on.
TEST(GnChoice, FenwickEqualsTheCumulativeTableOnBoundaryDraws) {
  const std::uint64_t n = 313;  // 311 draws
  std::mt19937_64 pick(7);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::uint64_t> qs;
    for (std::uint64_t source = 2; source < n; ++source) {
      const std::uint64_t total = 2 * (source - 1);
      const std::uint64_t s = 1 + pick() % total;
      const double entry = static_cast<double>(s) / static_cast<double>(total);
      auto q = static_cast<std::int64_t>(entry * 0x1p53);  // the entry, or the multiple just below it
      switch (pick() % 4) {
        case 0: q -= 1; break;
        case 1: q += 1; break;
        case 2: q = 0; break;
        default: break;
      }
      if (q < 0) q = 0;
      if (q >= (std::int64_t{1} << 53)) q = (std::int64_t{1} << 53) - 1;
      qs.push_back(static_cast<std::uint64_t>(q));
    }
    PythonRandom a = stream_of(qs), b = stream_of(qs);
    const IndexPairs literal = qvx::gen::gn_edges(n, a, true);
    const IndexPairs fast = qvx::gen::gn_edges(n, b, false);
    ASSERT_EQ(literal, fast) << "round " << round;
    EXPECT_EQ(a.position(), b.position());
  }
}

TEST(GnChoice, ZeroDrawLinksTheNewestNode) {
  PythonRandom r = stream_of({0, 0, 0});
  EXPECT_EQ(qvx::gen::gn_edges(5, r, false), (IndexPairs{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
}

class GrowthDifferential : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GrowthDifferential, GnFenwickEqualsTheLiteralTable) {
  for (const std::uint64_t n : {2ull, 3ull, 17ull, 640ull, 3000ull}) {
    PythonRandom a(GetParam()), b(GetParam());
    ASSERT_EQ(qvx::gen::gn_edges(n, a, true), qvx::gen::gn_edges(n, b, false)) << "n=" << n;
    EXPECT_EQ(a.words(), b.words());
    EXPECT_EQ(a.position(), b.position());
  }
}

TEST_P(GrowthDifferential, BarabasiAlbertRunningCountEqualsTheRecount) {
  for (const auto& [n, m] : {std::pair{2ull, 1ull}, {12ull, 1ull}, {40ull, 3ull}, {300ull, 7ull}, {90ull, 89ull}}) {
    PythonRandom a(GetParam()), b(GetParam());
    ASSERT_EQ(qvx::gen::barabasi_albert_edges(n, m, a, true), qvx::gen::barabasi_albert_edges(n, m, b, false))
        << "n=" << n << " m=" << m;
    EXPECT_EQ(a.position(), b.position());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GrowthDifferential, ::testing::Values(0, 1, 42, 4294967296ull, ~0ull));

TEST(BarabasiAlbert, TargetsAscendPerSourceAndAreDistinct) {
  PythonRandom r(3);
  const IndexPairs e = qvx::gen::barabasi_albert_edges(200, 5, r, false);
  ASSERT_EQ(e.size(), 5u * (200 - 6));
  for (std::size_t i = 0; i < e.size(); i += 5)
    for (std::size_t j = i + 1; j < i + 5; ++j) {
      EXPECT_EQ(e[j].first, e[i].first);
      EXPECT_LT(e[j - 1].second, e[j].second);
      EXPECT_LT(e[j].second, e[j].first);
    }
}

}  // namespace

namespace {

TEST(MmixLcg, JumpsEqualRepeatedSteps) {
  const auto jumps = qvx::runtime::MmixLcg::jumps<4>();
  for (const std::uint64_t seed : {0ull, 5ull, ~0ull}) {
    qvx::runtime::MmixLcg one(seed);
    const std::uint64_t x = one.state();
    for (int j = 0; j < 4; ++j) EXPECT_EQ(jumps[j].apply(x), one.next()) << "seed " << seed << " jump " << j + 1;
  }
}

// The block model's edges against the stream stepped once per pair, for row lengths on both sides of
// the four-lane stride.
TEST(BlockModel, LanesEqualOneStepPerPair) {
  const std::vector<std::uint64_t> sizes{3, 0, 5, 4};
  const std::vector<std::vector<double>> p{
      {0.5, 0.1, 0.9, 0.3}, {0.1, 0.2, 0.2, 0.2}, {0.9, 0.2, 0.25, 1.0}, {0.3, 0.2, 1.0, 0.0}};
  const std::vector<int> block{0, 0, 0, 2, 2, 2, 2, 2, 3, 3, 3, 3};
  for (const std::uint64_t seed : {0ull, 77ull, ~0ull}) {
    qvx::runtime::MmixLcg lcg(seed);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> want;
    for (std::uint64_t u = 0; u < 12; ++u)
      for (std::uint64_t v = u + 1; v < 12; ++v)
        if (static_cast<double>(lcg.next() >> 11) * 0x1p-53 < p[block[u]][block[v]]) want.emplace_back(u, v);
    const qvx_classes::Graph g = qvx::gen::stochastic_block_model_kernel(sizes, p, seed);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const auto& e : g.edges_ordered()) {
      const std::uint64_t a = std::stoull(std::string(e.u)), b = std::stoull(std::string(e.v));
      got.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << "seed " << seed;
    EXPECT_EQ(g.node_count(), 12u);
  }
}

}  // namespace
