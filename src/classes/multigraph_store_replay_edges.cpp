// Keyed edges added by slot to a store that holds their nodes, placed as the single adds place them
// and recorded as they record, without a name lookup per edge.

#include <algorithm>
#include <memory>

#include "classes/detail/bucket_repeats.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::replay_edges(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs) {
  ready_rows();
  return replay_edges_after_nodes(std::move(edges), keys_count_pairs, nullptr);
}

std::optional<Refusal> MultiGraph::replay_edges_after_nodes(std::vector<detail::ReplayedKeyedEdge>&& edges,
                                                            bool keys_count_pairs,
                                                            const std::vector<std::uint64_t>* attrs_counts) {
  if (key_total_ != 0 || nodes_.live_count() != nodes_.slot_count())
    qvx::internal_failure("an edge replay starts on a store without edges or holes");
  const std::size_t n = nodes_.slot_count();
  const std::size_t refused = detail::first_refused_edge(runtime_policy_, edges);
  detail::ReplayRecordRoom record_room(runtime_policy_, edges, refused, keys_count_pairs, attrs_counts);
  // The nodes' records, when still to be written, go in before anything that stops the replay.
  try {
    // The gate's own refusal of edges[refused], after the edges before it are in.
    const auto finish = [&]() -> std::optional<Refusal> {
      if (refused == edges.size()) return std::nullopt;
      const auto& e = edges[refused];
      if (admit_edge(e.attrs, e.u == e.v)) qvx::internal_failure("the gate refuses what it was seen to refuse");
      return Refusal{"add_edge", "incompatible edge metadata"};
    };
    // Without a cached picture to patch, and when no pair comes twice (a Graph's edges), every edge
    // starts its pair and each row lists its pairs in edge order: the edges are bucketed by endpoint
    // and the rows built one after another, instead of two random row probes and appends per edge.
    // With counted keys a pair comes twice exactly when some key is not 0: then the bucketing below
    // is not tried, and when none is, no row needs the check for a repeat.
    bool counted_distinct = false;
    if (keys_count_pairs) {
      counted_distinct = true;
      for (std::size_t i = 0; i < refused && counted_distinct; ++i) counted_distinct = edges[i].key == 0;
    }
    if (refused > 0 && !int_adj_cache_.holds_value_exclusive() && (!keys_count_pairs || counted_distinct)) {
      std::vector<std::size_t> start(n + 1, 0);
      for (std::size_t i = 0; i < refused; ++i) {
        const auto& e = edges[i];
        if (e.u >= n || e.v >= n) qvx::internal_failure("replayed edges join replayed nodes");
        ++start[e.u + 1];
        if (e.u != e.v) ++start[e.v + 1];
      }
      for (std::size_t x = 0; x < n; ++x) start[x + 1] += start[x];
      struct Entry {
        std::uint64_t neighbor, key;
      };
      std::vector<Entry> entries(start[n]);
      {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < refused; ++i) {
          const auto& e = edges[i];
          entries[fill[e.u]++] = {e.v, e.key};
          if (e.u != e.v) entries[fill[e.v]++] = {e.u, e.key};
        }
      }
      // A pair that comes twice shows as a neighbour twice in one row.
      const bool distinct = counted_distinct || !detail::some_bucket_repeats(start, entries, n);
      if (distinct) {
        // The store held no edges: memory running out part-way takes every edge back.
        std::vector<detail::PlacedKeyedEdge> placed;
        try {
          placed.resize(refused);  // before the edges go in: their counts and records follow together
          edge_store_.reserve_entries(refused);
          for (std::size_t i = 0; i < refused; ++i) {
            auto& e = edges[i];
            edge_store_.append_new(SlotPair{std::min(e.u, e.v), std::max(e.u, e.v)});
            edge_store_.value_at_position(edge_store_.size() - 1) = KeyedCell(e.key, std::move(e.attrs));
          }
          for (std::size_t x = 0; x < n; ++x) {
            MultiRow& row = rows()[x];
            row.reserve(start[x + 1] - start[x]);
            for (std::size_t j = start[x]; j < start[x + 1]; ++j) row.append_absent(entries[j].neighbor, entries[j].key);
          }
        } catch (...) {
          edge_store_.clear();
          for (MultiRow& row : rows()) row = MultiRow();
          throw;
        }
        key_total_ += refused;
        edge_count_ += refused;
        advance_revision(refused);  // one step per edge placed
        for (std::size_t i = 0; i < refused; ++i)
          placed[i] = detail::PlacedKeyedEdge{edges[i].u == edges[i].v ? 0.22 : 0.08, edges[i].key, 1};
        detail::record_replayed_edges(runtime_policy_, placed, kCreatedSignals, record_room);
        return finish();
      }
    }
    std::vector<std::size_t> room(n, 0);
    edge_store_.reserve_entries(detail::count_replayed_pairs(edges, refused, n, [&](std::uint64_t u, std::uint64_t v) {
      ++room[u];
      if (u != v) ++room[v];
    }));
    for (std::size_t i = 0; i < n; ++i) rows()[i].reserve(room[i]);
    // The replay alone fills the edge store, so the rows say where a pair is without its index: a pair
    // is new exactly when u's row does not list v, and a pair at the end of u's row is the one u took
    // part in last. New pairs are appended unindexed (the first lookup indexes them); only a repeat of
    // a pair that is no longer last in its row asks the index.
    std::vector<std::uint64_t> last_pair(n, 0);
    std::vector<detail::PlacedKeyedEdge> placed;
    placed.reserve(refused);
    // Each edge lands in two random rows: a row's header is loaded some edges ahead, then the line of
    // its last entry (asked about, then appended after).
    constexpr std::size_t kRowAhead = 16, kEndAhead = 8;
    using qvx::runtime::detail::prefetch_line;
    const auto row_end = [](const auto& row) { return std::to_address(row.end()) - (row.empty() ? 0 : 1); };
    // Memory running out part-way takes every edge back (the store held none, and the records written
    // at the end would need memory too); the revision steps past the placements, so that nothing
    // patched and stamped on the way stays valid.
    try {
      for (std::size_t i = 0; i < refused; ++i) {
        if (i + kRowAhead < refused) {
          prefetch_line(&rows()[edges[i + kRowAhead].u]);
          prefetch_line(&rows()[edges[i + kRowAhead].v]);
        }
        if (i + kEndAhead < refused) {
          prefetch_line(row_end(rows()[edges[i + kEndAhead].u]));
          prefetch_line(row_end(rows()[edges[i + kEndAhead].v]));
        }
        auto& e = edges[i];
        const double x = e.u == e.v ? 0.22 : 0.08;
        const Endpoints ends{e.u, e.v, false, false};
        const MultiRow& row = rows()[e.u];
        std::pair<std::uint64_t, std::uint64_t> at;
        const bool old_pair = keys_count_pairs ? e.key != 0 : !row.empty();
        if (old_pair && row.at_position(row.size() - 1).first == e.v) {
          at = place_admitted_edge_in(revision_, ends, e.key, std::move(e.attrs),
                                      edge_store_.value_at_position(last_pair[e.u]), false);
        } else if (keys_count_pairs ? old_pair : row.contains(e.v)) {
          at = place_admitted_edge(revision_, ends, e.key, std::move(e.attrs));
        } else {
          KeyedCell cell(e.key, AttrMap());
          edge_store_.append_new(SlotPair{std::min(e.u, e.v), std::max(e.u, e.v)});
          const std::size_t pos = edge_store_.size() - 1;
          last_pair[e.u] = last_pair[e.v] = pos;
          KeyedCell& stored = edge_store_.value_at_position(pos);
          stored = std::move(cell);
          at = place_admitted_edge_in(revision_, ends, e.key, std::move(e.attrs), stored, true);
        }
        placed.push_back(detail::PlacedKeyedEdge{x, at.first, at.second});
      }
    } catch (...) {
      edge_store_.clear();
      for (MultiRow& row : rows()) row = MultiRow();
      key_total_ = 0;
      edge_count_ = 0;
      advance_revision(1);
      throw;
    }
    detail::record_replayed_edges(runtime_policy_, placed, kCreatedSignals, record_room);
    return finish();
  } catch (...) {
    record_room.record_lead_alone(runtime_policy_);
    throw;
  }
}

}  // namespace qvx_classes
