#pragma once
// Evidence texts of the Graph and DiGraph stores' records: counts by their decimal label (the small
// ones are static, so recording them copies nothing), booleans as "true" / "false".

#include <cstdint>
#include <string_view>

#include "runtime/decision_record.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes::detail {

inline qvx::runtime::RecordText count_text(std::uint64_t n) {
  qvx::runtime::IndexLabel label = qvx::runtime::index_label(n);
  if (label.is_borrowed()) return qvx::runtime::RecordText::fixed(label.view());
  return qvx::runtime::RecordText::owned(label.view());
}

inline qvx::runtime::RecordText bool_text(bool b) noexcept {
  return qvx::runtime::RecordText::fixed(b ? std::string_view("true") : std::string_view("false"));
}

inline qvx::runtime::EvidenceTerm term(std::string_view signal, qvx::runtime::RecordText value, double llr) {
  return qvx::runtime::EvidenceTerm{qvx::runtime::RecordText::fixed(signal), std::move(value), llr};
}

}  // namespace qvx_classes::detail
