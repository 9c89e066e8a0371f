#pragma once
// Graph::extend_distinct_index_edges, extend_new_named_distinct_edges and
// extend_new_distinct_nodes_unrecorded: the node and edge steps of the builders whose nodes and
// edges are distinct by construction (paths, cycles, trees, grids, lattices). Nothing needs to be
// looked up while they go in, so the edge store takes them without their index (built on the first
// lookup), the rows grow once to their final lengths, and the pairs are made again for each pass
// instead of being listed; the names are formed one at a time where they are stored.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/bucketed_row_fill.hpp"
#include "classes/detail/decimal_order.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/staged_pair_walk.hpp"
#include "classes/graph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace detail {

// A builder's pair walk with its word on it (unchecked, a promise as the distinctness is): into a
// store without edges, no row it adds to outgrows its inline room, and each pair's endpoints lie
// near those of the two pairs before it (PairLocality never finds them scattered), as a path or a
// grid of up to two dimensions walked row by row. Its rows are then neither counted nor sampled
// first: one walk fewer, the same rows.
template <class Walk>
struct InlineLocalWalk {
  Walk walk;
  bool holds;
  template <class Emit>
  void operator()(Emit&& emit) const {
    walk(std::forward<Emit>(emit));
  }
};
template <class Walk>
InlineLocalWalk(Walk, bool) -> InlineLocalWalk<Walk>;

template <class T>
inline constexpr bool is_inline_local_walk = false;
template <class Walk>
inline constexpr bool is_inline_local_walk<InlineLocalWalk<Walk>> = true;

}  // namespace detail

template <class EachPair>
void Graph::place_distinct_edges(std::size_t count, EachPair&& each_pair) {
  std::vector<Row>& rows = adj_.rows_mut();
  // The passes that need no orientation take the pairs alone.
  auto pairs = [&](auto&& f) { each_pair([&](std::uint64_t a, std::uint64_t b, auto...) { f(a, b); }); };
  // Pairs whose endpoints jump about a table too large for the caches fill the rows through a
  // grouped fill; about a table beyond a core's own cache, through the held-back walk with hints;
  // pairs that move along it (paths, grids, trees) find their rows in cache as they come.
  const bool may_scatter = detail::grouped_fill_pays(rows.size(), count);
  const bool may_stage = detail::staged_fill_pays(rows.size() * sizeof(Row), count * 2 * sizeof(RowEntry));
  const bool watch = may_scatter || may_stage;
  detail::PairLocality locality;
  bool vouched = false;
  if constexpr (detail::is_inline_local_walk<std::remove_cvref_t<EachPair>>) vouched = each_pair.holds && edge_store_.empty();
  if (vouched) {
    // Nothing to count or sample: the pairs go in as they come (the last walk below).
  } else if (count >= rows.size() / 4) {
    // Most rows of these shapes stay within their inline room: a byte per row tells whether any
    // grows past it, and only then are the rows counted in full and grown once to their lengths.
    // More entries than the inline room of every row holds (a self-loop adds one, at most one a
    // row): some row surely grows past it, and the first pass is skipped.
    bool beyond_inline = !edge_store_.empty() || count / 5 > rows.size() / 2;
    bool located = false;
    if (!beyond_inline) {
      std::vector<std::uint8_t> small(rows.size(), 0);
      auto add = [&](std::uint64_t r) {
        if (small[r] == Row::inline_capacity) beyond_inline = true;
        else ++small[r];
      };
      pairs([&](std::uint64_t a, std::uint64_t b) {
        if (watch) locality.see(a, b);
        add(a);
        if (a != b) add(b);
      });
      located = true;
    }
    if (beyond_inline) {
      std::vector<std::uint32_t> extra(rows.size(), 0);
      pairs([&](std::uint64_t a, std::uint64_t b) {
        if (watch && !located) locality.see(a, b);
        ++extra[a];
        if (a != b) ++extra[b];
      });
      for (std::size_t r = 0; r < rows.size(); ++r)
        if (extra[r] > 0 && rows[r].size() + extra[r] > rows[r].capacity()) detail::reserve_more(rows[r], extra[r]);
    }
  } else if (watch) {
    pairs([&](std::uint64_t a, std::uint64_t b) { locality.see(a, b); });
  }
  edge_store_.reserve_entries(edge_store_.size() + count);
  detail::reserve_more(edge_flipped_, count);
  const std::uint64_t identity = nodes_.identity_prefix();
  auto orientation = [&](std::uint64_t a, std::uint64_t b) { return oriented_within(a, b, identity); };
  // The builder's own word where it gives one (its coordinates order the names), else the names'.
  auto read_of = [&](std::uint64_t a, std::uint64_t b, auto... a_first) {
    if constexpr (sizeof...(a_first) == 0) return orientation(a, b);
    else return (a_first && ...) ? SlotPair{a, b} : SlotPair{b, a};
  };
  if (may_scatter && locality.scattered()) {
    detail::BucketedRowFill fill(rows, 2 * count);
    each_pair([&](std::uint64_t a, std::uint64_t b, auto... a_first) {
      edge_store_.append_new(SlotPair{std::min(a, b), std::max(a, b)});
      if (a == b) may_have_self_loops_ = true;
      push_orientation(read_of(a, b, a_first...));
      fill.add(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
      if (a != b) fill.add(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(a));
    });
    fill.finish();
    return;
  }
  auto place = [&](std::uint64_t a, std::uint64_t b) {
    edge_store_.append_new(SlotPair{std::min(a, b), std::max(a, b)});
    link_new_edge_as(a, b, orientation(a, b));
  };
  if (may_stage && locality.scattered()) {
    // A row regrown between a pair's hints and its turn only leaves the second hint stale. The
    // held-back pairs are oriented by their names (the builders that orient their own pairs walk
    // along their tables and do not come here).
    detail::staged_pair_walk(
        pairs,
        [&](std::uint64_t a, std::uint64_t b) {
          qvx::runtime::detail::prefetch_line(&rows[a]);
          qvx::runtime::detail::prefetch_line(&rows[b]);
        },
        [&](std::uint64_t a, std::uint64_t b) {
          qvx::runtime::detail::prefetch_line(rows[a].data() + rows[a].size());
          qvx::runtime::detail::prefetch_line(rows[b].data() + rows[b].size());
        },
        place);
    return;
  }
  each_pair([&](std::uint64_t a, std::uint64_t b, auto... a_first) {
    edge_store_.append_new(SlotPair{std::min(a, b), std::max(a, b)});
    link_new_edge_as(a, b, read_of(a, b, a_first...));
  });
}

template <class EachPair>
void Graph::extend_distinct_index_edges(std::size_t count, EachPair&& each_pair, bool each_recorded) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  // Every pair is checked before anything changes, as the batch forms check them.
  const std::uint64_t n = nodes_.live_count();
  std::size_t seen = 0;
  each_pair([&](std::uint64_t a, std::uint64_t b, auto...) {
    if (a >= n || b >= n) qvx::internal_failure(a >= n ? "validated left node index" : "validated right node index");
    ++seen;
  });
  if (seen != count) qvx::internal_failure("the pair count given");
  if (count == 0) return;
  // The room of the edges' own records, before the first one goes in.
  if (each_recorded && runtime_policy_.allows(0.0)) runtime_policy_.decision_log().reserve_allow_run(count);
  place_distinct_edges(count, each_pair);
  if (!each_recorded) {
    record_edge_batch(count, false, room);
    return;
  }
  advance(count);
  runtime_policy_.record_decision_run(count, "extend_edges_unrecorded", 0.0, 1,
                                      [](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
                                        ev.push_back(detail::term("batch_edge_count", qvx::runtime::RecordText::fixed("1"), -1.0));
                                      });
}

template <class EachPair>
void Graph::extend_new_named_distinct_edges(std::vector<std::string>&& names, std::size_t count, EachPair&& each_pair) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  if (nodes_.slot_count() != 0 || !edge_store_.empty() || !edge_flipped_.empty())
    qvx::internal_failure("named distinct edges go into an empty store");
  // The names must come in the order the pair walk would create them (u before v).
  std::uint64_t next = 0;
  std::size_t seen = 0;
  bool ordered = true;
  auto meet = [&](std::uint64_t x) {
    if (x == next)
      ++next;
    else if (x > next)
      ordered = false;
  };
  each_pair([&](std::uint64_t a, std::uint64_t b, auto...) {
    meet(a);
    if (a != b) meet(b);
    ++seen;
  });
  if (!ordered || next != names.size() || seen != count)
    qvx::internal_failure("the names first appear in the pairs in their order");
  if (count == 0) return;
  const std::uint64_t n = names.size();
  nodes_ = NodeTable::from_names(std::move(names));
  if (nodes_.live_count() != n) qvx::internal_failure("distinct names");
  node_attr_maps_.resize(n);
  adj_.rows_mut().resize(n);
  place_distinct_edges(count, each_pair);
  record_edge_batch(count, true, room);
}

template <class NameAt>
void Graph::extend_new_distinct_nodes_unrecorded(std::size_t count, NameAt&& name_at) {
  compact_if_holes();
  if (nodes_.slot_count() != 0) qvx::internal_failure("distinct names go into a store without nodes");
  if (count == 0) return;
  std::optional<NodeTable> table = NodeTable::from_name_run(count, std::forward<NameAt>(name_at), true);
  if (!table) qvx::internal_failure("distinct names");
  adopt_name_run(std::move(*table), count, "extend_nodes_unrecorded");
}

}  // namespace qvx_classes
