// Read side of the MultiDiGraph store: lookups by name and dense index, the keyed edge walks, the
// dense pair index and the CSR snapshot. Everything here is const and safe under shared access.

#include <algorithm>
#include <memory>

#include "classes/decimal_names.hpp"
#include "classes/detail/arcs_by_source.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

std::vector<KeyedArc> MultiDiGraph::walk_from(std::uint64_t s, std::vector<KeyedArc>&& out) const {
  const std::string_view u = *nodes_.name_in_slot(s);
  for (const auto& [t, keys] : succ_[s]) {
    const KeyedCell* cell = edge_store_.get(SlotPair{s, t});
    if (!cell) continue;
    const auto v = nodes_.name_in_slot(t);
    if (!v) qvx::internal_failure("index rows hold valid node slots");
    cell->for_each([&](std::uint64_t k, const AttrMap& a) { out.push_back(KeyedArc{u, *v, k, &a}); });
  }
  return std::move(out);
}

// The edge-store positions of each source's pairs are laid out once, so a row is walked through a
// target-indexed position array instead of one pair hash per row entry.
std::vector<KeyedArc> MultiDiGraph::edges_ordered() const {
  std::vector<KeyedArc> out;
  out.reserve(edge_count_);
  const std::size_t slots = nodes_.slot_count();
  detail::SlotBuckets by_source;
  if (!detail::arcs_by_source(edge_store_, succ_, slots, by_source)) qvx::internal_failure("index out of bounds");
  std::vector<std::uint64_t> position(slots, kNoSlot);
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes_.is_live(s)) continue;
    for (const auto& [t, pos] : by_source.bucket(s)) position[t] = pos;
    const std::string_view u = *nodes_.name_in_slot(s);
    for (const auto& [t, keys] : succ_[s]) {
      if (t >= slots) qvx::internal_failure("index out of bounds");
      if (position[t] == kNoSlot) continue;
      const std::string_view v = *nodes_.name_in_slot(t);
      edge_store_.at_position(position[t]).second.for_each([&](std::uint64_t key, const AttrMap& a) {
        out.push_back(KeyedArc{u, v, key, &a});
      });
    }
    for (const auto& [t, pos] : by_source.bucket(s)) position[t] = kNoSlot;
  }
  return out;
}

namespace {

// Slot order is node order, so a slot's dense index is the number of live slots before it: the
// kept slots of `keep` (by dense index) and, for each, its place among the kept ones (kNoSlot for
// the others).
std::vector<std::uint64_t> kept_places(const NodeTable& nodes, const std::vector<bool>& keep) {
  const std::size_t slots = nodes.slot_count();
  std::vector<std::uint64_t> place(slots, kNoSlot);
  std::uint64_t dense = 0, next = 0;
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes.is_live(s)) continue;
    if (dense < keep.size() && keep[dense]) place[s] = next++;
    ++dense;
  }
  return place;
}

// row(s, succ[s]) for each kept source s in node order. The rows' entries lie anywhere: the row
// some kept sources on is loaded ahead, each of its lines up to a few.
template <class Row>
void for_each_kept_source_row(const std::vector<KeyedRow>& succ, const std::vector<std::uint64_t>& place, Row&& row) {
  constexpr std::size_t kRowsAhead = 4, kLinesAhead = 4, kLine = 64;
  std::vector<std::uint64_t> sources;
  for (std::uint64_t s = 0; s < place.size(); ++s)
    if (place[s] != kNoSlot) sources.push_back(s);
  for (std::size_t w = 0; w < sources.size(); ++w) {
    if (w + kRowsAhead < sources.size() && !succ[sources[w + kRowsAhead]].empty()) {
      const KeyedRow& ahead = succ[sources[w + kRowsAhead]];
      const char* from = reinterpret_cast<const char*>(&*ahead.begin());
      const char* to = reinterpret_cast<const char*>(std::to_address(ahead.end()));
      for (std::size_t line = 0; line < kLinesAhead && from + line * kLine < to; ++line)
        qvx::runtime::detail::prefetch_line(from + line * kLine);
    }
    row(sources[w], succ[sources[w]]);
  }
}

// visit(s, t) for each pair of kept nodes in edges_ordered()'s order: sources in node order,
// targets in successor-row order.
template <class Visit>
void walk_kept_pairs(const std::vector<KeyedRow>& succ, const std::vector<std::uint64_t>& place, Visit&& visit) {
  const std::size_t slots = place.size();
  for_each_kept_source_row(succ, place, [&](std::uint64_t s, const KeyedRow& row) {
    for (const auto& [t, keys] : row) {
      if (t >= slots) qvx::internal_failure("index out of bounds");
      if (place[t] != kNoSlot) visit(s, t);
    }
  });
}

// The pairs walk_kept_pairs visits, in its order. Whether a target is kept follows no pattern a
// branch predictor could learn, so every row entry is written and the kept ones only are counted.
std::vector<SlotPair> kept_pairs(const std::vector<KeyedRow>& succ, const std::vector<std::uint64_t>& place) {
  const std::size_t slots = place.size();
  std::size_t entries = 0;
  for (std::uint64_t s = 0; s < slots; ++s)
    if (place[s] != kNoSlot) entries += succ[s].size();
  std::vector<SlotPair> out(entries);
  SlotPair* met = out.data();
  std::size_t taken = 0;
  for_each_kept_source_row(succ, place, [&](std::uint64_t s, const KeyedRow& row) {
    for (const auto& [t, keys] : row) {
      if (t >= slots) qvx::internal_failure("index out of bounds");
      met[taken] = SlotPair{s, t};
      taken += static_cast<std::size_t>(place[t] != kNoSlot);
    }
  });
  out.resize(taken);
  return out;
}

}  // namespace

std::vector<KeyedArc> MultiDiGraph::edges_ordered_within(const std::vector<bool>& keep) const {
  std::vector<KeyedArc> out;
  walk_kept_pairs(succ_, kept_places(nodes_, keep), [&](std::uint64_t s, std::uint64_t t) {
    const KeyedCell* cell = edge_store_.get(SlotPair{s, t});
    if (!cell) return;
    const std::string_view u = *nodes_.name_in_slot(s), v = *nodes_.name_in_slot(t);
    cell->for_each([&](std::uint64_t key, const AttrMap& a) { out.push_back(KeyedArc{u, v, key, &a}); });
  });
  return out;
}

std::vector<detail::KeptKeyedEdge> MultiDiGraph::kept_keyed_edges(const std::vector<bool>& keep) const {
  const std::vector<std::uint64_t> place = kept_places(nodes_, keep);
  const std::vector<SlotPair> pairs = kept_pairs(succ_, place);
  std::vector<detail::KeptKeyedEdge> out;
  out.reserve(pairs.size());
  const auto emit_cell = [&](SlotPair p, const KeyedCell& cell) {
    cell.for_each([&](std::uint64_t key, const AttrMap& a) {
      out.push_back(detail::KeptKeyedEdge{place[p.first], place[p.second], p.first, p.second, key, &a});
    });
  };
  constexpr std::size_t kAhead = 8;
  const std::size_t slots = place.size();
  if (16 * pairs.size() >= edge_store_.size() && slots < ~std::uint32_t{0} && edge_store_.size() < ~std::uint32_t{0}) {
    // Many pairs are walked: the store is read once in its own order, its kept pairs bucketed by
    // source, and each source's row then finds its pairs through a scratch by target, instead of
    // the store being probed once per pair at random. A cell of one edge (most of them) is read
    // while bucketing, in store order, so the walk meets its key and map without going back to it.
    struct Found {
      std::uint32_t source, target, pos;
    };
    // Store order. Whether a pair has both ends kept follows no pattern a branch predictor could
    // learn, so every pair is written and the kept ones only are counted.
    const auto found = std::make_unique_for_overwrite<Found[]>(edge_store_.size());
    std::size_t kept = 0;
    for (std::size_t p = 0; p < edge_store_.size(); ++p) {
      const SlotPair& k = edge_store_.at_position(p).first;
      if (k.first >= slots || k.second >= slots) qvx::internal_failure("stored pairs join live slots");
      found[kept] = Found{static_cast<std::uint32_t>(k.first), static_cast<std::uint32_t>(k.second),
                          static_cast<std::uint32_t>(p)};
      kept += static_cast<std::size_t>((place[k.first] != kNoSlot) & (place[k.second] != kNoSlot));
    }
    std::vector<std::uint32_t> start(slots + 1, 0);
    for (std::size_t i = 0; i < kept; ++i) ++start[found[i].source + 1];
    for (std::size_t x = 0; x < slots; ++x) start[x + 1] += start[x];
    struct Bucketed {
      std::uint32_t target, pos;
      std::uint64_t key;
      const AttrMap* attrs;  // the one edge's map, or null for a cell of several
    };
    const auto bucketed = std::make_unique_for_overwrite<Bucketed[]>(kept);
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < kept; ++i) {
        const KeyedCell& cell = edge_store_.at_position(found[i].pos).second;
        Bucketed& b = bucketed[fill[found[i].source]++];
        b = Bucketed{found[i].target, found[i].pos, 0, nullptr};
        if (cell.is_inline())
          cell.for_each([&](std::uint64_t key, const AttrMap& a) {
            b.key = key;
            b.attrs = &a;
          });
      }
    }
    constexpr std::uint32_t kAbsent = ~std::uint32_t{0};
    std::vector<std::uint32_t> entry_of(slots, kAbsent);
    std::size_t i = 0;
    while (i < pairs.size()) {
      const std::uint64_t s = pairs[i].first;
      for (std::uint32_t j = start[s]; j < start[s + 1]; ++j) entry_of[bucketed[j].target] = j;
      for (; i < pairs.size() && pairs[i].first == s; ++i) {
        const std::uint32_t j = entry_of[pairs[i].second];
        if (j == kAbsent) continue;
        const Bucketed& b = bucketed[j];
        if (b.attrs != nullptr)
          out.push_back(detail::KeptKeyedEdge{place[s], place[pairs[i].second], s, pairs[i].second, b.key, b.attrs});
        else
          emit_cell(pairs[i], edge_store_.at_position(b.pos).second);
      }
      for (std::uint32_t j = start[s]; j < start[s + 1]; ++j) entry_of[bucketed[j].target] = kAbsent;
    }
    return out;
  }
  // Few pairs: each probe's bucket is loaded some pairs ahead, then each cell by its place.
  constexpr std::size_t kAbsent = ~std::size_t{0};
  std::vector<std::size_t> at(pairs.size(), kAbsent);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kAhead < pairs.size()) edge_store_.prefetch(edge_store_.hash_of(pairs[i + kAhead]));
    at[i] = edge_store_.index_of(pairs[i]).value_or(kAbsent);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kAhead < pairs.size() && at[i + kAhead] != kAbsent)
      qvx::runtime::detail::prefetch_line(&edge_store_.at_position(at[i + kAhead]));
    if (at[i] != kAbsent) emit_cell(pairs[i], edge_store_.at_position(at[i]).second);
  }
  return out;
}

std::vector<KeyedArc> MultiDiGraph::out_edges_of(std::string_view name) const {
  const auto s = nodes_.slot_of(name);
  if (!s) return {};
  return walk_from(*s, {});
}

namespace {

std::vector<std::string_view> row_names(const NodeTable& nodes, const KeyedRow& row) {
  std::vector<std::string_view> out;
  out.reserve(row.size());
  for (const auto& [t, keys] : row) {
    const auto n = nodes.name_in_slot(t);
    if (!n) qvx::internal_failure("index rows hold valid node slots");
    out.push_back(*n);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string_view>> MultiDiGraph::successors(std::string_view name) const {
  const auto s = nodes_.slot_of(name);
  if (!s) return std::nullopt;
  return row_names(nodes_, succ_[*s]);
}

std::optional<std::vector<std::string_view>> MultiDiGraph::predecessors(std::string_view name) const {
  const auto s = nodes_.slot_of(name);
  if (!s) return std::nullopt;
  return row_names(nodes_, pred_rows()[*s]);
}

const AttrMap* MultiDiGraph::edge_attrs(std::string_view u, std::string_view v, std::uint64_t key) const {
  const KeyedCell* cell = cell_of(u, v);
  return cell ? cell->get(key) : nullptr;
}

const KeySet* MultiDiGraph::edge_keys(std::string_view u, std::string_view v) const {
  const auto p = pair_of(u, v);
  return p ? succ_[p->first].get(p->second) : nullptr;
}

std::optional<std::vector<std::uint64_t>> MultiDiGraph::edge_key_list(std::string_view u, std::string_view v) const {
  const KeySet* keys = edge_keys(u, v);
  if (!keys) return std::nullopt;
  return keys->keys();
}

bool MultiDiGraph::has_edge(std::string_view u, std::string_view v) const { return cell_of(u, v) != nullptr; }

const KeyedCell* MultiDiGraph::cell_dense(std::uint64_t a, std::uint64_t b) const {
  const PairLookup found = dense_pair_lookup(a, b);
  switch (found.kind) {
    case PairLookup::Kind::Absent:
      return nullptr;
    case PairLookup::Kind::Present:
      if (found.position >= edge_store_.size()) return nullptr;
      return &edge_store_.at_position(found.position).second;
    case PairLookup::Kind::Unknown:
      break;
  }
  const auto s = nodes_.slot_at(a);
  const auto t = nodes_.slot_at(b);
  if (!s || !t) return nullptr;
  return edge_store_.get(SlotPair{*s, *t});
}

bool MultiDiGraph::has_edge_dense(std::uint64_t a, std::uint64_t b) const { return cell_dense(a, b) != nullptr; }

const AttrMap* MultiDiGraph::edge_attrs_dense(std::uint64_t a, std::uint64_t b, std::uint64_t key) const {
  const KeyedCell* cell = cell_dense(a, b);
  return cell ? cell->get(key) : nullptr;
}

std::uint64_t MultiDiGraph::number_of_edges_between(std::uint64_t a, std::uint64_t b) const {
  const KeyedCell* cell = cell_dense(a, b);
  return cell ? cell->size() : 0;
}

namespace {

PairLookup probe(const DensePairIndex& index, std::uint64_t a, std::uint64_t b) {
  auto it = index.find({a, b});
  if (it == index.end()) return {PairLookup::Kind::Absent};
  return {PairLookup::Kind::Present, it->second};
}

}  // namespace

PairLookup MultiDiGraph::dense_pair_lookup(std::uint64_t a, std::uint64_t b) const {
  if (auto index = pair_index_.load(revision_)) return probe(*index, a, b);
  // Two racing readers at a new revision both store the same value.
  if (misses_.revision.load(std::memory_order_relaxed) != revision_) {
    misses_.revision.store(revision_, std::memory_order_relaxed);
    misses_.misses.store(1, std::memory_order_relaxed);
    return {PairLookup::Kind::Unknown};
  }
  const std::uint64_t count = misses_.misses.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t pairs = edge_store_.size();
  if (count < std::max<std::uint64_t>(64, pairs / 2)) return {PairLookup::Kind::Unknown};
  const std::uint64_t stamp = revision_;
  const std::vector<std::uint64_t> dense = detail::dense_positions(nodes_);
  auto index = std::make_shared<DensePairIndex>();
  index->reserve(pairs);
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    if (key.first >= dense.size() || key.second >= dense.size()) qvx::internal_failure("index out of bounds");
    if (dense[key.first] == kNoSlot || dense[key.second] == kNoSlot) continue;
    index->emplace(SlotPair{dense[key.first], dense[key.second]}, i);
  }
  const PairLookup answer = probe(*index, a, b);
  pair_index_.publish(stamp, std::move(index));
  return answer;
}

bool MultiDiGraph::pair_index_current() const { return pair_index_.load(revision_) != nullptr; }

bool MultiDiGraph::is_isolate(std::string_view name) const {
  const auto s = nodes_.slot_of(name);
  return s && succ_[*s].empty() && pred_rows()[*s].empty();
}

std::vector<std::string> MultiDiGraph::isolates() const {
  std::vector<std::string> out;
  const std::vector<KeyedRow>& pred = pred_rows();
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s)
    if (nodes_.is_live(s) && succ_[s].empty() && pred[s].empty()) out.emplace_back(*nodes_.name_in_slot(s));
  return out;
}

const AttrMap* MultiDiGraph::node_attrs(std::string_view name) const {
  const auto s = nodes_.slot_of(name);
  return s ? &node_attr_maps_[*s] : nullptr;
}

bool MultiDiGraph::node_index_matches_int(std::uint64_t dense) const {
  return qvx_classes::node_index_matches_int(nodes_, dense);
}

namespace {

void fill_side(const NodeTable& nodes, const std::vector<std::uint64_t>& dense, const std::vector<KeyedRow>& rows,
               std::vector<std::uint64_t>& offsets, std::vector<std::uint32_t>& targets) {
  offsets.assign(1, 0);
  offsets.reserve(nodes.live_count() + 1);
  std::uint64_t total = 0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    total += rows[s].size();
    offsets.push_back(total);
  }
  targets.reserve(total);
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    for (const auto& [t, keys] : rows[s]) {
      if (t >= dense.size() || dense[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
      targets.push_back(csr_target_index(dense[t]));
    }
  }
}

}  // namespace

std::shared_ptr<const CsrSnapshot> MultiDiGraph::csr_snapshot() const {
  return csr_cache_.get_or_build(revision_, [&] {
    const std::vector<std::uint64_t> dense = detail::dense_positions(nodes_);
    CsrSnapshot snap;
    fill_side(nodes_, dense, succ_, snap.succ_offsets, snap.succ_targets);
    fill_side(nodes_, dense, pred_rows(), snap.pred_offsets, snap.pred_targets);
    return snap;
  });
}

}  // namespace qvx_classes
