#pragma once
// DiGraph::extend_distinct_index_edges: the arc step of the directed producers whose arcs are
// distinct by construction (the random digraphs). Nothing is looked up while they go in, so the edge
// store takes them without their index (built on the first lookup), both row sides grow once to
// their final lengths, and the pairs are made again for each pass instead of being listed.

#include <cstdint>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/staged_pair_walk.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

template <class EachPair>
void DiGraph::extend_distinct_index_edges(std::size_t count, EachPair&& each_pair, bool recorded) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  turn_pred_rows();
  compact_if_holes();
  // Every pair is checked before anything changes, as the batch forms check them.
  const std::uint64_t n = nodes_.live_count();
  std::size_t seen = 0;
  each_pair([&](std::uint64_t s, std::uint64_t t) {
    if (s >= n || t >= n) qvx::internal_failure(s >= n ? "validated source node index" : "validated target node index");
    ++seen;
  });
  if (seen != count) qvx::internal_failure("the pair count given");
  if (count == 0) return;
  std::vector<Row>& out = succ_.rows_mut();
  std::vector<Row>& in = pred_.rows_mut();
  {
    // Rows grown once to their lengths; counts kept in 32 bits (a row past that is refused below).
    std::vector<std::uint32_t> out_extra(out.size(), 0), in_extra(in.size(), 0);
    each_pair([&](std::uint64_t s, std::uint64_t t) {
      ++out_extra[s];
      ++in_extra[t];
    });
    for (std::size_t r = 0; r < out.size(); ++r) {
      if (out_extra[r] > 0 && out[r].size() + out_extra[r] > out[r].capacity()) detail::reserve_more(out[r], out_extra[r]);
      if (in_extra[r] > 0 && in[r].size() + in_extra[r] > in[r].capacity()) detail::reserve_more(in[r], in_extra[r]);
    }
  }
  edge_store_.reserve_entries(edge_store_.size() + count);
  auto place = [&](std::uint64_t s, std::uint64_t t) {
    edge_store_.append_new(SlotPair{s, t});
    link_new_edge(s, t);
  };
  if (detail::staged_fill_pays(2 * out.size() * sizeof(Row), 2 * count * sizeof(RowEntry))) {
    // The arcs of the random and growth producers land all over the row tables, on one side at
    // least (the growth models' sources count up, their targets do not).
    detail::staged_pair_walk(
        each_pair,
        [&](std::uint64_t s, std::uint64_t t) {
          qvx::runtime::detail::prefetch_line(&out[s]);
          qvx::runtime::detail::prefetch_line(&in[t]);
        },
        [&](std::uint64_t s, std::uint64_t t) {
          qvx::runtime::detail::prefetch_line(out[s].data() + out[s].size());
          qvx::runtime::detail::prefetch_line(in[t].data() + in[t].size());
        },
        place);
  } else {
    each_pair(place);
  }
  advance(count);
  if (recorded) record_batch("extend_edges_unrecorded", "batch_edge_count", count, room);
}

}  // namespace qvx_classes
