#include "python/classes/common/address_order.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace qvx::python {

void sort_cells_by_address(std::vector<AddressedCell>& cells) {
  auto address = [](const AddressedCell& c) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c.object));
  };
  if (cells.size() < 4096) {
    std::sort(cells.begin(), cells.end(), [&](const AddressedCell& a, const AddressedCell& b) {
      return address(a) != address(b) ? address(a) < address(b) : a.id < b.id;
    });
    return;
  }
  std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
  for (const AddressedCell& c : cells) {
    lo = std::min(lo, address(c));
    hi = std::max(hi, address(c));
  }
  // Least significant digit first, stable, over the page number of each object within the span:
  // a pass over the result meets every page once, and within a page the hardware's own prefetch
  // covers the order. Digits of at most 10 bits keep the scatter to as many streams as the
  // translation buffer holds pages; beyond three passes only the top bits of the span order the
  // cells (nearby pages stay together, which is all a pass needs).
  constexpr unsigned kMaxDigit = 10, kMaxPasses = 3, kPage = 12;
  const unsigned width = static_cast<unsigned>(std::bit_width((hi - lo) >> kPage));
  const unsigned shift = width > kMaxDigit * kMaxPasses ? width - kMaxDigit * kMaxPasses : 0;
  const unsigned passes = std::max(1u, (width - shift + kMaxDigit - 1) / kMaxDigit);
  // Digits of equal width, as few bits each as the passes allow.
  const unsigned digit_bits = std::max(1u, (width - shift + passes - 1) / passes);
  const std::uint64_t mask = (std::uint64_t{1} << digit_bits) - 1;
  std::vector<AddressedCell> other(cells.size());
  std::vector<std::size_t> count(std::size_t{1} << digit_bits);
  for (unsigned p = 0; p < passes; ++p) {
    const unsigned at = kPage + shift + p * digit_bits;
    auto digit = [&](const AddressedCell& c) { return ((address(c) - lo) >> at) & mask; };
    std::fill(count.begin(), count.end(), 0);
    for (const AddressedCell& c : cells) ++count[digit(c)];
    std::size_t sum = 0;
    for (std::size_t& c : count) sum += std::exchange(c, sum);
    for (const AddressedCell& c : cells) other[count[digit(c)]++] = c;
    cells.swap(other);
  }
}

std::vector<AddressedCell> filled_cells_by_address(const RefCells& cells) {
  // First the empty dicts are dropped, in id order with each object's first line loaded some cells
  // ahead: a graph whose rows were only walked holds one empty dict per edge, and sorting those
  // would cost more than the copy of the rest.
  constexpr std::size_t kAhead = 16;
  std::vector<AddressedCell> out;
  const std::size_t n = cells.extent();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (PyObject* ahead = cells.at(i + kAhead)) __builtin_prefetch(ahead);
    PyObject* o = cells.at(i);
    if (o == nullptr || (PyDict_Check(o) && PyDict_GET_SIZE(o) == 0)) continue;
    out.push_back({i, o});
  }
  sort_cells_by_address(out);
  return out;
}

}  // namespace qvx::python
