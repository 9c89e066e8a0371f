// Canonical row order of the undirected store, for its copies and canonicalize_rows.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "classes/detail/canonical_rows.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/wide_rows.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace detail {


std::vector<Row> empty_rows_in_kept_block(std::size_t n) {
  std::vector<Row> rows;
  take_kept_block(rows, n);
  rows.resize(n);
  return rows;
}

std::vector<Row> canonical_rows_by_scatter(const std::vector<Row>& rows, bool& changed) {
  const std::uint64_t n = rows.size();
  std::vector<Row> fresh = empty_rows_in_kept_block(n);
  // Each result row is carved at its row's length (the rows are symmetric; a row that would take
  // more, or ends up with fewer, shows they are not, and the row-by-row build takes over). The
  // writes go through one pointer per row with the room left beside it, on one line; the room is
  // not of the entries' type, so a write to a row never makes the walk reload it.
  struct Room {
    RowEntry* next;
    std::size_t left;
  };
  static_assert(!std::is_same_v<std::size_t, RowEntry>);
  std::vector<Room> room(n, Room{nullptr, 0});
  {
    Row::ChunkCarver carver(entries_past_inline(rows));
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::size_t size = rows[j].size();
      if (size == 0) continue;
      room[j] = Room{carver.place(fresh[j], size), size};
    }
  }
  // Rows that are not symmetric go to the row-by-row build, which takes this array back.
  const auto by_rows = [&] {
    keep_block(fresh);
    return canonical_rows_by_rows(rows, changed);
  };
  bool moved = false;
  constexpr std::uint64_t kAhead = 8;  // rows sit in blocks of their own: load a few rows ahead
  for (std::uint64_t j = 0; j < n; ++j) {
    if (j + kAhead < n) {
      const Row& ahead = rows[j + kAhead];
      __builtin_prefetch(ahead.data());
      if (ahead.size() > 16) __builtin_prefetch(ahead.data() + 16);
    }
    const Row& row = rows[j];
    const std::size_t size = row.size();
    // Every smaller slot listing j has written j's lower part by now; no later row writes to j's.
    RowEntry* own = room[j].next;
    std::size_t own_left = room[j].left;
    std::size_t low = size - own_left;
    const RowEntry* src = row.data();
    for (std::size_t i = 0; i < size; ++i) {
      const RowEntry t = src[i];
      if (t >= n) qvx::internal_failure("index out of bounds");
      if (t < j) continue;
      if (own_left == 0) return by_rows();
      moved |= t != src[low];
      ++low;
      *own++ = t;
      --own_left;
      if (t == j) continue;
      Room& other = room[t];
      if (other.left == 0) return by_rows();
      *other.next++ = static_cast<RowEntry>(j);
      --other.left;
    }
    if (own_left != 0) return by_rows();
  }
  changed = moved || fresh != rows;
  return fresh;
}

std::vector<Row> canonical_rows_of(const std::vector<Row>& rows, bool& changed) {
  // In vector steps each row costs a few compress shuffles and a sorting network: less than the
  // scatter's random writes at every size (measured at 10^5 and 10^6 edges).
  if (wide_rows_available()) return canonical_rows_by_rows_wide(rows, changed);
  // The scatter writes at random into the result rows: while they fit in cache that beats sorting
  // each row's lower part; past it the misses dominate.
  constexpr std::size_t kScatterEntries = std::size_t{1} << 20;
  std::size_t entries = 0;
  for (const Row& row : rows) entries += row.size();
  return entries <= kScatterEntries ? canonical_rows_by_scatter(rows, changed) : canonical_rows_by_rows(rows, changed);
}

std::vector<Row> canonical_rows_by_rows(const std::vector<Row>& rows, bool& changed) {
  changed = false;
  const std::uint64_t n = rows.size();
  std::vector<Row> fresh = empty_rows_in_kept_block(n);
  Row::ChunkCarver carver(entries_past_inline(rows));
  std::vector<RowEntry> high;  // a row's entries t >= j, in order, while its lower ones are placed
  constexpr std::uint64_t kAhead = 8;  // rows sit in blocks of their own: load a few rows ahead
  for (std::uint64_t j = 0; j < n; ++j) {
    if (j + kAhead < n) {
      const Row& next = rows[j + kAhead];
      __builtin_prefetch(next.data());
      if (next.size() > 16) __builtin_prefetch(next.data() + 16);
    }
    const Row& row = rows[j];
    if (row.empty()) continue;
    // Lower entries first (they name the smaller slots that list j), sorted, then the rest in order.
    const std::size_t size = row.size();
    // Every entry of the result is written below.
    RowEntry* d = carver.place(fresh[j], size);
    const RowEntry* src = row.data();
    if (high.size() < size) high.resize(size);
    // Branch-free: whether an entry is below j is a coin toss on most graphs. Every entry is written
    // to both runs and only the right count moves on; the higher run then follows the lower one.
    std::size_t low = 0, top = 0;
    bool moved = false, unsorted = false, seen_high = false;
    RowEntry last_low = 0, widest = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const RowEntry t = src[i];
      widest = std::max(widest, t);
      const bool below = t < j;
      d[low] = t;
      high[top] = t;
      moved |= below & seen_high;
      unsorted |= below & (t < last_low);
      seen_high |= !below;
      last_low = below ? t : last_low;
      low += below;
      top += !below;
    }
    if (widest >= n) qvx::internal_failure("index out of bounds");
    std::copy(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(top), d + low);
    if (unsorted) sort_row_run(d, low, high.data());
    changed = changed || moved || unsorted;
  }
  return fresh;
}

}  // namespace detail

Graph Graph::clone_canonical() const {
  if (nodes_.has_holes()) {
    Graph g = clone();
    g.canonicalize_rows();
    return g;
  }
  Graph g = clone_without_rows();
  bool changed = false;
  std::vector<Row> fresh = detail::canonical_rows_of(adj_.rows(), changed);
  g.adj_.rows_mut() = std::move(fresh);
  if (changed) g.advance();
  return g;
}

}  // namespace qvx_classes
