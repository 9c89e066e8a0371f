// The MultiDiGraph store rebuilt by index: nodes, then keyed edges between them, placed as the
// single adds place them and recorded as they record, without a name lookup per edge.

#include <algorithm>
#include <memory>
#include <optional>

#include "classes/detail/both_ways_records.hpp"
#include "classes/detail/bucket_repeats.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

void MultiDiGraph::replay_nodes(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps) {
  detail::record_replayed_nodes(runtime_policy_, place_replayed_nodes(names, std::move(node_maps)));
}

std::vector<std::uint64_t> MultiDiGraph::place_replayed_nodes(const std::vector<std::string_view>& names,
                                                              std::vector<AttrMap>&& node_maps) {
  turn_pred_rows();
  if (nodes_.slot_count() != 0 || edge_count_ != 0) qvx::internal_failure("a replay starts on an empty store");
  if (node_maps.size() != names.size()) qvx::internal_failure("one map per replayed node");
  const std::size_t n = names.size();
  std::vector<std::uint64_t> counts(n);
  for (std::size_t i = 0; i < n; ++i) counts[i] = node_maps[i].size();
  if (n == 0) return counts;
  // The table is made from the names in one run, the i-th name in slot i, as adding them in turn
  // to an empty store places them; a repeated name is a broken invariant. Everything that needs
  // memory is made before the store changes.
  std::optional<NodeTable> table = NodeTable::from_name_run(n, [&](std::size_t i) { return names[i]; }, false);
  if (!table) qvx::internal_failure("replayed node names are distinct");
  std::vector<KeyedRow> succ(n), pred(n);
  nodes_ = std::move(*table);
  node_attr_maps_ = std::move(node_maps);
  succ_ = std::move(succ);
  pred_ = std::move(pred);
  advance(n);  // one step per node created
  return counts;
}

void MultiDiGraph::replay_inserts(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                                  std::vector<detail::ReplayedKeyedEdge>&& edges) {
  turn_pred_rows();
  const std::vector<std::uint64_t> counts = place_replayed_nodes(names, std::move(node_maps));
  // The nodes' records go ahead of the edges'.
  replay_edges_after_nodes(std::move(edges), false, &counts);
}

void MultiDiGraph::replay_edges(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs) {
  replay_edges_after_nodes(std::move(edges), keys_count_pairs, nullptr);
}

void MultiDiGraph::replay_edges_after_nodes(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs,
                                            const std::vector<std::uint64_t>* attrs_counts) {
  turn_pred_rows();
  if (edge_count_ != 0 || nodes_.live_count() != nodes_.slot_count())
    qvx::internal_failure("an edge replay starts on a store without edges or holes");
  const std::size_t node_count = nodes_.slot_count();
  const std::size_t refused = detail::first_refused_edge(runtime_policy_, edges);
  detail::ReplayRecordRoom record_room(runtime_policy_, edges, refused, keys_count_pairs, attrs_counts);
  // The nodes' records, when still to be written, go in before anything that stops the replay.
  try {
    const auto finish = [&] {
      if (refused == edges.size()) return;
      // The gate's own refusal: its record, then FailClosed.
      const auto& e = edges[refused];
      detail::admit_edge_or_throw(*this, runtime_policy_, e.attrs, e.u == e.v);
      qvx::internal_failure("the gate refuses what it was seen to refuse");
    };
    // Without a pair index to patch, and when no pair comes twice (an induced subgraph of one edge
    // per pair, say), every edge starts its pair and each row lists its pairs in edge order: the
    // edges are bucketed by source and by target and the rows built one after another, instead of
    // two random row searches and appends per edge.
    if (refused > 0 && !pair_index_current()) {
      std::vector<std::size_t> out_start(node_count + 1, 0), in_start(node_count + 1, 0);
      for (std::size_t i = 0; i < refused; ++i) {
        const auto& e = edges[i];
        if (e.u >= node_count || e.v >= node_count) qvx::internal_failure("replayed edges join replayed nodes");
        ++out_start[e.u + 1];
        ++in_start[e.v + 1];
      }
      for (std::size_t x = 0; x < node_count; ++x) {
        out_start[x + 1] += out_start[x];
        in_start[x + 1] += in_start[x];
      }
      struct Entry {
        std::uint64_t neighbor, key;
      };
      std::vector<Entry> outs(refused);
      {
        std::vector<std::size_t> fill(out_start.begin(), out_start.end() - 1);
        for (std::size_t i = 0; i < refused; ++i) outs[fill[edges[i].u]++] = {edges[i].v, edges[i].key};
      }
      // A pair that comes twice shows as a target twice in its source's bucket.
      const bool distinct = !detail::some_bucket_repeats(out_start, outs, node_count);
      if (distinct) {
        std::vector<Entry> ins(refused);
        {
          std::vector<std::size_t> fill(in_start.begin(), in_start.end() - 1);
          for (std::size_t i = 0; i < refused; ++i) ins[fill[edges[i].v]++] = {edges[i].u, edges[i].key};
        }
        std::vector<detail::PlacedKeyedEdge> placed;
        // The store held no edges: memory running out part-way takes every edge back.
        try {
          placed.resize(refused);  // before the edges go in: their counts and records follow together
          edge_store_.reserve_entries(refused);
          for (std::size_t i = 0; i < refused; ++i) {
            auto& e = edges[i];
            edge_store_.append_new(SlotPair{e.u, e.v});
            edge_store_.value_at_position(edge_store_.size() - 1) = KeyedCell(e.key, std::move(e.attrs));
          }
          for (std::size_t x = 0; x < node_count; ++x) {
            KeyedRow& out = succ_[x];
            out.reserve(out_start[x + 1] - out_start[x]);
            for (std::size_t j = out_start[x]; j < out_start[x + 1]; ++j) out.append_absent(outs[j].neighbor, outs[j].key);
            KeyedRow& in = pred_[x];
            in.reserve(in_start[x + 1] - in_start[x]);
            for (std::size_t j = in_start[x]; j < in_start[x + 1]; ++j) in.append_absent(ins[j].neighbor, ins[j].key);
          }
        } catch (...) {
          edge_store_.clear();
          for (KeyedRow& row : succ_) row = KeyedRow();
          for (KeyedRow& row : pred_) row = KeyedRow();
          advance();
          throw;
        }
        edge_count_ = refused;
        advance(refused);  // one step per edge placed
        for (std::size_t i = 0; i < refused; ++i)
          placed[i] = detail::PlacedKeyedEdge{edges[i].u == edges[i].v ? 0.22 : 0.08, edges[i].key, 1};
        detail::record_replayed_edges(runtime_policy_, placed, detail::kArcCreatedSignals, record_room);
        finish();
        return;
      }
    }
    std::vector<std::size_t> out_room(node_count, 0), in_room(node_count, 0);
    const auto room = [&](std::uint64_t u, std::uint64_t v) {
      ++out_room[u];
      ++in_room[v];
    };
    const std::size_t pairs = detail::count_replayed_pairs(edges, refused, node_count, room);
    edge_store_.reserve_entries(pairs);
    for (std::size_t i = 0; i < node_count; ++i) {
      succ_[i].reserve(out_room[i]);
      pred_[i].reserve(in_room[i]);
    }
    // The replay alone fills the edge store, so the rows say where a pair is without its index: a pair
    // is new exactly when its source's successor row does not list the target, and a pair at the end
    // of that row is the one the source added last. New pairs are appended unindexed (the first lookup
    // indexes them); only a repeat of a pair that is no longer last in its row asks the index.
    std::vector<std::uint64_t> last_pair(node_count, 0);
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
          prefetch_line(&succ_[edges[i + kRowAhead].u]);
          prefetch_line(&pred_[edges[i + kRowAhead].v]);
        }
        if (i + kEndAhead < refused) {
          prefetch_line(row_end(succ_[edges[i + kEndAhead].u]));
          prefetch_line(row_end(pred_[edges[i + kEndAhead].v]));
        }
        auto& e = edges[i];
        const double x = e.u == e.v ? 0.22 : 0.08;
        const KeyedRow& row = succ_[e.u];
        std::pair<std::uint64_t, std::uint64_t> at;
        const bool old_pair = keys_count_pairs ? e.key != 0 : !row.empty();
        if (old_pair && row.at_position(row.size() - 1).first == e.v) {
          at = place_edge_in(revision_, e.u, e.v, e.key, std::move(e.attrs), edge_store_.value_at_position(last_pair[e.u]),
                             false);
        } else if (keys_count_pairs ? old_pair : row.contains(e.v)) {
          at = place_edge(revision_, e.u, e.v, e.key, std::move(e.attrs));
        } else {
          KeyedCell cell(e.key, AttrMap());
          edge_store_.append_new(SlotPair{e.u, e.v});
          last_pair[e.u] = edge_store_.size() - 1;
          KeyedCell& stored = edge_store_.value_at_position(last_pair[e.u]);
          stored = std::move(cell);
          at = place_edge_in(revision_, e.u, e.v, e.key, std::move(e.attrs), stored, true);
        }
        placed.push_back(detail::PlacedKeyedEdge{x, at.first, at.second});
      }
    } catch (...) {
      edge_store_.clear();
      for (KeyedRow& row : succ_) row = KeyedRow();
      for (KeyedRow& row : pred_) row = KeyedRow();
      edge_count_ = 0;
      advance();
      throw;
    }
    detail::record_replayed_edges(runtime_policy_, placed, detail::kArcCreatedSignals, record_room);
    finish();
  } catch (...) {
    record_room.record_lead_alone(runtime_policy_);
    throw;
  }
}

bool MultiDiGraph::replay_both_ways(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                                    const MultiGraph& src, const std::vector<detail::KeptKeyedEdge>& edges,
                                    const std::vector<std::uint8_t>& flipped,
                                    std::vector<std::pair<std::size_t, AttrMap>>&& replaced) {
  turn_pred_rows();
  if (flipped.size() != edges.size()) qvx::internal_failure("one order per replayed edge");
  for (std::size_t j = 0; j < replaced.size(); ++j)
    if (replaced[j].first >= edges.size() || (j > 0 && replaced[j - 1].first >= replaced[j].first))
      qvx::internal_failure("replaced maps name edges in order");
  // Both arcs of an edge carry one map, so one gate question per edge (the loss matrix alone
  // decides the rest, and a replay does not change it). The stored maps are asked in the source's
  // store order, where they lie in sequence; only when one of them is refused are the edges asked
  // one by one in turn, each with the map it takes.
  bool loops = false, others = false;
  for (const auto& e : edges) (e.u == e.v ? loops : others) = true;
  if ((loops && !detail::edge_admitted(runtime_policy_, 0.22)) || (others && !detail::edge_admitted(runtime_policy_, 0.08)))
    return false;
  for (const auto& [i, m] : replaced)
    if (m.has_reserved_key()) return false;
  bool stored_refused = false;
  std::size_t stored = 0;
  for (const auto& [pair, cell] : src.edge_store())
    cell.for_each([&](std::uint64_t, const AttrMap& m) {
      ++stored;
      stored_refused = stored_refused || m.has_reserved_key();
    });
  constexpr std::size_t kAhead = 8, kMapAhead = 16;
  if (stored_refused || stored != edges.size()) {
    std::size_t r = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const bool own = r < replaced.size() && replaced[r].first == i;
      if (!own && edges[i].attrs->has_reserved_key()) return false;
      r += own;
    }
  }
  replay_nodes(names, std::move(node_maps));
  const std::size_t n = names.size();

  // The walk meets the pairs of a node x with earlier nodes at those nodes' turns, in node order,
  // and its other pairs at x's own turn, in x's row order; both arcs of a pair go in together. So
  // x's successor and predecessor rows list the same neighbours: the earlier ones sorted, then
  // the rest in src's row order, each with the pair's keys 0, 1, ... (as many as src's pair holds).
  const auto& table = src.node_table();
  const std::vector<std::uint64_t> dense = src.slot_dense_map();
  std::vector<std::pair<std::uint64_t, std::size_t>> earlier;
  std::uint64_t row_keys = 0;
  const auto put = [&](std::uint64_t x, std::uint64_t j, std::size_t count) {
    KeySet keys(0);
    for (std::uint64_t k = 1; k < count; ++k) keys.add(k);
    succ_[x].append_absent(j, keys);
    pred_[x].append_absent(j, std::move(keys));
    row_keys += count;  // the arcs x -> j (the arcs j -> x are counted at j's row)
  };
  std::uint64_t next = 0;
  const auto& order = table.order();
  // Node order jumps between the source's rows: a row's header is loaded some nodes ahead, then
  // its entries.
  constexpr std::size_t kRowAhead = 8, kEntriesAhead = 4;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at + kRowAhead < order.size() && order[at + kRowAhead] != kNoSlot)
      qvx::runtime::detail::prefetch_line(&src.adjacency()[order[at + kRowAhead]]);
    if (at + kEntriesAhead < order.size() && order[at + kEntriesAhead] != kNoSlot) {
      const auto& ahead = src.adjacency()[order[at + kEntriesAhead]];
      if (!ahead.empty()) qvx::runtime::detail::prefetch_line(&*ahead.begin());
    }
    const std::uint64_t a = order[at];
    if (a == kNoSlot) continue;
    const std::uint64_t x = dense[a];
    if (x != next++ || x >= n) qvx::internal_failure("the replayed nodes are the source's, in node order");
    const auto& row = src.adjacency()[a];
    succ_[x].reserve(row.size());
    pred_[x].reserve(row.size());
    earlier.clear();
    for (const auto& [b, keys] : row)
      if (dense[b] < x) earlier.emplace_back(dense[b], keys.size());
    std::sort(earlier.begin(), earlier.end());
    for (const auto& [j, count] : earlier) put(x, j, count);
    for (const auto& [b, keys] : row)
      if (dense[b] >= x) put(x, dense[b], keys.size());
  }

  if (next != n) qvx::internal_failure("the replayed nodes are the source's, in node order");

  // The pairs in the order their first arcs come, each run's arcs into its two cells.
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (i == 0 || edges[i - 1].u != edges[i].u || edges[i - 1].v != edges[i].v) pairs += edges[i].u == edges[i].v ? 1 : 2;
  edge_store_.reserve_entries(pairs);
  std::vector<std::uint64_t> keys(edges.size());  // each edge's new key (its arcs' records say it)
  std::size_t first = 0, second = 0;
  std::uint64_t key = 0, arcs = 0;
  std::size_t r = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // The walk meets the maps out of store order, and each arc's copy writes its body's holder
    // count: a map is loaded some edges ahead, then its body.
    if (i + kMapAhead < edges.size()) qvx::runtime::detail::prefetch_line(edges[i + kMapAhead].attrs);
    if (i + kAhead < edges.size()) edges[i + kAhead].attrs->prefetch_body();
    const auto& e = edges[i];
    const bool own = r < replaced.size() && replaced[r].first == i;
    AttrMap arc = own ? std::move(replaced[r++].second) : AttrMap(*e.attrs);
    const bool loop = e.u == e.v;
    const std::uint64_t a = flipped[i] ? e.v : e.u, b = flipped[i] ? e.u : e.v;
    const bool run_goes_on = i > 0 && edges[i - 1].u == e.u && edges[i - 1].v == e.v;
    key = run_goes_on ? key + 1 : 0;
    if (!run_goes_on) {
      first = edge_store_.size();
      edge_store_.append_new(SlotPair{a, b});
      edge_store_.value_at_position(first) = loop ? KeyedCell(0, std::move(arc)) : KeyedCell(0, arc);
      if (!loop) {
        second = edge_store_.size();
        edge_store_.append_new(SlotPair{b, a});
        edge_store_.value_at_position(second) = KeyedCell(0, std::move(arc));
      }
    } else {
      if (loop) {
        edge_store_.value_at_position(first).insert(key, std::move(arc));
      } else {
        edge_store_.value_at_position(first).insert(key, AttrMap(arc));
        edge_store_.value_at_position(second).insert(key, std::move(arc));
      }
    }
    keys[i] = key;
    arcs += loop ? 1 : 2;
  }
  if (row_keys != arcs) qvx::internal_failure("the rows of a replay list every arc");
  edge_count_ = arcs;
  advance(arcs);  // one step per arc placed
  // Each pair's run of edges begins at its key 0.
  std::vector<std::size_t> run_at;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (keys[i] == 0) run_at.push_back(i);
  run_at.push_back(edges.size());
  detail::record_both_ways_runs(
      runtime_policy_, run_at.size() - 1, [&](std::size_t j) { return edges[run_at[j]].u == edges[run_at[j]].v; },
      [&](std::size_t j) { return std::uint64_t{run_at[j + 1] - run_at[j]}; });
  return true;
}

}  // namespace qvx_classes
