#pragma once
// DijkstraScratch: a search's per-node state kept by a thread between calls, for the searches that
// run again and again on one cached picture (internal to their translation units). A value counts
// only while its stamp is the current generation, so a search starts from defaults without
// clearing arrays; the stamps are zeroed only when the generation wraps. Arrays only grow, so a
// warm thread allocates nothing per call. `kExact` adds an exact integer total per node.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/shortest_paths/exact_lengths.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::algo {

// A thread's scratch as its searches left it, for tests: its per-node capacity and its current
// generation (one step per prepared search until it wraps).
struct DijkstraScratchStats {
  std::uint64_t capacity = 0;
  std::uint32_t generation = 0;
};

}  // namespace qvx::algo

namespace qvx::algo::detail {

template <class Record, bool kExact>
struct DijkstraScratch {
  std::vector<Record> records;
  std::vector<WeightTotal> exact;  // kExact only; valid with the record
  std::vector<std::uint32_t> stamps;
  std::uint32_t generation = 0;
  WeightedHeap heap;
  std::vector<std::uint32_t> path;

  // Complexity: O(1) once the arrays hold n entries (O(n) when they grow or the generation wraps).
  void prepare(std::uint64_t n) {
    if (records.size() < n) {
      records.resize(n);
      if constexpr (kExact) exact.resize(n);
      stamps.resize(n, 0);
    }
    if (generation == std::numeric_limits<std::uint32_t>::max()) {
      std::fill(stamps.begin(), stamps.end(), 0u);
      generation = 0;
    }
    ++generation;
    heap.clear();
    path.clear();
  }
  Record get(std::uint32_t u) const { return stamps[u] == generation ? records[u] : Record{}; }
  void set_record(std::uint32_t u, const Record& r) {
    records[u] = r;
    stamps[u] = generation;
  }
  void set(std::uint32_t u, const Record& r, WeightTotal whole) requires kExact {
    exact[u] = whole;
    set_record(u, r);
  }
  WeightTotal exact_of(std::uint32_t u) const requires kExact { return stamps[u] == generation ? exact[u] : 0; }
  // The state is an array from the start (the NodeStateMap question of the shared search loops).
  static constexpr bool is_dense() noexcept { return true; }
  DijkstraScratchStats stats() const noexcept { return DijkstraScratchStats{records.size(), generation}; }
};

// The same for a record that carries its own generation (a `stamp` field), so that one read of
// one record tells whether it is current and what it holds; `Heap` is the search's fringe.
template <class Record, class Heap>
struct StampedScratch {
  std::vector<Record> records;
  std::uint32_t generation = 0;
  Heap heap;

  // Complexity: O(1) once the records hold n entries (O(n) when they grow or the generation wraps).
  void prepare(std::uint64_t n) {
    if (records.size() < n) records.resize(n);
    if (generation == std::numeric_limits<std::uint32_t>::max()) {
      for (Record& r : records) r.stamp = 0;
      generation = 0;
    }
    ++generation;
    heap.clear();
  }
  Record get(std::uint32_t u) const {
    const Record& r = records[u];
    return r.stamp == generation ? r : Record{};
  }
  void set_record(std::uint32_t u, Record r) {
    r.stamp = generation;
    records[u] = r;
  }
  void prefetch(std::uint32_t u) const noexcept { qvx::runtime::detail::prefetch_line(records.data() + u); }
};

}  // namespace qvx::algo::detail
