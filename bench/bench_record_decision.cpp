// Times RuntimePolicy::record_decision, the call every graph mutation makes, and counts the heap
// allocations it makes beyond the ledger's own growth.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/runtime_policy.hpp"

namespace {
// Allocations are counted for the whole program, not per policy, so a reading means something only
// as the difference between two loads taken around the measured calls.
std::atomic<unsigned long long> g_allocs{0};
}

// Replacing the global form routes the library's and the containers' ordinary allocations through
// the counter as well. A request for zero bytes becomes one byte because malloc(0) may return
// null, and here null has to mean failure, which ends in bad_alloc.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so both the plain and the sized form must hand them back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qvx::runtime;
constexpr int kCalls = 1'000'000;

// `record(policy, observation)` records one decision.
template <class Record>
void run_recording(const char* label, Record record) {
  // Each variant gets a policy of its own, so no ledger contents carry over from the variant timed
  // before it.
  RuntimePolicy policy(CompatibilityMode::strict);
  // Warm the ledger to its steady state (it swings between 4097 and 8192 records).
  for (int i = 0; i < 10000; ++i) record(policy, 0.08);
  // Taken after the warm-up, which keeps the policy's construction and the first 10000 records out
  // of the count.
  const unsigned long long allocs_before = g_allocs.load();
  unsigned sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The observation cycles through 0.00 to 0.07: i = 13 gives 13 & 7 = 5, so 0.05. Summing the
  // returned decisions and printing the sum keeps the results in use.
  for (int i = 0; i < kCalls; ++i) sink += static_cast<unsigned>(record(policy, (i & 7) * 0.01));
  const auto t1 = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kCalls;
  // The counter is read while the arguments are evaluated, before printf runs, so whatever printf
  // allocates is not included. The ledger's own growth is included, spread over the calls: 250
  // allocations in a million calls would print as 0.000.
  std::printf("%-44s %8.1f ns/call  %6.3f allocations/call  (records kept %zu, retired %llu, sink %u)\n", label, ns,
              static_cast<double>(g_allocs.load() - allocs_before) / kCalls, policy.decision_log().records().size(),
              static_cast<unsigned long long>(policy.decision_log().retired_records()), sink);
}

// The evidence is made inside the recorded call, so building it counts towards both the time and
// the allocations of each call.
template <class F>
void run(const char* label, F make_evidence) {
  run_recording(label, [&](RuntimePolicy& policy, double x) {
    return policy.record_decision(RecordText::fixed("add_edge"), x, false, make_evidence());
  });
}

}  // namespace

int main() {
  run("record_decision, no evidence", [] { return EvidenceTerms{}; });
  run("record_decision, 4 fixed-text evidence terms", [] {
    EvidenceTerms v;  // the terms of add_edge: all inline, so nothing is allocated
    v.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), 0.0});
    v.push_back({RecordText::fixed("edge_attr_count"), RecordText::fixed("1"), 0.0});
    v.push_back({RecordText::fixed("left_autocreated"), RecordText::fixed("true"), 0.0});
    v.push_back({RecordText::fixed("right_autocreated"), RecordText::fixed("true"), 0.0});
    return v;
  });
  // The terms are written through a reference the policy passes in, instead of into a local list
  // that is then handed over. The texts match the four-term row above, so the two rows differ just
  // in how the evidence reaches the record.
  run_recording("record_decision_with, 4 terms written in place", [](RuntimePolicy& policy, double x) {
    return policy.record_decision_with(RecordText::fixed("add_edge"), x, false, [](EvidenceTerms& v) {
      v.emplace_back(RecordText::fixed("self_loop"), RecordText::fixed("false"), 0.0);
      v.emplace_back(RecordText::fixed("edge_attr_count"), RecordText::fixed("1"), 0.0);
      v.emplace_back(RecordText::fixed("left_autocreated"), RecordText::fixed("true"), 0.0);
      v.emplace_back(RecordText::fixed("right_autocreated"), RecordText::fixed("true"), 0.0);
    });
  });
  run("record_decision, 5 fixed-text evidence terms", [] {
    EvidenceTerms v;  // one past the inline capacity: one heap buffer, which the record takes over
    // Room for all five is taken at once, so the fifth push_back does not have to move four inline
    // terms to the heap.
    v.reserve(5);
    v.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), 0.0});
    v.push_back({RecordText::fixed("edge_attr_count"), RecordText::fixed("1"), 0.0});
    v.push_back({RecordText::fixed("left_autocreated"), RecordText::fixed("true"), 0.0});
    v.push_back({RecordText::fixed("right_autocreated"), RecordText::fixed("true"), 0.0});
    v.push_back({RecordText::fixed("edge_key"), RecordText::fixed("0"), 0.0});
    return v;
  });
  return 0;
}
