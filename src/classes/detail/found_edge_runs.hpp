#pragma once
// The loop of the simple stores' add_new_found_edges: add_edge_found item by item between nodes the
// store holds, up to the first item whose edge is there already, with the "add_edge" records of a
// stretch of alike items (self-loop or not, attribute count) written as one run instead of one
// record and one clock reading per edge.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/fresh_build_records.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

// `hooks`: emplace(s, t) -> {map, inserted} (a new edge linked in its rows), prefetch(s, t) (the
// edge's bucket and the row headers), prefetch_row_ends(s, t) (through those headers, the cells a
// new edge writes) and advance(steps) for the revision. Returns the index of the first item whose edge the store held
// (items.size() when none); that item is left as it was.
template <class Store, class Hooks>
std::size_t add_new_found_edge_runs(Store& store, qvx::runtime::RuntimePolicy& policy,
                                    std::span<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> items,
                                    std::size_t from, std::uint64_t slot_count,
                                    const std::string_view (&created_signals)[2], Hooks&& hooks) {
  // Two stages: the bucket and row headers far ahead, the row cells (read through the headers) nearer.
  constexpr std::size_t kAhead = 8;
  std::size_t start = from;  // the stretch whose records are still to be written
  bool run_loop = false;
  std::uint64_t run_count = 0;
  auto flush = [&](std::size_t end) {
    if (end == start) return;
    // Taken off first: a flush that fails part-way is not written twice by the one after the throw.
    const std::size_t count = end - start;
    start = end;
    hooks.advance(count);
    record_each_item(policy, count, "add_edge", run_loop ? 0.22 : 0.08, 4,
                     run_count < qvx::runtime::kBorrowedIndexLabels,
                     [&](std::size_t, qvx::runtime::EvidenceTerms& ev) {
                       write_add_edge_evidence(ev, run_loop, run_count, created_signals, false, false);
                     });
  };
  std::size_t i = from;
  try {
    for (; i < items.size(); ++i) {
      if (i + 2 * kAhead < items.size())
        hooks.prefetch(std::get<0>(items[i + 2 * kAhead]), std::get<1>(items[i + 2 * kAhead]));
      if (i + kAhead < items.size() && std::get<0>(items[i + kAhead]) < slot_count &&
          std::get<1>(items[i + kAhead]) < slot_count)
        hooks.prefetch_row_ends(std::get<0>(items[i + kAhead]), std::get<1>(items[i + kAhead]));
      auto& [s, t, attrs] = items[i];
      if (s >= slot_count || t >= slot_count) qvx::internal_failure("a found edge names a node of the store");
      const bool self_loop = s == t;
      const std::uint64_t count = attrs.size();
      if (i == start) {
        run_loop = self_loop;
        run_count = count;
      } else if (self_loop != run_loop || count != run_count) {
        flush(i);
        run_loop = self_loop;
        run_count = count;
      }
      if (edge_would_be_refused(policy, attrs, self_loop)) {
        // The records of the edges before it come first, then the refusal's, as item by item.
        flush(i);
        admit_edge_or_throw(store, policy, attrs, self_loop);
      }
      auto [stored, inserted] = hooks.emplace(s, t);
      if (!inserted) break;
      *stored = std::move(attrs);
    }
  } catch (...) {
    // Memory ran out (or a refusal came) part-way: the edges in before item i keep their revision
    // steps and records, as item by item; item i itself did not go in.
    flush(i);
    throw;
  }
  flush(i);
  return i;
}

}  // namespace qvx_classes::detail
