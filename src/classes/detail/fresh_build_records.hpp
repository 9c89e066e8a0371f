#pragma once
// The records of a fresh build that stands for add_node then add_edge item by item: `n` records of
// one operation and observation, as a run when every count they show is a static label (a run's
// fill must not allocate), else one by one.

#include <cstddef>
#include <string_view>

#include "runtime/record_text.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

template <class Fill>
void record_each_item(qvx::runtime::RuntimePolicy& policy, std::size_t n, std::string_view op, double x,
                      std::size_t terms, bool static_counts, Fill&& fill) {
  if (n == 0) return;
  if (static_counts) {
    policy.record_decision_run(n, op, x, terms, fill);
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    policy.record_decision_with(qvx::runtime::RecordText::fixed(op), x, false,
                                [&](qvx::runtime::EvidenceTerms& ev) { fill(i, ev); });
}

}  // namespace qvx_classes::detail
