// The records of a MultiGraph's copy both ways, written as runs from the pairs alone, agree with the
// records the single adds make arc by arc: every pair in turn, each of its keys, each of its one or
// two arcs. Seeded tables of pairs mix single edges, parallel edges below and past the static
// labels and self-loops, on ledgers that retire records in the middle of a run (the run's first
// records then go at once) and under both modes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "classes/detail/both_ways_records.hpp"
#include "runtime/runtime_policy.hpp"

namespace {

using namespace qvx::runtime;

struct Pair {
  bool loop;
  std::uint64_t keys;
};

void one_by_one(RuntimePolicy& p, const std::vector<Pair>& pairs) {
  for (const Pair& x : pairs)
    for (std::uint64_t k = 0; k < x.keys; ++k)
      for (int a = 0; a < (x.loop ? 1 : 2); ++a)
        p.record_decision_with(RecordText::fixed("add_edge"), x.loop ? 0.22 : 0.08, false, [&](EvidenceTerms& ev) {
          qvx_classes::detail::write_keyed_add_edge_evidence(ev, k, k + 1, qvx_classes::detail::kArcCreatedSignals,
                                                             false, false);
        });
}

void as_runs(RuntimePolicy& p, const std::vector<Pair>& pairs) {
  qvx_classes::detail::record_both_ways_runs(
      p, pairs.size(), [&](std::size_t i) { return pairs[i].loop; }, [&](std::size_t i) { return pairs[i].keys; });
}

void expect_same_ledgers(const RuntimePolicy& a, const RuntimePolicy& b, const std::string& what) {
  EXPECT_EQ(a.posterior(), b.posterior()) << what;
  EXPECT_EQ(a.decision_log().retired_records(), b.decision_log().retired_records()) << what;
  EXPECT_EQ(a.decision_log().retained_capacity(), b.decision_log().retained_capacity()) << what;
  const LedgerRecords ra = a.decision_log().records(), rb = b.decision_log().records();
  ASSERT_EQ(ra.size(), rb.size()) << what;
  for (std::size_t k = 0; k < ra.size(); ++k) {
    ASSERT_EQ(ra[k].operation, rb[k].operation) << what << " record " << k;
    ASSERT_EQ(ra[k].action, rb[k].action) << what << " record " << k;
    ASSERT_EQ(ra[k].evidence, rb[k].evidence) << what << " record " << k;
    ASSERT_EQ(ra[k].incompatibility_probability, rb[k].incompatibility_probability) << what << " record " << k;
  }
}

// Pairs of mostly one key; `multi_percent` of them parallel edges (2 to 5 keys, now and then 31 to
// 40, past the labels a run can borrow), `loop_percent` self-loops.
std::vector<Pair> random_pairs(std::mt19937& rng, std::size_t n, unsigned multi_percent, unsigned loop_percent) {
  std::vector<Pair> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t keys = 1;
    if (rng() % 100 < multi_percent) keys = rng() % 8 == 0 ? 31 + rng() % 10 : 2 + rng() % 4;
    out.push_back({rng() % 100 < loop_percent, keys});
  }
  return out;
}

struct Case {
  std::size_t history;  // records in the ledger before the copy's
  std::size_t pairs;
  unsigned multi_percent, loop_percent;
};

TEST(BothWaysRecords, RunsAgreeWithTheArcByArcRecords) {
  const Case cases[] = {
      {0, 0, 0, 0},        {0, 1, 100, 0},      {0, 1, 100, 100},    {0, 300, 10, 5},     {0, 300, 60, 30},
      {0, 5000, 10, 1},    {8000, 3000, 10, 2},  {8150, 200, 50, 0},  {8191, 40, 100, 0},  {20000, 9000, 25, 10},
      {3000, 12000, 3, 0}, {100, 2000, 0, 50},  {6000, 4000, 100, 0},
  };
  for (CompatibilityMode mode : {CompatibilityMode::strict, CompatibilityMode::hardened}) {
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
      for (const Case& c : cases) {
        std::mt19937 rng(seed * 1000 + static_cast<std::uint32_t>(c.pairs));
        const std::vector<Pair> pairs = random_pairs(rng, c.pairs, c.multi_percent, c.loop_percent);
        RuntimePolicy want(mode);
        for (std::size_t i = 0; i < c.history; ++i)
          want.record_decision(RecordText::fixed("history"), i % 9 == 0 ? 0.9 : 0.0, false, EvidenceTerms{});
        RuntimePolicy got = want.clone();
        one_by_one(want, pairs);
        as_runs(got, pairs);
        expect_same_ledgers(want, got,
                            "mode " + std::to_string(static_cast<int>(mode)) + " seed " + std::to_string(seed) +
                                " history " + std::to_string(c.history) + " pairs " + std::to_string(c.pairs));
      }
    }
  }
}

}  // namespace
