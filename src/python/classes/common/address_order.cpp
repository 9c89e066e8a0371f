#include "python/classes/common/address_order.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace qvx::python {

std::vector<std::size_t> filled_ids_by_address(const RefCells& cells) {
  struct Item {
    std::uint64_t key;
    std::size_t id;
  };
  // First the empty dicts are dropped, in id order with each object's first line loaded some cells
  // ahead: a graph whose rows were only walked holds one empty dict per edge, and sorting those
  // would cost more than the copy of the rest.
  constexpr std::size_t kAhead = 16;
  std::vector<Item> items;
  std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
  const std::size_t n = cells.extent();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (PyObject* ahead = cells.at(i + kAhead)) __builtin_prefetch(ahead);
    PyObject* o = cells.at(i);
    if (o == nullptr || (PyDict_Check(o) && PyDict_GET_SIZE(o) == 0)) continue;
    // Objects are 16-byte aligned: the low bits never differ.
    const std::uint64_t k = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(o)) >> 4;
    lo = std::min(lo, k);
    hi = std::max(hi, k);
    items.push_back({k, i});
  }
  std::vector<std::size_t> out;
  out.reserve(items.size());
  if (items.size() < 4096) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  } else {
    // Least significant digit first, stable, 11 bits a pass; beyond four passes only the top bits
    // of the span order the items (nearby objects stay together, which is all a pass needs).
    constexpr unsigned kDigit = 11, kMaxPasses = 4;
    const unsigned width = static_cast<unsigned>(std::bit_width(hi - lo));
    const unsigned shift = width > kDigit * kMaxPasses ? width - kDigit * kMaxPasses : 0;
    for (Item& it : items) it.key = (it.key - lo) >> shift;
    const unsigned passes = (width - shift + kDigit - 1) / kDigit;
    std::vector<Item> other(items.size());
    std::vector<std::size_t> count(std::size_t{1} << kDigit);
    for (unsigned p = 0; p < passes; ++p) {
      const unsigned at = p * kDigit;
      std::fill(count.begin(), count.end(), 0);
      for (const Item& it : items) ++count[(it.key >> at) & ((1U << kDigit) - 1)];
      std::size_t sum = 0;
      for (std::size_t& c : count) sum += std::exchange(c, sum);
      for (const Item& it : items) other[count[(it.key >> at) & ((1U << kDigit) - 1)]++] = it;
      items.swap(other);
    }
  }
  for (const Item& it : items) out.push_back(it.id);
  return out;
}

}  // namespace qvx::python
