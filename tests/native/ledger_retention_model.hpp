#pragma once
// The retention rule of an evidence ledger written plainly over a vector, for tests to hold a
// ledger against: at capacity, the older half's `allow` records go (the rest keep their order);
// when none go the capacity doubles, else it becomes twice what is left, at least the default.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/evidence_ledger.hpp"

namespace qvx_test {

struct ModelLedger {
  std::vector<qvx::runtime::DecisionRecord> records;
  std::uint64_t retired = 0;
  std::uint64_t capacity = qvx::runtime::EvidenceLedger::kDefaultCapacity;

  void push(qvx::runtime::DecisionRecord r) {
    if (records.size() >= capacity) {
      const std::size_t half = records.size() / 2;
      std::vector<qvx::runtime::DecisionRecord> next;
      for (std::size_t i = 0; i < records.size(); ++i)
        if (i >= half || records[i].action != qvx::runtime::DecisionAction::allow) next.push_back(records[i]);
      const std::size_t removed = records.size() - next.size();
      if (removed == 0) {
        capacity *= 2;
      } else {
        records = std::move(next);
        retired += removed;
        capacity = std::max<std::uint64_t>(qvx::runtime::EvidenceLedger::kDefaultCapacity, 2 * records.size());
      }
    }
    records.push_back(std::move(r));
  }
};

}  // namespace qvx_test
