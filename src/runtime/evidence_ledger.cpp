#include "runtime/evidence_ledger.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

namespace qvx::runtime {

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return b > kMax - a ? kMax : a + b; }
}  // namespace

void EvidenceLedger::push(DecisionRecord record) {
  if (records_.size() >= retained_capacity_) retain();
  records_.push_back(std::move(record));
}

// Drops the `allow` records of the older half in one in-place pass; the newer half and every
// `full_validate` or `fail_closed` record stay, in order.
void EvidenceLedger::retain() {
  const std::size_t n = records_.size();
  const auto half = records_.begin() + static_cast<std::ptrdiff_t>(n / 2);
  auto kept_end = std::remove_if(records_.begin(), half,
                                 [](const DecisionRecord& r) { return r.action == DecisionAction::allow; });
  const auto removed = static_cast<std::size_t>(half - kept_end);
  if (removed == 0) {
    retained_capacity_ = retained_capacity_ > kMax / 2 ? kMax : retained_capacity_ * 2;
    return;
  }
  std::move(half, records_.end(), kept_end);
  records_.resize(n - removed);
  retired_records_ = saturating_add(retired_records_, removed);
  const std::uint64_t left = records_.size();
  retained_capacity_ = std::max<std::uint64_t>(kDefaultCapacity, left > kMax / 2 ? kMax : 2 * left);
}

std::vector<DecisionRecord> EvidenceLedger::drain() noexcept {
  std::vector<DecisionRecord> out;
  out.swap(records_);
  return out;
}

}  // namespace qvx::runtime
