#pragma once
// NodeStateMap: one value per node of a graph, by dense node index, for the per-node state of a
// search (visited flags, tentative distances, predecessors). A search that touches a handful of
// nodes of a large graph should not pay for n entries, and one that touches most of them should not
// pay for hashing: the map starts as a hash map and turns, once, into a dense vector of n entries
// when it holds more than threshold_for(n) entries.

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

template <class V>
class NodeStateMap {
 public:
  // Complexity: O(1); nothing of size n is allocated before the migration.
  NodeStateMap(std::uint64_t node_count, V default_value)
      : node_count_(node_count), threshold_(threshold_for(node_count)), default_(std::move(default_value)) {}

  // 64 below 2080 nodes, n / 32 from there (2079 gives 64, 2080 gives 65).
  static constexpr std::uint64_t threshold_for(std::uint64_t n) noexcept { return n >= 2080 ? n / 32 : 64; }

  // Complexity: O(1) (expected, while sparse). Reads never change the map.
  V get(std::uint64_t i) const {
    if (!dense_.empty()) return dense_.at_checked(i);
    auto it = sparse_.find(i);
    return it == sparse_.end() ? default_ : it->second;
  }

  void set_opt_index(std::uint64_t i, std::uint64_t v) requires std::same_as<V, std::optional<std::uint64_t>> {
    set(i, V(v));
  }
  void set_byte(std::uint64_t i, bool v) requires std::same_as<V, bool> { set(i, v); }
  void set_f64(std::uint64_t i, double v) requires std::same_as<V, double> { set(i, v); }
  void set_u64(std::uint64_t i, std::uint64_t v) requires std::same_as<V, std::uint64_t> { set(i, v); }
  void set_u32(std::uint64_t i, std::uint32_t v) requires std::same_as<V, std::uint32_t> { set(i, v); }
  // A record of several fields (a search's distance, parent and flag together: one entry per node
  // instead of one per field).
  void set_record(std::uint64_t i, V v) requires(std::is_class_v<V> && std::is_trivially_copyable_v<V>) { set(i, v); }
  // Exact integer path lengths of the weighted searches (a 128-bit unsigned integer).
  void set_total(std::uint64_t i, V v) requires(sizeof(V) == 16 && !std::is_class_v<V>) { set(i, v); }

  // Room for `entries` sparse entries at once, so that a search expected to touch that many does
  // not rehash on the way (capped at the migration threshold).
  void reserve_sparse(std::size_t entries) {
    if (dense_.empty()) sparse_.reserve(entries < threshold_ ? entries : threshold_);
  }
  bool is_dense() const noexcept { return !dense_.empty(); }
  // Asks for the cache line of i's entry ahead of its read (a hint; nothing while sparse).
  void prefetch(std::uint64_t i) const noexcept {
    if (i < dense_.size()) qvx::runtime::detail::prefetch_line(dense_.data() + i);
  }
  std::uint64_t node_count() const noexcept { return node_count_; }
  std::uint64_t threshold() const noexcept { return threshold_; }
  std::size_t sparse_size() const noexcept { return sparse_.size(); }

 private:
  // Flags take a byte each: a plain array access, not a bit of a packed word.
  using Stored = std::conditional_t<std::is_same_v<V, bool>, std::uint8_t, V>;
  // A vector whose element reads check the index: a bad index is a caller's broken invariant.
  struct Dense : std::vector<Stored> {
    V at_checked(std::uint64_t i) const {
      if (i >= this->size()) qvx::internal_failure("index out of bounds");
      return static_cast<V>((*this)[i]);
    }
  };

  // Complexity: O(1) expected; the one migration is O(n + entries).
  void set(std::uint64_t i, V v) {
    if (!dense_.empty()) {
      if (i >= dense_.size()) qvx::internal_failure("index out of bounds");
      dense_[i] = static_cast<Stored>(std::move(v));
      return;
    }
    sparse_.insert_or_assign(i, std::move(v));
    if (sparse_.size() > threshold_) migrate();
  }

  void migrate() {
    dense_.assign(node_count_, static_cast<Stored>(default_));
    for (auto& [k, w] : sparse_) {
      if (k >= node_count_) qvx::internal_failure("index out of bounds");
      dense_[k] = static_cast<Stored>(std::move(w));
    }
    sparse_.clear();  // keeps its buckets
  }

  Dense dense_;
  std::unordered_map<std::uint64_t, V> sparse_;
  std::uint64_t node_count_;
  std::uint64_t threshold_;
  V default_;
};

}  // namespace qvx::algo
