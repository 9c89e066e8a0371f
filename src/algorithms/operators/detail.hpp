#pragma once
// What the operator kernels share: the live names with their slots, and the result store around a
// copy of the first operand's policy.

#include <cstdint>
#include <string_view>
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

}  // namespace qvx::algo::operators_detail
