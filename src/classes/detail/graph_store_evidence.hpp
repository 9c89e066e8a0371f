#pragma once
// Evidence texts of the Graph and DiGraph stores' records: counts by their decimal label (the small
// ones are static, so recording them copies nothing), booleans as "true" / "false".

#include <cstdint>
#include <string_view>

#include "runtime/decision_record.hpp"
#include "runtime/index_label.hpp"
#include "runtime/label_room.hpp"

namespace qvx_classes::detail {

inline qvx::runtime::RecordText count_text(std::uint64_t n) { return qvx::runtime::LabelRoom::text(n); }

inline qvx::runtime::RecordText bool_text(bool b) noexcept {
  return qvx::runtime::RecordText::fixed(b ? std::string_view("true") : std::string_view("false"));
}

inline qvx::runtime::EvidenceTerm term(std::string_view signal, qvx::runtime::RecordText value, double llr) {
  return qvx::runtime::EvidenceTerm{qvx::runtime::RecordText::fixed(signal), std::move(value), llr};
}

// Writes the evidence of an "add_node" record into `ev` (empty).
inline void write_add_node_evidence(qvx::runtime::EvidenceTerms& ev, bool preexisting, std::uint64_t attrs_count) {
  ev.emplace_back(qvx::runtime::RecordText::fixed("node_preexisting"), bool_text(preexisting), -3.0);
  ev.emplace_back(qvx::runtime::RecordText::fixed("attrs_count"), count_text(attrs_count), -1.0);
}

// The evidence of an "add_node" record.
inline qvx::runtime::EvidenceTerms add_node_evidence(bool preexisting, std::uint64_t attrs_count) {
  qvx::runtime::EvidenceTerms ev;
  write_add_node_evidence(ev, preexisting, attrs_count);
  return ev;
}

// Writes the evidence of an "add_edge" record into `ev` (empty); each store names the signals of
// its two endpoints' creation (`created_signals`: the first endpoint's, then the second's).
inline void write_add_edge_evidence(qvx::runtime::EvidenceTerms& ev, bool self_loop, std::uint64_t attrs_count,
                                    const std::string_view (&created_signals)[2], bool first_created,
                                    bool second_created) {
  using qvx::runtime::RecordText;
  ev.emplace_back(RecordText::fixed("self_loop"), bool_text(self_loop), -0.5);
  ev.emplace_back(RecordText::fixed("edge_attr_count"), count_text(attrs_count), -2.0);
  ev.emplace_back(RecordText::fixed(created_signals[0]), bool_text(first_created), -1.25);
  ev.emplace_back(RecordText::fixed(created_signals[1]), bool_text(second_created), -1.25);
}

}  // namespace qvx_classes::detail
