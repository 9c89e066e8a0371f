// Copies of a ledger (plain, and with room for records to come) against the retention rule written
// plainly: the copy holds the source's records in order, and the records that are not `allow` stay
// through every retention after, whether the source's ring wraps, its capacity was raised, or its
// list of those records had to be given up when memory ran out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ledger_retention_model.hpp"
#include "refusing_allocator.hpp"
#include "runtime/evidence_ledger.hpp"

namespace {

using namespace qvx::runtime;

using Model = qvx_test::ModelLedger;

DecisionRecord rec(bool kept, std::uint64_t tag, bool owned) {
  DecisionRecord r;
  r.action = kept ? (tag % 2 ? DecisionAction::full_validate : DecisionAction::fail_closed) : DecisionAction::allow;
  r.ts_unix_ms = tag;
  r.operation = owned ? RecordText::owned("op#" + std::to_string(tag)) : RecordText::fixed("add_edge");
  r.evidence.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), -0.5});
  return r;
}

void expect_model(const EvidenceLedger& l, const Model& m) {
  ASSERT_EQ(l.records().size(), m.records.size());
  EXPECT_EQ(l.retired_records(), m.retired);
  EXPECT_EQ(l.retained_capacity(), m.capacity);
  EXPECT_TRUE(std::equal(l.records().begin(), l.records().end(), m.records.begin(), m.records.end()));
}

TEST(EvidenceLedgerCopies, CopiesKeepTheSourcesRecordsThroughTheRetentionsAfter) {
  std::mt19937_64 rng(162);
  int stale_rounds = 0;
  for (int round = 0; round < 400; ++round) {
    const bool large = round % 80 == 0;
    const std::uint64_t capacity = large ? EvidenceLedger::kDefaultCapacity : 6 + rng() % 60;
    const std::size_t count = static_cast<std::size_t>(rng() % (large ? 8000 : capacity));
    const unsigned kept_in_8 = static_cast<unsigned>(rng() % 9);  // share of records not `allow`, in eighths
    const auto kept = [&] { return rng() % 8 < kept_in_8; };
    std::vector<DecisionRecord> stored;
    Model m{{}, 3, capacity};
    for (std::size_t i = 0; i < count; ++i) {
      stored.push_back(rec(kept(), i, i % 7 == 0));
      m.records.push_back(stored.back());
    }
    EvidenceLedger src(std::move(stored), 3, capacity);
    // Pushes past the capacity leave the ring wrapped (retention moves its head) and may raise it.
    const std::size_t lead = static_cast<std::size_t>(rng() % 3 == 0 ? 0 : rng() % (3 * capacity));
    for (std::size_t i = 0; i < lead; ++i) {
      const DecisionRecord r = rec(kept(), 10000 + i, i % 5 == 0);
      src.push(r);
      m.push(r);
    }
    // A copy with room pushes without growing its ring: with memory refused, the list of its kept
    // records cannot take one more, and is rebuilt from the records when next needed.
    // (A ring of the first few slots is sized to its records: it has no room.)
    const bool stale = round % 3 == 0 && m.capacity > 16 && m.records.size() + 2 < m.capacity;
    if (stale) {
      EvidenceLedger roomy(src, static_cast<std::size_t>(m.capacity));
      const DecisionRecord r = rec(true, 50000, false);
      bool pushed = false;
      {
        qvx_test::Refused refused;
        try {
          roomy.push(r);
          pushed = true;
        } catch (const std::bad_alloc&) {
        }
      }
      ASSERT_TRUE(pushed);
      m.push(r);
      src = std::move(roomy);
      ++stale_rounds;
    }
    const std::size_t room = static_cast<std::size_t>(rng() % 2 ? rng() % (2 * capacity) : 0);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " stored, capacity " +
                 std::to_string(capacity) + ", " + std::to_string(lead) + " pushed, room " + std::to_string(room) +
                 (stale ? ", list given up" : ""));
    ASSERT_NO_FATAL_FAILURE(expect_model(src, m));
    EvidenceLedger plain(src);
    EvidenceLedger with_room(src, room);
    ASSERT_NO_FATAL_FAILURE(expect_model(plain, m));
    ASSERT_NO_FATAL_FAILURE(expect_model(with_room, m));
    // The copies go their own ways from the source: enough records after for two retentions at least.
    Model after = m;
    const std::size_t more = static_cast<std::size_t>(3 * std::max<std::uint64_t>(m.capacity, 16));
    for (std::size_t i = 0; i < more; ++i) {
      const DecisionRecord r = rec(i % 4 == 0, 900000 + i, false);
      plain.push(r);
      with_room.push(r);
      after.push(r);
    }
    ASSERT_NO_FATAL_FAILURE(expect_model(plain, after));
    ASSERT_NO_FATAL_FAILURE(expect_model(with_room, after));
    ASSERT_NO_FATAL_FAILURE(expect_model(src, m));
  }
  EXPECT_GT(stale_rounds, 50);
}

}  // namespace
