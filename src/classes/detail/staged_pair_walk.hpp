#pragma once
// The hints of the index batches' edge loop for a pair walk that cannot be indexed ahead (the
// each_pair(emit) walks of the distinct-edge batches): each pair is held back for 2 * kAhead pairs,
// `far(a, b)` is called on its arrival (the row headers), `near(a, b)` kAhead pairs later (the row
// cells, through the headers by then in cache) and `place(a, b)` last, in arrival order. Pairs whose
// rows jump about a table beyond the core's own cache then find their lines loaded.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qvx_classes::detail {

// From this many bytes of rows and new entries the table no longer stays in a core's own cache
// (512 KiB on these machines) and the held-back walk pays for its copies. Tests lower it to reach it
// with small tables.
inline std::size_t staged_fill_min_bytes = std::size_t{512} << 10;

inline bool staged_fill_pays(std::size_t row_bytes, std::size_t entry_bytes) noexcept {
  return row_bytes + entry_bytes >= staged_fill_min_bytes;
}

template <class EachPair, class Far, class Near, class Place>
void staged_pair_walk(EachPair&& each_pair, Far&& far, Near&& near, Place&& place) {
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kHeld = 2 * kAhead;  // a power of two: the ring index is a mask
  std::pair<std::uint64_t, std::uint64_t> held[kHeld];
  std::size_t seen = 0;
  each_pair([&](std::uint64_t a, std::uint64_t b) {
    far(a, b);
    if (seen >= kAhead) {
      const auto& [na, nb] = held[(seen - kAhead) & (kHeld - 1)];
      near(na, nb);
    }
    auto& slot = held[seen & (kHeld - 1)];
    if (seen >= kHeld) place(slot.first, slot.second);
    slot = {a, b};
    ++seen;
  });
  for (std::size_t i = seen > kHeld ? seen - kHeld : 0; i < seen; ++i) {
    const auto& [a, b] = held[i & (kHeld - 1)];
    place(a, b);
  }
}

}  // namespace qvx_classes::detail
