/*
 * Checks how kernel runs leave complexity witnesses. A collection switches recording on for its
 * thread, a state started meanwhile hashes the decisions it is given, and emitting that state puts
 * a record in the thread's ledger. Finishing the outermost collection returns the records in order
 * of emission and switches recording off. The remaining tests cover the ways a record must not
 * appear: no collection, an abandoned or finished one, another thread, or a ledger already in use.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/blake3.hpp"
#include "runtime/error.hpp"
#include "runtime/witness.hpp"

namespace {

using namespace qvx::runtime;

// Rebuilds the byte layout the digest is expected to cover: the length as eight bytes, lowest
// first, then the text itself. For "1" that is a byte 1, seven zero bytes and the character. The
// length keeps neighbouring strings from running together.
std::string framed(std::string_view s) {
  std::string out;
  const auto n = static_cast<std::uint64_t>(s.size());
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  out += s;
  return out;
}

// A toy kernel run: decides (node, from) pairs in order and emits as the given algorithm.
void run(ReferenceAlgorithm a, const std::vector<std::pair<std::string, std::string>>& decisions, std::uint64_t n = 3,
         std::uint64_t m = 2) {
  // Whether a state is active is settled when it starts, so the caller's collection must already
  // be open here; one opened between start and emission would come too late.
  WitnessState st = WitnessState::start(a);
  for (const auto& [node, from] : decisions) st.record_decision(node, from);
  emit_complexity_witness(a, n, m, std::move(st));
}

TEST(Witness, OffByDefaultAndInert) {
  EXPECT_FALSE(witness_collection_enabled());
  WitnessState st = WitnessState::start(ReferenceAlgorithm::Bfs);
  EXPECT_FALSE(st.is_active());
  st.record_decision("a", "b");
  // An inactive state ignores decisions, so the count stays at zero and not at one.
  EXPECT_EQ(st.observed_count(), 0u);
  emit_complexity_witness(ReferenceAlgorithm::Bfs, 1, 0, std::move(st));
  WitnessCollection c;
  EXPECT_TRUE(c.finish().empty());  // nothing emitted while off reached the ledger
}

TEST(Witness, RecordCarriesRunAndFramedDigest) {
  WitnessCollection c;
  ASSERT_TRUE(c.outermost());
  EXPECT_TRUE(witness_collection_enabled());
  run(ReferenceAlgorithm::Bfs, {{"1", "0"}, {"str:1:x", "1"}}, 4, 5);
  run(ReferenceAlgorithm::ConnectedComponents, {{"0", "component_root"}}, 7, 1);
  auto out = c.finish();
  EXPECT_FALSE(witness_collection_enabled());
  ASSERT_EQ(out.size(), 2u);
  const ComplexityWitness& w = out[0];
  EXPECT_FALSE(w.seed.has_value());
  // The runs pass no policy or dominant term; the record derives them from the algorithm, which is
  // why the second run below shows a different policy.
  EXPECT_EQ(w.policy, TieBreakPolicy::of(TieBreakTag::InsertionOrder));
  EXPECT_EQ(w.dominant_term, "n_plus_m");
  EXPECT_EQ(w.n, 4u);
  EXPECT_EQ(w.m, 5u);
  EXPECT_EQ(w.observed_count, 2u);
  // The digest covers node and then source for each decision, each string with its own length, in
  // the order they were recorded.
  EXPECT_EQ(w.decision_path_hash, blake3(framed("1") + framed("0") + framed("str:1:x") + framed("1")));
  EXPECT_EQ(out[1].policy, TieBreakPolicy::of(TieBreakTag::LexMin));
  EXPECT_EQ(out[1].observed_count, 1u);
}

// Runs 0 and 1 are identical and must agree. Run 2 swaps the decisions and run 3 joins "a" and "b"
// into one string, and both must change the digest.
TEST(Witness, DigestFollowsDecisionOrderAndFraming) {
  WitnessCollection c;
  run(ReferenceAlgorithm::Dfs, {{"a", "b"}, {"c", "d"}});
  run(ReferenceAlgorithm::Dfs, {{"a", "b"}, {"c", "d"}});
  run(ReferenceAlgorithm::Dfs, {{"c", "d"}, {"a", "b"}});
  run(ReferenceAlgorithm::Dfs, {{"ab", ""}, {"c", "d"}});  // same bytes, different framing
  run(ReferenceAlgorithm::Dfs, {});
  auto out = c.finish();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].decision_path_hash, out[1].decision_path_hash);
  EXPECT_NE(out[0].decision_path_hash, out[2].decision_path_hash);
  EXPECT_NE(out[0].decision_path_hash, out[3].decision_path_hash);
  // A run without decisions still emits a record, with a count of zero and a fixed digest.
  EXPECT_EQ(out[4].observed_count, 0u);
  EXPECT_EQ(to_hex(out[4].decision_path_hash), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(Witness, EmitByIdentity) {
  WitnessCollection c;
  WitnessState st = WitnessState::start(ReferenceAlgorithm::Kruskal);
  emit_complexity_witness(std::uint8_t{8}, 2, 1, std::move(st));
  WitnessState bad = WitnessState::start(ReferenceAlgorithm::Kruskal);
  // An unknown number throws and leaves no record behind, so the collection below holds just the
  // one emitted under number 8.
  EXPECT_THROW(emit_complexity_witness(std::uint8_t{12}, 2, 1, std::move(bad)), qvx::Error);
  auto out = c.finish();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].dominant_term, "m_log_m");
  EXPECT_EQ(out[0].policy, TieBreakPolicy::of(TieBreakTag::WeightThenLex));
}

TEST(Witness, NestedCollectionFeedsTheOutermost) {
  WitnessCollection outer;
  run(ReferenceAlgorithm::Bfs, {{"1", "0"}});
  {
    WitnessCollection inner;
    EXPECT_FALSE(inner.outermost());
    run(ReferenceAlgorithm::TopologicalSort, {{"1", "postorder"}});
    // The inner collection hands back nothing; its record stays in the ledger and comes out second
    // from the outer finish.
    EXPECT_TRUE(inner.finish().empty());
    EXPECT_TRUE(witness_collection_enabled());  // the inner end leaves the flag alone
  }
  EXPECT_TRUE(witness_collection_enabled());
  auto out = outer.finish();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].dominant_term, "n_plus_m");
}

TEST(Witness, AbandonedCollectionClearsFlagAndRecords) {
  {
    // Leaving the scope without finish must both switch recording off and empty the ledger, or the
    // next collection on this thread would start with a stale record.
    WitnessCollection c;
    run(ReferenceAlgorithm::Bfs, {{"1", "0"}});
  }  // as on an exception: no finish
  EXPECT_FALSE(witness_collection_enabled());
  EXPECT_EQ(detail::witness_ledger_size(), 0u);
}

// A state that outlives its collection (a resumable kernel driven later) must not leave a record in
// a ledger that no collection drains.
TEST(Witness, StateOutlivingItsCollectionLeavesNothing) {
  WitnessState late;
  {
    WitnessCollection c;
    late = WitnessState::start(ReferenceAlgorithm::Dfs);
    EXPECT_TRUE(c.finish().empty());
  }
  // Without an active state the emission would be dropped for being inactive, and the empty ledger
  // below would prove nothing about the ended collection.
  ASSERT_TRUE(late.is_active());
  late.record_decision("a", "b");
  emit_complexity_witness(ReferenceAlgorithm::Dfs, 0, 0, std::move(late));
  EXPECT_EQ(detail::witness_ledger_size(), 0u);
}

// Nor does a state moved to another thread, whose ledger nothing drains either.
TEST(Witness, StateMovedToAnotherThreadLeavesNothing) {
  WitnessCollection c;
  WitnessState st = WitnessState::start(ReferenceAlgorithm::Bfs);
  // Starts at 1 so that the check fails unless the thread really stored a zero. The join must come
  // before the value is read.
  std::size_t left = 1;
  std::thread t([&] {
    emit_complexity_witness(ReferenceAlgorithm::Bfs, 1, 0, std::move(st));
    left = detail::witness_ledger_size();
  });
  t.join();
  EXPECT_EQ(left, 0u);
  EXPECT_TRUE(c.finish().empty());
}

TEST(Witness, EmissionWhileLedgerInUseIsDropped) {
  WitnessCollection c;
  // The run inside the callback emits while the ledger is held, and its record is dropped without
  // an error. That run has one decision and the next has none, so a count of 0 below shows which
  // of the two survived.
  detail::with_witness_ledger_in_use([](void*) { run(ReferenceAlgorithm::Bfs, {{"1", "0"}}); }, nullptr);
  run(ReferenceAlgorithm::Dfs, {});
  auto out = c.finish();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].observed_count, 0u);
}

// Another thread has its own flag and ledger: what it runs is not collected by this thread.
TEST(Witness, OtherThreadsDoNotSeeTheFlag) {
  WitnessCollection c;
  // Both start as true, the wrong answer, so the thread has to overwrite them for the test to
  // pass.
  bool seen = true, active = true;
  std::thread t([&] {
    seen = witness_collection_enabled();
    WitnessState st = WitnessState::start(ReferenceAlgorithm::Bfs);
    active = st.is_active();
    emit_complexity_witness(ReferenceAlgorithm::Bfs, 1, 0, std::move(st));
  });
  t.join();
  EXPECT_FALSE(seen);
  EXPECT_FALSE(active);
  // This run on the collecting thread is the sole record expected; a size of 2 would mean the
  // other thread's run had leaked in.
  run(ReferenceAlgorithm::Bfs, {});
  EXPECT_EQ(c.finish().size(), 1u);
}

}  // namespace
