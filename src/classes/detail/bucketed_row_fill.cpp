#include "classes/detail/bucketed_row_fill.hpp"

#include <algorithm>

namespace qvx_classes::detail {

namespace {

// Rows of one range and their tails should fit in a core's second-level cache together.
constexpr std::size_t kRangeBytes = std::size_t{192} << 10;
constexpr std::size_t kMaxRanges = 2048;
constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

}  // namespace

BucketedRowFill::BucketedRowFill(std::vector<Row>& rows, std::size_t expected)
    : rows_(rows), chunk_(std::max<std::size_t>(1, std::min(expected, kMaxChunk))) {
  std::size_t entries = expected;
  for (const Row& r : rows) entries += r.size();
  const std::size_t n = std::max<std::size_t>(rows.size(), 1);
  const std::size_t row_bytes = sizeof(Row) + sizeof(RowEntry) * (entries / n + 1);
  std::size_t per_range = std::max<std::size_t>(kRangeBytes / row_bytes, 64);
  while ((std::size_t{1} << shift_) < per_range) ++shift_;
  while ((n >> shift_) + 1 > kMaxRanges) ++shift_;
  starts_.assign((n >> shift_) + 2, 0);
  pending_.reserve(chunk_);
  sorted_.resize(chunk_);
}

void BucketedRowFill::flush() {
  if (pending_.empty()) return;
  const unsigned s = shift_ + 32;
  // starts_[b + 1] counted the entries of range b as they came.
  for (std::size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
  // starts_[b] is now where range b begins; it advances to where range b ends while scattering.
  for (std::uint64_t e : pending_) sorted_[starts_[e >> s]++] = e;
  std::vector<Row>& rows = rows_;
  const std::size_t total = pending_.size();
  for (std::size_t k = 0; k < total; ++k) {
    const std::uint64_t e = sorted_[k];
    rows[e >> 32].push_back(static_cast<RowEntry>(e));
  }
  pending_.clear();
  std::fill(starts_.begin(), starts_.end(), 0);
}

}  // namespace qvx_classes::detail
