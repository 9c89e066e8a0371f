#pragma once
// Whether rows bucketed by owner (owner x's entries at [start[x], start[x + 1])) list some neighbour
// twice: the replays use it to tell a batch whose every pair comes once, so that each row can be
// built in one go.

#include <cstdint>
#include <limits>
#include <vector>

namespace qvx_classes::detail {

template <class Entry>
bool some_bucket_repeats(const std::vector<std::size_t>& start, const std::vector<Entry>& entries, std::size_t n) {
  std::vector<std::uint64_t> seen_in(n, std::numeric_limits<std::uint64_t>::max());
  for (std::size_t x = 0; x < n; ++x)
    for (std::size_t j = start[x]; j < start[x + 1]; ++j) {
      if (seen_in[entries[j].neighbor] == x) return true;
      seen_in[entries[j].neighbor] = x;
    }
  return false;
}

}  // namespace qvx_classes::detail
