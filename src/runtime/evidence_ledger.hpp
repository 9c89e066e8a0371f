#pragma once
// The bounded decision log of one graph, or of one reader or writer call. Records stay in the order
// they were made; growth is bounded by retiring old `allow` records from the older half.

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/decision_record.hpp"

namespace qvx::runtime {

class EvidenceLedger {
 public:
  static constexpr std::uint64_t kDefaultCapacity = 8192;

  EvidenceLedger() = default;
  // A ledger restored as stored (no consistency check: the serialised form is trusted).
  EvidenceLedger(std::vector<DecisionRecord> records, std::uint64_t retired, std::uint64_t capacity)
      : records_(std::move(records)), retired_records_(retired), retained_capacity_(capacity) {}

  // Runs retention when the record count has reached the capacity, then appends.
  // Complexity: amortised O(1); a retention pass is O(n) and leaves room for about n more appends.
  void push(DecisionRecord record);
  // As push, with the record made in its place from the fields of DecisionRecord, in their order.
  template <class... Fields>
  void emplace(Fields&&... fields) {
    if (records_.size() >= retained_capacity_) retain();
    records_.emplace_back(std::forward<Fields>(fields)...);
  }

  // Takes every record out, oldest first; the retired count and the capacity stay.
  std::vector<DecisionRecord> drain() noexcept;

  const std::vector<DecisionRecord>& records() const noexcept { return records_; }
  std::uint64_t retired_records() const noexcept { return retired_records_; }
  std::uint64_t retained_capacity() const noexcept { return retained_capacity_; }

  friend bool operator==(const EvidenceLedger&, const EvidenceLedger&) = default;

 private:
  void retain();

  std::vector<DecisionRecord> records_;
  std::uint64_t retired_records_ = 0;
  std::uint64_t retained_capacity_ = kDefaultCapacity;
};

}  // namespace qvx::runtime
