#pragma once
// The node run of add_nodes_from(range(n)) in the graph stores: add_node(name, {}) for
// the names "0", "1", ... in turn, its records made as one run of the policy (the records that the
// run's own retention drops are never written).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/index_label.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

// The run of add_nodes_from(range(count)) in any store: `add_one(name)` adds the name as
// add_node(name, {}) would, revision step included, and returns the attribute count of a node that
// was present already (none for a node it created). `done` counts the names handled; when one fails
// the error propagates after the records of those before it were made, as add_node one by one would
// leave them.
template <class AddOne>
void add_decimal_node_run(qvx::runtime::RuntimePolicy& policy, std::uint64_t count, std::uint64_t& done,
                          AddOne&& add_one) {
  // The names present already, with their attribute counts, by position in the run.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> present;
  auto record = [&]() {
    const bool borrowed = std::all_of(present.begin(), present.end(), [](const auto& p) {
      return p.second < qvx::runtime::kBorrowedIndexLabels;
    });
    auto observed = [&](std::uint64_t i) -> std::pair<bool, std::uint64_t> {
      auto it = std::lower_bound(present.begin(), present.end(), std::pair{i, std::uint64_t{0}});
      if (it != present.end() && it->first == i) return {true, it->second};
      return {false, 0};
    };
    if (!borrowed) {
      // A large count's label is made per record, which may fail: one record at a time.
      for (std::uint64_t i = 0; i < done; ++i) {
        const auto [pre, n] = observed(i);
        policy.record_decision_with(qvx::runtime::RecordText::fixed("add_node"), 0.0, false,
                                               [&](auto& ev) { write_add_node_evidence(ev, pre, n); });
      }
      return;
    }
    policy.record_decision_run(static_cast<std::size_t>(done), "add_node", 0.0, 2,
                                          [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) noexcept {
                                            // Borrowed labels and two inline terms: nothing here allocates.
                                            const auto [pre, n] = observed(i);
                                            write_add_node_evidence(ev, pre, n);
                                          });
  };
  // The run's room, before the first name goes in: memory running out on it stops the run before
  // any change. (Were a present node's attribute count past the static labels, the records would go
  // one by one, making their labels as they go.)
  if (done == 0 && policy.allows(0.0)) policy.decision_log().reserve_allow_run(static_cast<std::size_t>(count));
  char buf[24];
  try {
    for (; done < count; ++done) {
      const auto end = std::to_chars(buf, buf + sizeof buf, done).ptr;
      const std::string_view name(buf, static_cast<std::size_t>(end - buf));
      if (const std::optional<std::uint64_t> attrs = add_one(name)) present.emplace_back(done, *attrs);
    }
  } catch (...) {
    record();
    throw;
  }
  record();
}

// The run of a store laid out as Graph and DiGraph are (node table `nodes_`, attribute column
// `node_attr_maps_`, `compact_if_holes`, `create_node`, `advance`, `runtime_policy_`); both
// befriend it.
template <class Store>
void add_decimal_nodes_to(Store& s, std::uint64_t count, std::uint64_t& done) {
  add_decimal_node_run(s.runtime_policy_, count, done, [&s](std::string_view name) -> std::optional<std::uint64_t> {
    // As add_node(name, {}): holes compacted first; a present node keeps its attributes.
    s.compact_if_holes();
    if (const auto slot = s.nodes_.slot_of(name)) return s.node_attr_maps_[*slot].size();
    s.create_node(name, qvx::runtime::AttrMap());
    s.advance();
    return std::nullopt;
  });
}

}  // namespace qvx_classes::detail
