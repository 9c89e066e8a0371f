#pragma once
// What the operator kernels share: the live names with their slots, and the result store around a
// copy of the first operand's policy.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::operators_detail {

template <class Store>
Store result_store(const Store& first) {
  return Store::with_policy(first.runtime_policy().clone());
}

// A store's live names and their slots, by dense index.
struct LiveNodes {
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> slots;
  template <class Store>
  explicit LiveNodes(const Store& s) : names(s.node_table().live_names()) {
    slots.reserve(names.size());
    for (std::string_view n : names) {
      auto slot = s.node_table().slot_of(n);
      if (!slot) qvx::internal_failure("a live name has a slot");
      slots.push_back(*slot);
    }
  }
};

// Each edge of the canonical walk as (dense u, dense v, its attribute map), the maps read by
// edge-store position rather than probed by endpoints.
template <class Store, class Visit>
void each_edge_with_attrs(const Store& s, Visit&& visit) {
  for (const auto& e : s.dense_edges_with_positions()) visit(e.u, e.v, s.edge_store().at_position(e.pos).second);
}

// The canonical walk's dense endpoint pairs, nothing probed.
template <class Store>
std::vector<std::pair<std::uint64_t, std::uint64_t>> dense_pairs(const Store& s) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(s.edge_count());
  if constexpr (requires { s.dense_edge_pairs(); }) {
    for (const auto& e : s.dense_edge_pairs()) out.emplace_back(e.u, e.v);
  } else {
    for (const auto& e : s.dense_edges_with_positions()) out.emplace_back(e.u, e.v);
  }
  return out;
}

}  // namespace qvx::algo::operators_detail
