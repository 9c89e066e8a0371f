// A MultiDiGraph's arcs joined into a MultiGraph store in one go, as the indexed batch of its edge
// walk places them. The walk's order fixes everything: a pair is made by the first of its arcs the
// walk meets (the one from the earlier node), so the edge store lists the pairs in the order their
// first arcs come, and a row lists its neighbours in the order their pairs were made. For node x
// those are the pairs made from earlier nodes' rows (one per earlier predecessor, in node order),
// then those x's own successor row makes (in row order), then those made from later nodes' rows
// (one per later predecessor that is no successor, in node order): each row is built whole from its
// node's two rows, and no entry is written anywhere but in its own row.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

namespace {

constexpr std::uint32_t kNone = ~std::uint32_t{0};
// Set in a position's pair number when the arc there merges into a pair an earlier arc made.
constexpr std::uint32_t kMerged = std::uint32_t{1} << 31;

// A row entry to be: the neighbour's dense index, the keys of the arc that made the pair, and the
// keys of the reverse arc (null: none), whose keys the pair lacks are appended.
struct Entry {
  std::uint32_t nb;
  const KeySet* keys;
  const KeySet* more;
};

// The keys of `first`, then those of `more` (if any) that `first` lacks, in their order.
KeySet joined_keys(const KeySet& first, const KeySet* more) {
  KeySet out(first);
  if (more == nullptr) return out;
  if (first.size() * more->size() <= 256) {
    more->for_each([&](std::uint64_t k) {
      if (!first.contains(k)) out.add(k);
    });
    return out;
  }
  std::vector<std::uint64_t> have = first.keys();
  std::sort(have.begin(), have.end());
  more->for_each([&](std::uint64_t k) {
    if (!std::binary_search(have.begin(), have.end(), k)) out.add(k);
  });
  return out;
}

void prefetch_row(const KeyedRow& row) noexcept {
  if (row.empty()) return;
  const char* p = reinterpret_cast<const char*>(row.begin());
  qvx::runtime::detail::prefetch_line(p);
  if (row.size() > 4) qvx::runtime::detail::prefetch_line(p + 64);
}

}  // namespace

std::uint64_t MultiGraph::place_joined_arcs(const MultiDiGraph& g) {
  const NodeTable& table = g.node_table();
  const std::vector<KeyedRow>& succ = g.succ_rows();
  const std::vector<KeyedRow>& pred = g.pred_rows();
  const KeyedArcStore& store = g.edge_store();
  const std::size_t slots = table.slot_count();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || !edge_store_.empty() || nodes_.live_count() != n || table.live_count() != n)
    qvx::internal_failure("arcs are joined into a store of the source's nodes without edges or holes");
  if (store.size() >= kMerged || slots >= kMerged || succ.size() < slots || pred.size() < slots)
    throw std::bad_alloc();
  std::vector<std::uint32_t> dense(slots, kNone);
  for (std::uint32_t a = 0, next = 0; a < slots; ++a)
    if (table.is_live(a)) dense[a] = next++;
  // Each source's (target, position) run, in store order: a source's arcs find their positions
  // without a lookup.
  std::vector<std::uint32_t> start(slots + 1, 0);
  for (const auto& [arc, cell] : store) {
    if (arc.first >= slots || arc.second >= slots || dense[arc.first] == kNone || dense[arc.second] == kNone)
      qvx::internal_failure("arcs join live nodes");
    ++start[arc.first + 1];
  }
  for (std::size_t a = 0; a < slots; ++a) start[a + 1] += start[a];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> outgoing(store.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t pos = 0; pos < store.size(); ++pos) {
      const auto& arc = store.at_position(pos).first;
      outgoing[fill[arc.first]++] = {static_cast<std::uint32_t>(arc.second), pos};
    }
  }

  // By store position: the number of the pair its arc made or merges into.
  std::vector<std::uint32_t> at(store.size(), kNone);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // dense ends, lower first
  pairs.reserve(store.size());
  // Stamped by the source being walked: its targets' positions, its predecessors with their keys,
  // its successors with theirs, and the pairs that earlier nodes made with it from arcs it returns.
  std::vector<std::uint32_t> position(slots, kNone);
  std::vector<std::uint32_t> pred_stamp(slots, kNone), succ_stamp(slots, kNone), merge_stamp(n, kNone);
  std::vector<const KeySet*> pred_keys(slots, nullptr), succ_keys(slots, nullptr);
  std::vector<std::uint32_t> merge_into(n, kNone);
  // The pairs waiting for their reverse arcs, listed by the later node: a pair's successor in its list.
  std::vector<std::uint32_t> waiting(n, kNone), next_waiting;
  next_waiting.reserve(store.size());
  std::vector<Entry> before, after;
  bool any_merged = false;
  std::size_t walked = 0;
  constexpr std::size_t kRowsAhead = 4;
  for (std::uint32_t a = 0; a < slots; ++a) {
    if (a + kRowsAhead < slots) {
      prefetch_row(succ[a + kRowsAhead]);
      prefetch_row(pred[a + kRowsAhead]);
    }
    const std::uint32_t da = dense[a];
    if (da == kNone) continue;
    for (std::uint32_t j = start[a]; j < start[a + 1]; ++j) position[outgoing[j].first] = outgoing[j].second;
    for (const auto& [y, keys] : pred[a]) {
      if (y >= slots || dense[y] == kNone) qvx::internal_failure("rows hold live node slots");
      pred_stamp[y] = a;
      pred_keys[y] = &keys;
    }
    for (const auto& [y, keys] : succ[a]) {
      if (y >= slots || dense[y] == kNone) qvx::internal_failure("rows hold live node slots");
      succ_stamp[y] = a;
      succ_keys[y] = &keys;
    }
    for (std::uint32_t i = waiting[da]; i != kNone; i = next_waiting[i]) {
      const std::uint32_t other = pairs[i].first == da ? pairs[i].second : pairs[i].first;
      merge_stamp[other] = a;
      merge_into[other] = i;
    }

    MultiRow& row = adjacency_[da];
    before.clear();
    after.clear();
    for (const auto& [y, keys] : pred[a]) {
      if (y == a) continue;
      const std::uint32_t dy = dense[y];
      const KeySet* more = succ_stamp[y] == a ? succ_keys[y] : nullptr;
      if (dy < da)
        before.push_back({dy, &keys, more});
      else if (more == nullptr)
        after.push_back({dy, &keys, nullptr});
    }
    const auto by_neighbour = [](const Entry& l, const Entry& r) { return l.nb < r.nb; };
    std::sort(before.begin(), before.end(), by_neighbour);
    std::sort(after.begin(), after.end(), by_neighbour);
    std::size_t made_here = 0;
    for (const auto& [y, keys] : succ[a])
      if (!(y != a && pred_stamp[y] == a && dense[y] < da)) ++made_here;
    const std::size_t size = before.size() + made_here + after.size();
    if (size > row.capacity()) row.reserve(size);
    for (const Entry& e : before) row.append_absent(e.nb, joined_keys(*e.keys, e.more));

    for (const auto& [y, keys] : succ[a]) {
      const std::uint32_t dy = dense[y];
      const std::uint32_t pos = position[y];
      if (pos == kNone) qvx::internal_failure("a row lists every arc of the store");
      ++walked;
      const bool back = y != a && pred_stamp[y] == a;
      if (back && dy < da) {
        if (merge_stamp[dy] != a) qvx::internal_failure("a pair waits for its reverse arc");
        at[pos] = merge_into[dy] | kMerged;
        any_merged = true;
        continue;
      }
      const auto i = static_cast<std::uint32_t>(pairs.size());
      pairs.emplace_back(std::min(da, dy), std::max(da, dy));
      next_waiting.push_back(kNone);
      at[pos] = i;
      if (back) {
        next_waiting[i] = waiting[dy];
        waiting[dy] = i;
      }
      row.append_absent(dy, joined_keys(keys, back ? pred_keys[y] : nullptr));
    }
    for (const Entry& e : after) row.append_absent(e.nb, KeySet(*e.keys));
    for (std::uint32_t j = start[a]; j < start[a + 1]; ++j) position[outgoing[j].first] = kNone;
  }
  if (walked != store.size()) qvx::internal_failure("a row lists every arc of the store");

  // The cells, read in store order (where the maps' bodies mostly lie in sequence): first each
  // pair's first arc, then the reverse arcs merged in.
  edge_store_.reserve_entries(pairs.size());
  edge_store_.append_new_run(pairs.size(), [&](std::size_t i) { return SlotPair{pairs[i].first, pairs[i].second}; });
  std::uint64_t placed = 0;
  constexpr std::size_t kAhead = 16;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if (!(at[pos + kAhead] & kMerged)) __builtin_prefetch(&edge_store_.at_position(at[pos + kAhead]), 1);
    }
    if (at[pos] & kMerged) continue;
    const KeyedCell& cell = store.at_position(pos).second;
    edge_store_.value_at_position(at[pos]) = KeyedCell(cell);
    placed += cell.size();
  }
  for (std::size_t pos = 0; any_merged && pos < store.size(); ++pos) {
    if (!(at[pos] & kMerged)) continue;
    KeyedCell& into = edge_store_.value_at_position(at[pos] & ~kMerged);
    store.at_position(pos).second.for_each([&](std::uint64_t key, const AttrMap& attrs) {
      if (into.insert(key, AttrMap(attrs))) ++placed;
    });
  }
  key_total_ += placed;
  edge_count_ += placed;
  finish_keyed_batch(placed, false);
  return placed;
}

}  // namespace qvx_classes
