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
