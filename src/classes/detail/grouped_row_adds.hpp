#pragma once
// Row entries of a large batch, added once the keyed stores have filled their edge store: each row is
// sized once for what the batch adds to it (rows in slot order, so their entry blocks are laid out in
// that order), then the entries go in item order. A row's entries depend on that row's additions
// alone, in their order, so the rows come out as if the items had been added one entry at a time.
// Nothing is staged per entry: the items themselves say where their entries go.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// Batches from this many edges fill their edge store first and add the row entries afterwards.
inline constexpr std::size_t kGroupedRowsFrom = 256;

// `entries_of(i, f)` calls f(slot, neighbor, key, pair_new) for each row entry of item i (pair_new:
// the pair had no edge before the item, so the row lacks the neighbour), the same each time it is
// asked; add(row, neighbor, key, pair_new) adds one entry. Complexity: O(rows + items).
template <class Row, class EntriesOf, class Add>
void add_row_entries_sized(std::vector<Row>& rows, std::size_t count, EntriesOf&& entries_of, Add&& add) {
  {
    std::vector<std::uint64_t> gains(rows.size(), 0);
    for (std::size_t i = 0; i < count; ++i)
      entries_of(i, [&](std::uint64_t slot, std::uint64_t, std::uint64_t, bool) {
        if (slot >= rows.size()) qvx::internal_failure("index out of bounds");
        ++gains[slot];
      });
    // An empty row is sized exactly; a row that already has entries grows at least twofold, so that
    // many batches into one large row copy it a logarithmic number of times, not once per batch.
    for (std::size_t s = 0; s < rows.size(); ++s) {
      if (gains[s] == 0) continue;
      const std::size_t want = rows[s].size() + gains[s];
      if (want <= rows[s].capacity()) continue;
      rows[s].reserve(rows[s].size() == 0 ? want : std::max(want, 2 * rows[s].capacity()));
    }
  }
  // Each entry lands in a random row: the row's header is loaded some items ahead, then the line its
  // next entry goes to.
  constexpr std::size_t kRowAhead = 16, kEndAhead = 8;
  using qvx::runtime::detail::prefetch_line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kRowAhead < count)
      entries_of(i + kRowAhead, [&](std::uint64_t slot, std::uint64_t, std::uint64_t, bool) { prefetch_line(&rows[slot]); });
    if (i + kEndAhead < count)
      entries_of(i + kEndAhead, [&](std::uint64_t slot, std::uint64_t, std::uint64_t, bool) {
        prefetch_line(std::to_address(rows[slot].end()));
      });
    entries_of(i, [&](std::uint64_t slot, std::uint64_t neighbor, std::uint64_t key, bool pair_new) {
      add(rows[slot], neighbor, key, pair_new);
    });
  }
}

}  // namespace qvx_classes::detail
