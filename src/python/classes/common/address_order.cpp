#include "python/classes/common/address_order.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace qvx::python {

std::vector<AddressedCell> filled_cells_by_address(const RefCells& cells) {
  struct Item {
    std::uint64_t address;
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
    const std::uint64_t a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(o));
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    items.push_back({a, i});
  }
  if (items.size() < 4096) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.address < b.address; });
  } else {
    // Least significant digit first, stable, 11 bits a pass over the address less its low four bits
    // (objects are 16-byte aligned: those never differ); beyond four passes only the top bits of the
    // span order the items (nearby objects stay together, which is all a pass needs).
    constexpr unsigned kDigit = 11, kMaxPasses = 4, kAligned = 4;
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kDigit) - 1;
    const unsigned width = static_cast<unsigned>(std::bit_width((hi - lo) >> kAligned));
    const unsigned shift = width > kDigit * kMaxPasses ? width - kDigit * kMaxPasses : 0;
    const unsigned passes = (width - shift + kDigit - 1) / kDigit;
    std::vector<Item> other(items.size());
    std::vector<std::size_t> count(std::size_t{1} << kDigit);
    for (unsigned p = 0; p < passes; ++p) {
      const unsigned at = kAligned + shift + p * kDigit;
      auto digit = [&](const Item& it) { return ((it.address - lo) >> at) & kMask; };
      std::fill(count.begin(), count.end(), 0);
      for (const Item& it : items) ++count[digit(it)];
      std::size_t sum = 0;
      for (std::size_t& c : count) sum += std::exchange(c, sum);
      for (const Item& it : items) other[count[digit(it)]++] = it;
      items.swap(other);
    }
  }
  std::vector<AddressedCell> out;
  out.reserve(items.size());
  for (const Item& it : items) out.push_back({it.id, reinterpret_cast<PyObject*>(static_cast<std::uintptr_t>(it.address))});
  return out;
}

}  // namespace qvx::python
