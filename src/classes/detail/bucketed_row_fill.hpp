#pragma once
// Appends row entries that arrive scattered over many rows (random graphs: one endpoint of each new
// edge anywhere in the table) without a cache miss per entry: entries are gathered a chunk at a
// time, grouped by row range with a stable counting sort, and pushed range by range, so the rows
// of one range and their tails stay in cache while they fill. Every row receives its entries in
// the order they arrived, as pushing each one at once would.

#include <cstdint>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

class BucketedRowFill {
 public:
  // `expected` bounds the entries to come (it sizes the buffers, which are allocated here, before
  // any entry is pushed).
  BucketedRowFill(std::vector<Row>& rows, std::size_t expected);
  BucketedRowFill(const BucketedRowFill&) = delete;
  BucketedRowFill& operator=(const BucketedRowFill&) = delete;

  // The entry `value` for the row of slot `row` (< rows.size()).
  void add(std::uint32_t row, std::uint32_t value) {
    if (pending_.size() == chunk_) flush();
    pending_.push_back((std::uint64_t{row} << 32) | value);
    ++starts_[(row >> shift_) + 1];
  }
  // Pushes what is still pending; call once after the last add.
  void finish() { flush(); }

 private:
  void flush();

  std::vector<Row>& rows_;
  std::size_t chunk_;
  unsigned shift_ = 0;
  std::vector<std::uint64_t> pending_;
  std::vector<std::uint64_t> sorted_;
  std::vector<std::uint32_t> starts_;
};

// Below this many bytes of rows and new entries the rows stay in the outer caches, and pushing each
// entry at once is faster than grouping them (measured: Barabasi-Albert at 4x10^5 nodes, ~19 MB,
// is faster pushed; at 1.6x10^6, ~77 MB, and G(n, p) at 10^5 nodes and 5x10^6 edges, ~42 MB, grouped).
// Tests lower it to reach the grouped fill with small tables.
inline std::size_t grouped_fill_min_bytes = std::size_t{24} << 20;

// Whether a batch of `pairs` new edges over `rows` rows fills them through BucketedRowFill (when
// its pairs also turn out scattered).
inline bool grouped_fill_pays(std::size_t rows, std::size_t pairs) noexcept {
  constexpr std::size_t kMinPairs = std::size_t{1} << 15;
  return pairs >= kMinPairs && rows * sizeof(Row) + pairs * 2 * sizeof(RowEntry) >= grouped_fill_min_bytes;
}

// Tells from a sample of a pair stream whether its endpoints jump about the table (a random graph)
// rather than move along it (paths, grids, trees: each endpoint near one of the two pairs before).
class PairLocality {
 public:
  void see(std::uint64_t a, std::uint64_t b) noexcept {
    if ((seen_++ & 7) == 0) {
      ++sampled_;
      if (!near(a) || !near(b)) ++far_;
    }
    std::uint64_t* r = recent_ + ((seen_ & 1) << 1);
    r[0] = a;
    r[1] = b;
  }
  // More than a quarter of the sampled pairs had an endpoint far from the recent ones.
  bool scattered() const noexcept { return far_ * 4 > sampled_; }

 private:
  bool near(std::uint64_t x) const noexcept {
    for (std::uint64_t y : recent_)
      if (x - y + kReach <= 2 * kReach) return true;
    return false;
  }
  static constexpr std::uint64_t kReach = 64;
  std::uint64_t recent_[4] = {};
  std::size_t seen_ = 0;
  std::size_t sampled_ = 0;
  std::size_t far_ = 0;
};

}  // namespace qvx_classes::detail
