#pragma once
// An edge addition that may make its two ends before the edge goes in: memory running out after an
// end was made (the second end's name, the edge's entry, a row) must leave the store as before the
// call, so the ends made are taken back, the newest first.

#include <cstdint>
#include <utility>

namespace qvx_classes::detail {

// `make(i)` finds or makes end i (0: u, 1: v) and returns {slot, made}; `rest(a, b)` adds the edge
// between the ends and leaves nothing of it behind when it throws; `mark()` is what `take_back(slot,
// mark)` needs to undo the newest making, taken just before each end is made. A self-loop makes
// one end. Zero cost while nothing throws.
template <class Mark, class Make, class TakeBack, class Rest>
decltype(auto) make_ends_then(bool self_loop, Mark&& mark, Make&& make, TakeBack&& take_back, Rest&& rest) {
  const auto m0 = mark();
  const std::pair<std::uint64_t, bool> a = make(0);
  std::pair<std::uint64_t, bool> b = a;
  bool b_made = false;
  decltype(mark()) m1 = m0;
  try {
    if (!self_loop) {
      m1 = mark();
      b = make(1);
      b_made = b.second;
    }
    return rest(a, b);
  } catch (...) {
    if (b_made) take_back(b.first, m1);
    if (a.second) take_back(a.first, m0);
    throw;
  }
}

}  // namespace qvx_classes::detail
