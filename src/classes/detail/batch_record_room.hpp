#pragma once
// The room of the summary records a batch writes after its edges (or nodes) went in, made before
// the batch changes its graph: the ledger's slots for the records and the decimal texts of the
// counts they carry. Writing the records then allocates nothing, so memory running out stops the
// batch before its first change or not at all, never between its edges and their records.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/decision_record.hpp"
#include "runtime/index_label.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

class BatchRecordRoom {
 public:
  static constexpr std::size_t kMaxCounts = 2;

  // Room for `records` records carrying `counts` (at most kMaxCounts) counts between them.
  BatchRecordRoom(qvx::runtime::RuntimePolicy& policy, std::size_t records, std::size_t counts = 1) {
    for (std::size_t i = 0; i < counts && i < kMaxCounts; ++i) texts_[i] = qvx::runtime::RecordText::owned_room(kDigits);
    policy.decision_log().reserve(records);
  }

  // The label of `n`, written in the next room made (a count past the rooms made takes a text of
  // its own).
  qvx::runtime::RecordText count_text(std::uint64_t n) {
    using qvx::runtime::RecordText;
    if (n < qvx::runtime::kBorrowedIndexLabels) return RecordText::fixed(qvx::runtime::index_label(n).view());
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    const std::string_view label(buf, static_cast<std::size_t>(end - buf));
    if (used_ < kMaxCounts && texts_[used_].overwrite(label)) return std::move(texts_[used_++]);
    return RecordText::owned(label);
  }

  // The one-term evidence of a batch count.
  qvx::runtime::EvidenceTerms count_evidence(std::string_view signal, std::uint64_t n, double llr = -1.0) {
    qvx::runtime::EvidenceTerms ev;
    ev.emplace_back(qvx::runtime::RecordText::fixed(signal), count_text(n), llr);
    return ev;
  }

 private:
  static constexpr std::size_t kDigits = 20;  // the longest label of a 64-bit count

  qvx::runtime::RecordText texts_[kMaxCounts];
  std::size_t used_ = 0;
};

}  // namespace qvx_classes::detail
