#pragma once
// The "add_edge" records of a MultiGraph's copy both ways, as the single adds write them for each
// edge's arcs in turn (an edge's one or two arcs, each saying the edge's key k and k + 1 keys),
// written from the pairs alone: a pair's edges come one after another under the keys 0, 1, ...,
// both arcs of an edge share their observation and labels, so stretches of pairs of one kind whose
// keys have static labels are runs, the rest are written one by one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classes/detail/keyed_replay.hpp"
#include "runtime/index_label.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

inline constexpr std::string_view kArcCreatedSignals[2] = {"source_autocreated", "target_autocreated"};

// `pairs` pairs in walk order; pair i is a self-loop when loop_at(i), with keys_at(i) > 0 keys.
template <class LoopAt, class KeysAt>
void record_both_ways_runs(qvx::runtime::RuntimePolicy& policy, std::size_t pairs, LoopAt&& loop_at,
                           KeysAt&& keys_at) {
  static_assert(qvx::runtime::kBorrowedIndexLabels > 1, "key 0 and count 1 have static labels");
  // Keys below this have static labels for the key and for the key + 1 keys.
  constexpr std::uint64_t kStatic = qvx::runtime::kBorrowedIndexLabels - 1;
  const auto write = [](qvx::runtime::EvidenceTerms& ev, std::uint64_t k) {
    write_keyed_add_edge_evidence(ev, k, k + 1, kArcCreatedSignals, false, false);
  };
  std::size_t i = 0;
  while (i < pairs) {
    const bool loop = loop_at(i);
    const std::size_t arcs = loop ? 1 : 2;
    const double x = loop ? 0.22 : 0.08;
    const std::uint64_t keys = keys_at(i);
    if (keys <= kStatic) {
      // The pairs of one kind whose every key has static labels make one run, parallel edges and
      // all: one ledger call for the stretch instead of one for each pair of several keys.
      std::size_t end = i + 1, records = keys * arcs;
      bool single = keys == 1;
      while (end < pairs && loop_at(end) == loop) {
        const std::uint64_t k = keys_at(end);
        if (k > kStatic) break;
        single = single && k == 1;
        records += k * arcs;
        ++end;
      }
      if (single) {
        policy.record_decision_run(records, "add_edge", x, 4,
                                   [&](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept { write(ev, 0); });
      } else {
        // The ledger asks for the run's records in order (it may skip some it drops at once): a
        // cursor over the pairs turns a record's place into its pair and key.
        const std::size_t first = i;
        std::size_t at = i, base = 0;
        policy.record_decision_run(records, "add_edge", x, 4,
                                   [&](std::size_t j, qvx::runtime::EvidenceTerms& ev) noexcept {
                                     if (j < base) at = first, base = 0;
                                     while (j >= base + keys_at(at) * arcs) base += keys_at(at++) * arcs;
                                     write(ev, (j - base) / arcs);
                                   });
      }
      i = end;
      continue;
    }
    policy.record_decision_run(static_cast<std::size_t>(kStatic) * arcs, "add_edge", x, 4,
                               [&](std::size_t j, qvx::runtime::EvidenceTerms& ev) noexcept { write(ev, j / arcs); });
    for (std::uint64_t k = kStatic; k < keys; ++k)
      for (std::size_t a = 0; a < arcs; ++a)
        policy.record_decision_with(qvx::runtime::RecordText::fixed("add_edge"), x, false,
                                    [&](qvx::runtime::EvidenceTerms& ev) { write(ev, k); });
    ++i;
  }
}

}  // namespace qvx_classes::detail
