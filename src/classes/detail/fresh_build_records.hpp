#pragma once
// The records of a fresh build that stands for add_node then add_edge item by item: `n` records of
// one operation and observation, as a run when every count they show is a static label (a run's
// fill must not allocate), else one by one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/node_table.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"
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

// The "add_edge" records of a fresh build's m edges, in order: the i-th a self-loop when loop_at(i),
// its map holding count_at(i) entries. When every count is a static label and the policy allows
// both kinds of edge met, they go in as one run (one sizing of the ring, and the records its own
// retention drops never written), else as one run per stretch of self-loops or of other edges.
// The same records and posterior either way.
template <class LoopAt, class CountAt>
void record_fresh_edges(qvx::runtime::RuntimePolicy& policy, std::size_t m, LoopAt&& loop_at, CountAt&& count_at,
                        const std::string_view (&created_signals)[2]) {
  if (m == 0) return;
  bool static_counts = true;
  for (std::size_t i = 0; i < m && static_counts; ++i) static_counts = count_at(i) < qvx::runtime::kBorrowedIndexLabels;
  bool any_loop = false, any_other = false;
  for (std::size_t i = 0; i < m && !(any_loop && any_other); ++i) (loop_at(i) ? any_loop : any_other) = true;
  if (static_counts && (!any_other || policy.allows(0.08)) && (!any_loop || policy.allows(0.22))) {
    policy.record_allow_run_of(
        m, "add_edge", [&](std::size_t i) noexcept { return loop_at(i) ? 0.22 : 0.08; }, 4,
        [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) noexcept {
          write_add_edge_evidence(ev, loop_at(i), count_at(i), created_signals, false, false);
        });
    return;
  }
  std::size_t start = 0;
  while (start < m) {
    const bool loop = loop_at(start);
    std::size_t end = start + 1;
    while (end < m && loop_at(end) == loop) ++end;
    record_each_item(policy, end - start, "add_edge", loop ? 0.22 : 0.08, 4, static_counts,
                     [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) {
                       write_add_edge_evidence(ev, loop, count_at(start + i), created_signals, false, false);
                     });
    start = end;
  }
}

// The checks and the gate of a fresh build of `n` named nodes with their `attrs` and `edges` (slot
// pairs with their maps), before anything is made: every edge names a node of the batch, and the
// gate runs in edge order, so the first refused edge is the one add_edge would have refused.
// Returns whether every node's attribute count is a static label (their records go as a run).
// `maps_compatible`: the caller knows that no map holds an incompatible key, so that the policy
// alone decides, once for self-loops and once for other edges, and no map is read.
template <class Store>
bool admit_fresh_build(Store& store, const qvx::runtime::RuntimePolicy& policy, std::uint64_t n,
                       const std::vector<qvx::runtime::AttrMap>& attrs,
                       const std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>& edges,
                       bool maps_compatible = false) {
  if (attrs.size() != n) qvx::internal_failure("one attribute map per node name");
  for (const auto& e : edges)
    if (std::get<0>(e) >= n || std::get<1>(e) >= n) qvx::internal_failure("a fresh edge names a node of the batch");
  if (maps_compatible) {
    const bool admitted[2] = {edge_admitted(policy, 0.08), edge_admitted(policy, 0.22)};
    if (!admitted[0] || !admitted[1]) {
      // The first edge of a refused kind is the one add_edge would have refused.
      for (const auto& [u, v, a] : edges)
        if (!admitted[u == v]) admit_edge_or_throw(store, policy, a, u == v);
    }
  } else {
    // The gate reads each map's keys: the maps are loaded some edges ahead (they need not lie in
    // edge order).
    constexpr std::size_t kAhead = 32;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (i + kAhead < edges.size()) std::get<2>(edges[i + kAhead]).prefetch_body();
      const auto& [u, v, a] = edges[i];
      admit_edge_or_throw(store, policy, a, u == v);
    }
  }
  bool node_counts_static = true;
  for (const qvx::runtime::AttrMap& a : attrs)
    node_counts_static = node_counts_static && a.size() < qvx::runtime::kBorrowedIndexLabels;
  return node_counts_static;
}

// As admit_fresh_build with maps_compatible for edges whose maps are all empty, given as dense pairs.
template <class Store, class Pair>
bool admit_fresh_pairs(Store& store, const qvx::runtime::RuntimePolicy& policy, std::uint64_t n,
                       const std::vector<qvx::runtime::AttrMap>& attrs, std::span<const Pair> pairs) {
  if (attrs.size() != n) qvx::internal_failure("one attribute map per node name");
  for (const Pair& p : pairs)
    if (p.u >= n || p.v >= n) qvx::internal_failure("a fresh edge names a node of the batch");
  const bool admitted[2] = {edge_admitted(policy, 0.08), edge_admitted(policy, 0.22)};
  if (!admitted[0] || !admitted[1]) {
    const qvx::runtime::AttrMap none;
    for (const Pair& p : pairs)
      if (!admitted[p.u == p.v]) admit_edge_or_throw(store, policy, none, p.u == p.v);
  }
  bool node_counts_static = true;
  for (const qvx::runtime::AttrMap& a : attrs)
    node_counts_static = node_counts_static && a.size() < qvx::runtime::kBorrowedIndexLabels;
  return node_counts_static;
}

// The store-independent steps of a fresh build's node half, after admit_fresh_build: the node table
// of `names` (distinct by contract), their maps, `advance(n)` and the n "add_node" records. The
// store's own rows go in beside it.
template <class NodeTableT, class Advance>
void install_fresh_node_table(NodeTableT& nodes, std::vector<qvx::runtime::AttrMap>& maps,
                              qvx::runtime::RuntimePolicy& policy, std::vector<std::string>&& names,
                              std::vector<qvx::runtime::AttrMap>&& attrs, bool node_counts_static, Advance&& advance) {
  const std::uint64_t n = names.size();
  nodes = NodeTableT::from_names(std::move(names));
  if (nodes.live_count() != n) qvx::internal_failure("fresh node names are distinct");
  maps = std::move(attrs);
  advance(n);
  record_each_item(policy, n, "add_node", 0.0, 2, node_counts_static,
                   [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) { write_add_node_evidence(ev, false, maps[i].size()); });
}

// The decision records a store rebuilt by inserting its nodes one by one (slot order, each new with
// its attributes) and then its edges (`walk(visit)` calls visit(u slot, v slot, const AttrMap*) for
// each in its order, each between nodes already there) would hold, each edge admitted first (a
// refusal records and throws as add_edge's does, after the records of the edges before it). A
// stretch of alike items (the same attribute count; for edges also self-loop or not) is written as
// one run. `created_signals` names the endpoints' creation signals of the store's "add_edge".
template <class Store, class Walk>
void record_replayed_inserts(Store& store, const NodeTable& nodes, const std::vector<qvx::runtime::AttrMap>& node_maps,
                             qvx::runtime::RuntimePolicy& policy, Walk&& walk,
                             const std::string_view (&created_signals)[2]) {
  using qvx::runtime::kBorrowedIndexLabels;
  std::size_t run = 0;
  std::uint64_t run_count = 0;
  bool run_loop = false;
  auto flush_nodes = [&] {
    const std::size_t n = run;
    run = 0;
    record_each_item(policy, n, "add_node", 0.0, 2, run_count < kBorrowedIndexLabels,
                     [&](std::size_t, qvx::runtime::EvidenceTerms& ev) { write_add_node_evidence(ev, false, run_count); });
  };
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    const std::uint64_t count = node_maps[s].size();
    if (run != 0 && count != run_count) flush_nodes();
    run_count = count;
    ++run;
  }
  flush_nodes();
  auto flush_edges = [&] {
    const std::size_t n = run;
    run = 0;
    record_each_item(policy, n, "add_edge", run_loop ? 0.22 : 0.08, 4, run_count < kBorrowedIndexLabels,
                     [&](std::size_t, qvx::runtime::EvidenceTerms& ev) {
                       write_add_edge_evidence(ev, run_loop, run_count, created_signals, false, false);
                     });
  };
  // The walk first, then the maps it met: they lie anywhere, and each is loaded some edges ahead.
  std::vector<std::pair<const qvx::runtime::AttrMap*, bool>> met;
  walk([&](std::uint64_t u, std::uint64_t v, const qvx::runtime::AttrMap* attrs) { met.emplace_back(attrs, u == v); });
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < met.size(); ++i) {
    if (i + kAhead < met.size()) met[i + kAhead].first->prefetch_body();
    const auto [attrs, self_loop] = met[i];
    const std::uint64_t count = attrs->size();
    if (run != 0 && (count != run_count || self_loop != run_loop)) flush_edges();
    run_count = count;
    run_loop = self_loop;
    if (edge_would_be_refused(policy, *attrs, self_loop)) {
      flush_edges();
      admit_edge_or_throw(store, policy, *attrs, self_loop);
    }
    ++run;
  }
  flush_edges();
}

}  // namespace qvx_classes::detail
