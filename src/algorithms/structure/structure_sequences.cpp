/*
 * Decides whether given numbers can be the degrees of a simple graph, a simple digraph (as pairs),
 * a multigraph without loops, or one with loops. The first two sort in descending order and check
 * one inequality per prefix length k, moving members one at a time out of a CappedSums that holds
 * the rest. The last two need only the total and, without loops, the largest value.
 */
#include <algorithm>
#include <functional>
#include <utility>

#include "algorithms/structure/structure.hpp"

namespace qvx::algo {

namespace {

using U128 = unsigned __int128;

U128 sum_of(const std::vector<std::uint64_t>& d) {
  U128 s = 0;
  for (std::uint64_t x : d) s += x;
  return s;
}

// A multiset of values below `n`: sum over it of min(value, c) in O(log n), so that the
// inequalities cost O(n log n) in all rather than O(n^2).
class CappedSums {
 public:
  explicit CappedSums(std::uint64_t n) : count_(n + 1, 0), sum_(n + 1, 0) {}
  void add(std::uint64_t v, int sign) {
    // Fenwick tree step: i & (~i + 1) is the lowest set bit of i. Value v sits at v + 1, since
    // position 0 would never advance.
    for (std::uint64_t i = v + 1; i < count_.size(); i += i & (~i + 1)) {
      count_[i] += sign;
      sum_[i] += sign * static_cast<std::int64_t>(v);
    }
  }
  // Sum of min(v, c) over the members.
  U128 capped(std::uint64_t c) const {
    const auto [below_count, below_sum] = below(c);
    // For members 1, 2, 4 and c = 3 this is (1 + 2) + 3 * 1 = 6.
    return static_cast<U128>(below_sum) + static_cast<U128>(c) * static_cast<U128>(size_ - below_count);
  }
  void insert(std::uint64_t v) { add(v, 1), ++size_; }
  void erase(std::uint64_t v) { add(v, -1), --size_; }

 private:
  // (members below c, their sum).
  std::pair<std::int64_t, std::int64_t> below(std::uint64_t c) const {
    std::int64_t k = 0, s = 0;
    for (std::uint64_t i = std::min<std::uint64_t>(c, count_.size() - 1); i > 0; i -= i & (~i + 1)) {
      k += count_[i];
      s += sum_[i];
    }
    return {k, s};
  }
  std::vector<std::int64_t> count_;
  std::vector<std::int64_t> sum_;
  std::int64_t size_ = 0;
};

}  // namespace

bool is_graphical_kernel(const std::vector<std::uint64_t>& degrees) {
  const std::uint64_t n = degrees.size();
  if (n == 0) return true;
  if ((sum_of(degrees) & 1) != 0) return false;
  std::vector<std::uint64_t> d = degrees;
  std::sort(d.begin(), d.end(), std::greater<>());
  if (d[0] >= n) return false;
  CappedSums tail(n);
  for (std::uint64_t x : d) tail.insert(x);
  U128 left = 0;
  for (std::uint64_t k = 1; k <= n; ++k) {
    left += d[k - 1];
    // Erased before the sum is read, so tail holds only entries after the first k. For 3, 3, 1, 1
    // at k = 2, left is 6 and right is 2 + 2 = 4: not graphical.
    tail.erase(d[k - 1]);
    const U128 right = static_cast<U128>(k) * (k - 1) + tail.capped(k);
    if (left > right) return false;
  }
  return true;
}

bool is_digraphical_kernel(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  const std::uint64_t n = pairs.size();
  if (n == 0) return true;
  U128 first = 0;
  U128 second = 0;
  for (const auto& [a, b] : pairs) {
    first += a;
    second += b;
  }
  if (first != second) return false;
  for (const auto& [a, b] : pairs)
    if (a >= n || b >= n) return false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> p = pairs;
  std::sort(p.begin(), p.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  CappedSums head(n);
  CappedSums tail(n);
  for (const auto& x : p) tail.insert(x.second);
  U128 left = 0;
  for (std::uint64_t k = 1; k <= n; ++k) {
    left += p[k - 1].first;
    tail.erase(p[k - 1].second);
    head.insert(p[k - 1].second);
    // Without self-loops, a node among the first k meets at most k - 1 of them, hence the lower
    // cap for head.
    const U128 right = head.capped(k - 1) + tail.capped(k);
    if (left > right) return false;
  }
  return true;
}

bool is_multigraphical_kernel(const std::vector<std::uint64_t>& degrees) {
  if (degrees.empty()) return true;
  const U128 sum = sum_of(degrees);
  if ((sum & 1) != 0) return false;
  const std::uint64_t top = *std::max_element(degrees.begin(), degrees.end());
  // Each edge at the largest node needs an end elsewhere: 4, 1, 1 fails, as 2 < 4.
  return sum - top >= top;
}

bool is_pseudographical_kernel(const std::vector<std::uint64_t>& degrees) { return (sum_of(degrees) & 1) == 0; }

}  // namespace qvx::algo
