// A Graph's edges placed in a MultiGraph store under key 0 each, the rows left to their first need.
// The pairs come as G.edges() walks them, so node x's row lists the pairs earlier nodes made with it
// (in pair order), then x's own run of pairs: the edge store alone gives the rows, each written whole
// when made.

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/row_block_prefetch.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

// record_simple_pairs of m pairs whose self-loops sit at the ascending positions `loops`.
void record_pairs_with_loops(qvx::runtime::RuntimePolicy& policy, std::size_t m, const std::vector<std::size_t>& loops,
                             detail::ReplayRecordRoom& room) {
  const auto fill = [](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
    detail::write_keyed_add_edge_evidence(ev, 0, 1, kCreatedSignals, false, false);
  };
  if (room.run()) {
    if (loops.empty()) {
      policy.record_allow_run_of(m, "add_edge", [](std::size_t) noexcept { return 0.08; }, 4, fill);
    } else {
      const auto is_loop = [&loops](std::size_t i) noexcept { return std::binary_search(loops.begin(), loops.end(), i); };
      policy.record_allow_run_of(m, "add_edge", [&](std::size_t i) noexcept { return is_loop(i) ? 0.22 : 0.08; }, 4,
                                 fill);
    }
    return;
  }
  // One run per stretch of self-loops or of other edges.
  for (std::size_t i = 0, next = 0; i < m;) {
    const bool loop = next < loops.size() && loops[next] == i;
    std::size_t j = i;
    if (loop) {
      while (next < loops.size() && loops[next] == j) ++next, ++j;
    } else {
      j = next < loops.size() ? loops[next] : m;
    }
    policy.record_decision_run(j - i, "add_edge", loop ? 0.22 : 0.08, 4, fill);
    i = j;
  }
}

}  // namespace

std::optional<Refusal> MultiGraph::place_graph_pairs(const Graph& g, const std::vector<detail::SimplePair>& pairs,
                                                     std::vector<AttrMap>&& attrs) {
  ready_rows();
  if (attrs.size() != pairs.size()) qvx::internal_failure("one map per placed pair");
  // A refused pair or a cached picture to patch: the general placement.
  if (!place_graph_pairs_bare(g, pairs)) return place_simple_pairs(pairs, std::move(attrs));
  for (std::size_t i = 0; i < pairs.size(); ++i) placed_attrs_unchecked(i) = std::move(attrs[i]);
  return std::nullopt;
}

bool MultiGraph::place_graph_pairs_bare(const Graph& g, const std::vector<detail::SimplePair>& pairs) {
  if (pairs.empty() || int_adj_cache_.holds_value_exclusive() ||
      detail::first_refused_simple_pair(runtime_policy_, pairs) != pairs.size())
    return false;
  const NodeTable& table = g.node_table();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || rows_turn_.pending() || nodes_.live_count() != n || table.live_count() != n ||
      rows_.size() != n)
    qvx::internal_failure("pairs are placed in a store of the source's nodes without edges or holes");
  if (pairs.size() != g.edge_count()) qvx::internal_failure("the pairs come as the rows list them");
  // The order the rows are made in later rests on it: lower slots first, an edge from its lower slot.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].v >= n || pairs[i].u > pairs[i].v || (i != 0 && pairs[i].u < pairs[i - 1].u))
      qvx::internal_failure("the pairs come as the rows list them");
  detail::ReplayRecordRoom record_room(runtime_policy_, pairs.size());
  edge_store_.reserve_entries(pairs.size());
  // Each cell starts as key 0 without attributes: the pair's own cell, its map written by the caller.
  edge_store_.append_new_run(pairs.size(), [&](std::size_t i) { return SlotPair{pairs[i].u, pairs[i].v}; });
  // The rows follow from the cells: made when first asked for, most absorbed graphs being read
  // through their edges or copied on before a row is needed.
  rows_turn_.set_pending(true);
  key_total_ += pairs.size();
  edge_count_ += pairs.size();
  advance_revision(pairs.size());  // one step per edge placed
  detail::record_simple_pairs(runtime_policy_, pairs, pairs.size(), kCreatedSignals, record_room);
  return true;
}

bool MultiGraph::place_graph_rows_bare(const Graph& g) {
  const std::size_t m = g.edge_count();
  if (m == 0 || int_adj_cache_.holds_value_exclusive() || !detail::edge_admitted(runtime_policy_, 0.08) ||
      !detail::edge_admitted(runtime_policy_, 0.22))
    return false;
  const NodeTable& table = g.node_table();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || rows_turn_.pending() || nodes_.live_count() != n || table.live_count() != n ||
      rows_.size() != n)
    qvx::internal_failure("pairs are placed in a store of the source's nodes without edges or holes");
  // Without holes a slot is its own dense index.
  const auto dense_map = table.slot_dense_map();
  const std::uint64_t* dense = dense_map ? dense_map->data() : nullptr;
  const std::vector<Row>& rows = g.adj_indices();
  detail::ReplayRecordRoom record_room(runtime_policy_, m);
  edge_store_.reserve_entries(m);
  // Each row's kept entries (those whose other end is not a lower slot: the same edge met from
  // there) are gathered without a branch, then appended as a run; cell i is the i-th pair walked.
  std::vector<std::uint64_t> kept;
  std::vector<std::size_t> loops;
  std::size_t k = 0;
  const auto walk = [&](auto dense_of) {
    for (std::uint64_t s = 0; s < rows.size(); ++s) {
      if (s + detail::kRowBlocksAhead < rows.size()) detail::prefetch_row_block(rows[s + detail::kRowBlocksAhead]);
      if (!table.is_live(s)) continue;
      const Row& row = rows[s];
      const std::size_t size = row.size();
      if (kept.size() < size) kept.resize(size);
      const RowEntry* at = row.data();
      std::uint64_t* out = kept.data();
      std::size_t c = 0;
      for (std::size_t j = 0; j < size; ++j) {
        const std::uint64_t t = at[j];
        out[c] = dense_of(t);
        if (t == s) [[unlikely]] loops.push_back(k + c);
        c += t >= s ? 1 : 0;
      }
      if (c > m - k) qvx::internal_failure("the walk meets every edge once");
      // Each cell starts as key 0 without attributes, the one key of its pair.
      const std::uint64_t ds = dense_of(s);
      edge_store_.append_new_run(c, [&](std::size_t i) { return SlotPair{ds, out[i]}; });
      k += c;
    }
  };
  if (dense == nullptr)
    walk([](std::uint64_t t) noexcept { return t; });
  else
    walk([dense](std::uint64_t t) noexcept { return dense[t]; });
  if (k != m) qvx::internal_failure("the walk meets every edge once");
  rows_turn_.set_pending(true);
  key_total_ += m;
  edge_count_ += m;
  advance_revision(m);  // one step per edge placed
  record_pairs_with_loops(runtime_policy_, m, loops, record_room);
  return true;
}

void MultiGraph::turn_rows() const {
  rows_turn_.settle([&] {
    const std::size_t n = rows_.size();
    const std::size_t m = edge_store_.size();
    if (key_total_ != m) qvx::internal_failure("pending rows are made from cells of one key each");
    if (n >= ~std::uint32_t{0} || m >= ~std::uint32_t{0}) throw std::bad_alloc();
    // One pass over the cells (the widest array here): each pair's later node, each node's own run
    // of pairs and the number of pairs earlier nodes made with it.
    std::vector<std::uint32_t> later(m);
    std::vector<std::uint32_t> run(n, 0);
    std::vector<std::uint32_t> start(n + 1, 0);
    for (std::size_t i = 0, last = 0; i < m; ++i) {
      const auto [u, v] = edge_store_.at_position(i).first;
      if (v >= n || u > v || u < last) qvx::internal_failure("pending rows are made from pairs in slot order");
      last = u;
      later[i] = static_cast<std::uint32_t>(v);
      ++run[u];
      if (u != v) ++start[v + 1];
    }
    for (std::size_t x = 0; x < n; ++x) start[x + 1] += start[x];
    // The earlier nodes of each node, in store order (which is node order), bucketed into one flat
    // array: filling the rows in store order would write each pair's second entry to a random row.
    std::vector<std::uint32_t> earlier(start[n]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t x = 0, i = 0; x < n; ++x)
      for (const std::uint32_t end = i + run[x]; i < end; ++i)
        if (const std::uint32_t v = later[i]; v != x) earlier[fill[v]++] = x;
    std::vector<MultiRow> made(n);
    // The rows are carved from shared chunks and written in place: an entry costs its bytes, not an
    // append's checks, and a row no allocation of its own.
    MultiRow::ChunkCopier copier(earlier.size() + m);
    using Entry = MultiRow::value_type;
    for (std::size_t x = 0, i = 0; x < n; ++x) {
      const std::size_t size = (start[x + 1] - start[x]) + run[x];
      if (size == 0) continue;
      MultiRow& row = made[x];
      Entry* at = copier.carve(row, size);
      for (std::uint32_t e = start[x]; e < start[x + 1]; ++e) new (at++) Entry(earlier[e], KeySet(0));
      for (const std::size_t end = i + run[x]; i < end; ++i) new (at++) Entry(later[i], KeySet(0));
      MultiRow::ChunkCopier::take_made(row, size);
      MultiRow::ChunkCopier::index_if_long(row);
    }
    rows_.swap(made);
  });
}

}  // namespace qvx_classes
