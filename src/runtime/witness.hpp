#pragma once
// Complexity witnesses: while collection is on for a thread, each run of an instrumented reference
// kernel on that thread leaves one record of how it broke its ties (policy, complexity tag, input
// size, decision count and a BLAKE3 digest of the ordered decisions).
//
// The flag and the ledger are thread-local. A kernel reads the flag once, at its start, on the
// calling thread, and feeds its decisions there, in order: pool threads have flags of their own
// (off), so work split over the pool must hand its decisions back to the calling thread to be fed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/blake3.hpp"
#include "runtime/reference_algorithms.hpp"
#include "runtime/tie_break_policy.hpp"

namespace qvx::runtime {

struct ComplexityWitness {
  std::optional<std::uint64_t> seed;  // of a randomised run; the kernels leave it empty
  TieBreakPolicy policy;
  std::string_view dominant_term;  // static text of the registry
  std::uint64_t n = 0;
  std::uint64_t m = 0;
  std::uint64_t observed_count = 0;
  Blake3Digest decision_path_hash{};
};

// The calling thread's witness flag. Complexity: O(1), one thread-local read.
bool witness_collection_enabled() noexcept;

// One kernel run's witness state. Inactive (nothing allocated, every call a no-op) unless the
// calling thread's flag was on when the run started; a state never changes between the two.
class WitnessState {
 public:
  WitnessState() noexcept = default;  // inactive
  WitnessState(WitnessState&&) noexcept = default;
  WitnessState& operator=(WitnessState&&) noexcept = default;

  // Reads the flag; active states get the given policy, a fresh hasher and a count of 0.
  static WitnessState start(const TieBreakPolicy& policy);
  // With the canonical policy of the algorithm's registry entry.
  static WitnessState start(ReferenceAlgorithm algorithm) { return start(canonical_policy(algorithm)); }

  bool is_active() const noexcept { return active_ != nullptr; }
  // Feeds the text framed as its byte length (unsigned 64-bit little-endian) followed by its bytes.
  void feed_text(std::string_view text) noexcept;
  void count_item() noexcept;
  // One tie-break decision: the node decided on, then the node it was reached from or a marker
  // text ("component_root", "postorder"); counts one item.
  void record_decision(std::string_view node, std::string_view from) noexcept {
    if (active_ == nullptr) return;
    feed_text(node);
    feed_text(from);
    count_item();
  }

  std::uint64_t observed_count() const noexcept { return active_ ? active_->observed_count : 0; }

 private:
  friend void emit_complexity_witness(ReferenceAlgorithm, std::uint64_t, std::uint64_t, WitnessState&&);
  struct Active {
    TieBreakPolicy policy;
    Blake3Hasher hasher;
    std::uint64_t observed_count = 0;
  };
  std::unique_ptr<Active> active_;
};

// Consumes the state: an inactive one does nothing; an active one becomes a witness appended to the
// calling thread's ledger. It is dropped when the ledger is in use at that moment, and when no
// collection is running on the calling thread (the state outlived its collection, or was moved to
// another thread).
// Complexity: O(1) plus the digest's final compressions (logarithmic in the bytes fed).
void emit_complexity_witness(ReferenceAlgorithm algorithm, std::uint64_t n, std::uint64_t m, WitnessState&& state);
// The same by reference-algorithm identity 0..11 (the index of its complexity tag); any other
// identity is an internal failure.
void emit_complexity_witness(std::uint8_t identity, std::uint64_t n, std::uint64_t m, WitnessState&& state);

// Witness collection for the lifetime of the object on the calling thread. The outermost one sets
// the flag and empties the ledger; a nested one (flag already on) changes nothing, so what runs
// inside it lands in the outermost collection.
class WitnessCollection {
 public:
  WitnessCollection();
  ~WitnessCollection();
  WitnessCollection(const WitnessCollection&) = delete;
  WitnessCollection& operator=(const WitnessCollection&) = delete;

  bool outermost() const noexcept { return outermost_; }
  // Outermost: takes every record out in emission order, leaving the ledger empty, and clears the
  // flag. Nested: an empty list. A collection left without `finish` (an exception) clears the
  // flag and drops its records.
  std::vector<ComplexityWitness> finish();

 private:
  bool outermost_;
  bool finished_ = false;
};

namespace detail {
// Records held by the calling thread's ledger.
std::size_t witness_ledger_size();
// Runs `fn` while the calling thread's ledger counts as in use, as a re-entrant access would.
void with_witness_ledger_in_use(void (*fn)(void*), void* arg);
}  // namespace detail

}  // namespace qvx::runtime
