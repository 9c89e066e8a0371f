/*
 * Queries and updates follow the bits of an index: sums clear low bits downwards, decrements add
 * them upwards, and select descends by powers of two.
 */
#include "classes/detail/fenwick_ranks.hpp"

#include "runtime/error.hpp"

namespace qvx_classes::detail {
namespace {

std::uint64_t low_bit(std::uint64_t i) { return i & (~i + 1); }

}  // namespace

std::uint64_t FenwickRanks::prefix(std::uint64_t pos) const {
  if (pos >= tree_.size()) qvx::internal_failure("index out of bounds");
  std::uint64_t sum = 0;
  for (std::uint64_t b = pos; b != 0; b &= b - 1) sum += tree_[b];
  return sum;
}

std::optional<std::uint64_t> FenwickRanks::select(std::uint64_t k) const {
  const std::uint64_t n = positions();
  if (n == 0) return std::nullopt;
  std::uint64_t h = 1;
  while (h <= n / 2) h <<= 1;
  std::uint64_t p = 0, r = k + 1;
  // Grows p to the longest prefix with at most k live positions; flags 1,0,1 with k = 1 take h = 2
  // (r drops to 1), refuse h = 1, and give 2.
  for (; h != 0; h >>= 1) {
    if (p + h <= n && tree_[p + h] < r) {
      r -= tree_[p + h];
      p += h;
    }
  }
  // All n positions were passed, so at most k are live.
  if (p >= n) return std::nullopt;
  return p;
}

void FenwickRanks::push(bool live) {
  const std::uint64_t t = tree_.size();
  tree_.push_back(0);
  // The new entry covers low_bit(t) positions, so it is a difference of two prefixes, both ending
  // before t.
  tree_[t] = prefix(t - 1) + (live ? 1 : 0) - prefix(t - low_bit(t));
}

void FenwickRanks::pop() {
  if (tree_.size() <= 1) qvx::internal_failure("index out of bounds");
  tree_.pop_back();
}

void FenwickRanks::decrement(std::uint64_t pos) {
  const std::uint64_t n = positions();
  if (pos >= n) qvx::internal_failure("index out of bounds");
  // Only the bound is checked: a dead position would corrupt the counts.
  for (std::uint64_t i = pos + 1; i <= n; i += low_bit(i)) --tree_[i];
}

}  // namespace qvx_classes::detail
