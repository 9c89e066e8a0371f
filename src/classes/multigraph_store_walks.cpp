// Aggregates, the two edge walks and the dense rows of the MultiGraph store.

#include "classes/multigraph_store.hpp"

#include <algorithm>
#include <memory>

#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/pair_walk_buckets.hpp"
#include "classes/keyed_weighted_size.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

std::uint64_t MultiGraph::number_of_selfloops() const {
  std::uint64_t n = 0;
  for (const auto& [pair, cell] : edge_store_)
    if (pair.first == pair.second) n += cell.size();
  return n;
}

std::optional<__int128> MultiGraph::weighted_size_int(std::string_view attr) const {
  return keyed_weighted_size_int(edge_store_, attr);
}

namespace {

// Visits every joined pair once, at the earlier of its endpoints in node order, in that endpoint's
// row order: visit(a, b) with the slots (a: the row walked). Each pair is listed in both rows (a
// self-loop once), so a pair is reported from the row of its endpoint with the smaller dense
// index; that needs no set of seen pairs. `keep(dense index)`: the nodes whose pairs among
// themselves are walked (the rest are passed over, rows and all).
template <class Visit, class Keep>
void walk_pairs(const MultiNodeTable& nodes, const std::vector<MultiRow>& adjacency,
                const std::vector<std::uint64_t>& dense, Visit&& visit, Keep&& keep) {
  for (std::uint64_t a : nodes.order()) {
    if (a == kNoSlot || !keep(dense[a])) continue;
    for (const auto& [b, keys] : adjacency[a]) {
      if (b >= dense.size() || dense[b] == kNoSlot) qvx::internal_failure("row references a live slot");
      if (dense[b] < dense[a] || !keep(dense[b])) continue;
      visit(a, b);
    }
  }
}

const KeyedCell& pair_cell_of(const MultiEdgeStore& store, std::uint64_t a, std::uint64_t b) {
  const KeyedCell* cell = store.get(SlotPair{a < b ? a : b, a < b ? b : a});
  if (!cell) qvx::internal_failure("row references a live slot");
  return *cell;
}

// Walks every keyed edge once, in walk_pairs' order, keys in key order, each pair named with the
// lesser name first.
template <class Emit, class Keep>
void walk_keyed_edges(const MultiNodeTable& nodes, const std::vector<MultiRow>& adjacency, const MultiEdgeStore& store,
                      const std::vector<std::uint64_t>& dense, Emit&& emit, Keep&& keep) {
  walk_pairs(
      nodes, adjacency, dense,
      [&](std::uint64_t a, std::uint64_t b) {
        const KeyedCell& cell = pair_cell_of(store, a, b);
        const auto a_name = nodes.name_in_slot(a);
        if (!a_name) qvx::internal_failure("live entry");
        const std::string_view an = *a_name, bn = *nodes.name_in_slot(b);
        const bool a_first = an <= bn;
        cell.for_each([&](std::uint64_t k, const AttrMap& m) {
          if (a_first)
            emit(a, an, b, bn, k, m);
          else
            emit(b, bn, a, an, k, m);
        });
      },
      keep);
}

constexpr auto kEveryNode = [](std::uint64_t) { return true; };

template <class Keep>
std::vector<MultiNamedEdge> named_walk(const MultiNodeTable& nodes, const std::vector<MultiRow>& adjacency,
                                       const MultiEdgeStore& store, std::size_t room, Keep&& keep) {
  std::vector<MultiNamedEdge> out;
  out.reserve(room);
  walk_keyed_edges(
      nodes, adjacency, store, nodes.slot_dense_map(),
      [&](std::uint64_t, std::string_view x, std::uint64_t, std::string_view y, std::uint64_t k, const AttrMap& m) {
        out.push_back(MultiNamedEdge{x, y, k, &m});
      },
      keep);
  return out;
}

}  // namespace

std::vector<MultiNamedEdge> MultiGraph::edges_ordered() const {
  return named_walk(nodes_, rows(), edge_store_, key_total_, kEveryNode);
}

std::vector<MultiNamedEdge> MultiGraph::edges_ordered_within(const std::vector<bool>& keep) const {
  return named_walk(nodes_, rows(), edge_store_, 0, [&](std::uint64_t i) { return i < keep.size() && keep[i]; });
}

std::vector<detail::KeptKeyedEdge> MultiGraph::kept_keyed_edges(const std::vector<bool>& keep) const {
  const std::vector<std::uint64_t> dense = nodes_.slot_dense_map();
  const auto kept = [&](std::uint64_t i) { return i < keep.size() && keep[i]; };
  std::vector<std::uint64_t> place(dense.size(), kNoSlot);
  std::uint64_t next = 0;
  for (std::uint64_t a : nodes_.order())
    if (a != kNoSlot && kept(dense[a])) place[a] = next++;
  // The pairs in walk order, then their places in the store.
  std::vector<SlotPair> pairs;
  std::vector<std::size_t> at;
  std::size_t kept_entries = 0;
  for (std::uint64_t a : nodes_.order())
    if (a != kNoSlot && kept(dense[a])) kept_entries += rows()[a].size();
  if (2 * kept_entries >= edge_store_.size()) {
    // Most pairs are walked: the store's pairs are bucketed by the row the walk takes them from, so
    // each row finds its pairs' places reading the store in its own order instead of probing it
    // once per pair.
    detail::PairWalkBuckets buckets(edge_store_, dense, &place);
    // Places follow node order as dense indices do: of two kept nodes, the one earlier in node
    // order has the smaller place, so one read of place[b] answers both questions about b. Which
    // entries pass follows no pattern a branch predictor could learn, so every entry is written and
    // the passing ones only are counted; their places are checked after. The rows lie anywhere:
    // the one four kept nodes on is loaded ahead, each of its lines up to a few.
    struct Met {
      std::uint32_t a, b;
      std::size_t pos;
    };
    const auto met = std::make_unique_for_overwrite<Met[]>(kept_entries);
    std::size_t taken = 0;
    const std::vector<std::uint64_t>& order = nodes_.order();
    std::vector<std::uint64_t> walked;
    for (std::uint64_t a : order)
      if (a != kNoSlot && kept(dense[a])) walked.push_back(a);
    constexpr std::size_t kRowsAhead = 4, kLinesAhead = 6, kLine = 64;
    for (std::size_t w = 0; w < walked.size(); ++w) {
      if (w + kRowsAhead < walked.size() && !rows()[walked[w + kRowsAhead]].empty()) {
        const MultiRow& ahead = rows()[walked[w + kRowsAhead]];
        const char* from = reinterpret_cast<const char*>(&*ahead.begin());
        const char* to = reinterpret_cast<const char*>(std::to_address(ahead.end()));
        for (std::size_t line = 0; line < kLinesAhead && from + line * kLine < to; ++line)
          qvx::runtime::detail::prefetch_line(from + line * kLine);
      }
      const std::uint64_t a = walked[w], pa = place[a];
      buckets.open(a);
      for (const auto& [b, keys] : rows()[a]) {
        if (b >= place.size()) qvx::internal_failure("row references a live slot");
        const std::uint64_t pb = place[b];
        met[taken] = Met{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), buckets.position_of(b)};
        taken += static_cast<std::size_t>((pb != kNoSlot) & (pb >= pa));
      }
      buckets.close(a);
    }
    pairs.reserve(taken);
    at.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
      if (met[i].pos == detail::PairWalkBuckets::kNone) qvx::internal_failure("row references a live slot");
      pairs.emplace_back(met[i].a, met[i].b);
      at.push_back(met[i].pos);
    }
  } else {
    // Few pairs are walked: each probe's bucket is loaded some pairs ahead.
    pairs.reserve(kept_entries);
    walk_pairs(nodes_, rows(), dense, [&](std::uint64_t a, std::uint64_t b) { pairs.emplace_back(a, b); }, kept);
    const auto stored = [](const SlotPair& p) {
      return SlotPair{std::min(p.first, p.second), std::max(p.first, p.second)};
    };
    constexpr std::size_t kProbeAhead = 8;
    at.resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (i + kProbeAhead < pairs.size()) edge_store_.prefetch(edge_store_.hash_of(stored(pairs[i + kProbeAhead])));
      const auto p = edge_store_.index_of(stored(pairs[i]));
      if (!p) qvx::internal_failure("row references a live slot");
      at[i] = *p;
    }
  }
  // Then the cells, each loaded some pairs ahead by its place.
  constexpr std::size_t kAhead = 24;
  std::vector<detail::KeptKeyedEdge> out;
  out.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kAhead < pairs.size()) qvx::runtime::detail::prefetch_line(&edge_store_.at_position(at[i + kAhead]));
    const auto [a, b] = pairs[i];
    edge_store_.at_position(at[i]).second.for_each([&](std::uint64_t k, const AttrMap& m) {
      out.push_back(detail::KeptKeyedEdge{place[a], place[b], a, b, k, &m});
    });
  }
  return out;
}

std::vector<MultiDenseEdge> MultiGraph::adjacency_arrays() const {
  std::vector<MultiDenseEdge> out;
  out.reserve(key_total_);
  const std::vector<std::uint64_t> dense = slot_dense_map();
  walk_keyed_edges(
      nodes_, rows(), edge_store_, dense,
      [&](std::uint64_t x, std::string_view, std::uint64_t y, std::string_view, std::uint64_t k, const AttrMap& m) {
        out.push_back(MultiDenseEdge{dense[x], dense[y], k, &m});
      },
      kEveryNode);
  return out;
}

std::optional<std::vector<std::uint64_t>> MultiGraph::DenseRowIter::next() {
  const auto& order = g_->nodes_.order();
  while (pos_ < order.size() && order[pos_] == kNoSlot) ++pos_;
  if (pos_ >= order.size()) return std::nullopt;
  const std::uint64_t s = order[pos_++];
  if (!g_->nodes_.is_live(s)) qvx::internal_failure("live entry");
  const MultiRow& row = g_->rows()[s];
  std::vector<std::uint64_t> out;
  out.reserve(row.size());
  for (const auto& e : row) {
    if (e.first >= map_.size() || map_[e.first] == kNoSlot) qvx::internal_failure("row references a live slot");
    out.push_back(map_[e.first]);
  }
  return out;
}

IntAdjRows MultiGraph::dense_adjacency_rows() const {
  IntAdjRows out;
  out.reserve(nodes_.live_count());
  DenseRowIter it = dense_rows();
  while (auto row = it.next()) out.push_back(std::move(*row));
  return out;
}

std::shared_ptr<const IntAdjRows> MultiGraph::int_adj_rows() const {
  return int_adj_cache_.get_or_build(revision_, [this] { return dense_adjacency_rows(); });
}

}  // namespace qvx_classes
