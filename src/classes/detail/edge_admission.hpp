#pragma once
// The admission gate of a single add_edge, shared by the stores that throw their refusal: edge
// metadata with an incompatible key is refused as a forced decision, and the policy may refuse any
// edge (self-loops weigh more). A refusal records its decision and throws FailClosed.

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/fail_closed.hpp"
#include "classes/node_table.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

// Returns the observation the admitted edge's own record carries.
template <class Store>
double admit_edge_or_throw(Store& store, const qvx::runtime::RuntimePolicy& policy, const qvx::runtime::AttrMap& attrs,
                         bool self_loop) {
  const bool incompatible = attrs.has_reserved_key();
  const double x = self_loop ? 0.22 : 0.08;
  if (!incompatible && edge_admitted(policy, x)) return x;
  qvx::runtime::EvidenceTerms ev;
  ev.push_back(term("unknown_incompatible_feature", bool_text(incompatible), 12.0));
  store.record_decision(qvx::runtime::RecordText::fixed("add_edge"), incompatible, std::move(ev),
                        incompatible ? 1.0 : x);
  throw FailClosed("add_edge", "incompatible edge metadata");
}

}  // namespace qvx_classes::detail
