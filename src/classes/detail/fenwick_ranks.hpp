#pragma once
// The rank tree of the node tables: a Fenwick tree over live flags (1-based; entry 0 unused). Entry i
// counts the live positions among the (i AND -i) positions ending at position i-1. It answers how
// many live positions precede a position (prefix) and where the k-th live position is (select).

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx_classes::detail {

class FenwickRanks {
 public:
  // Linear-time build from the live flags of positions 0 to n-1.
  // Complexity: O(n).
  template <class IsLive>
  static FenwickRanks build(std::uint64_t n, IsLive&& is_live) {
    FenwickRanks t;
    t.tree_.assign(n + 1, 0);
    for (std::uint64_t s = 0; s < n; ++s) {
      if (is_live(s)) t.tree_[s + 1] = 1;
    }
    for (std::uint64_t i = 1; i <= n; ++i) {
      std::uint64_t j = i + (i & (~i + 1));
      if (j <= n) t.tree_[j] += t.tree_[i];
    }
    return t;
  }

  std::uint64_t positions() const noexcept { return tree_.size() - 1; }
  const std::vector<std::uint64_t>& entries() const noexcept { return tree_; }

  // Live positions among 0 .. pos-1. Complexity: O(log n).
  std::uint64_t prefix(std::uint64_t pos) const;
  // The position of the live entry with rank k (0-based), or none. Complexity: O(log n).
  std::optional<std::uint64_t> select(std::uint64_t k) const;
  // Appends one position, live or not. Complexity: O(log n).
  void push(bool live);
  // Drops the last position (entries never cover later positions, so the rest stays exact).
  void pop();
  // The live position `pos` becomes dead. Complexity: O(log n).
  void decrement(std::uint64_t pos);

 private:
  std::vector<std::uint64_t> tree_{0};
};

}  // namespace qvx_classes::detail
