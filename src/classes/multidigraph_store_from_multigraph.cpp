// The MultiDiGraph store of a MultiGraph both ways, written from the source's rows and edge store:
// what replaying each edge's two arcs gives (MultiDiGraph::replay_both_ways), without the list of
// the source's keyed edges in walk order that the replay reads.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "classes/detail/both_ways_records.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/pair_walk_buckets.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/detail/text_prefix.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

using qvx::runtime::detail::prefetch_line;

// The gate of the whole copy, asked of src's stored maps in store order (where they lie in
// sequence): false when add_edge would refuse an arc. Both arcs of an edge carry one map, and the
// observation of an arc depends only on whether it is a self-loop. `loop_pairs` gets the number of
// self-loop pairs; `plain_singles` whether every cell is one inline key 0 without attributes (its
// copy then is the cell an edge store appends, with nothing to read).
bool admits_every_arc(const qvx::runtime::RuntimePolicy& policy, const MultiGraph& src, std::size_t& loop_pairs,
                      bool& plain_singles) {
  const MultiEdgeStore& store = src.edge_store();
  constexpr std::size_t kBodyAhead = 16;
  std::uint64_t keyed = 0;
  loop_pairs = 0;
  bool plain = true;
  for (std::size_t p = 0; p < store.size(); ++p) {
    if (p + kBodyAhead < store.size()) store.at_position(p + kBodyAhead).second.prefetch_body();
    const auto& [pair, cell] = store.at_position(p);
    loop_pairs += pair.first == pair.second;
    // A cell of one key may still be in its map form (its other keys removed): only the inline
    // form is the appended cell.
    plain = plain && cell.is_inline();
    bool refused = false;
    // A map without a body (a bare edge's) holds no key: nothing to call for.
    cell.for_each([&](std::uint64_t k, const AttrMap& m) {
      ++keyed;
      plain = plain && k == 0 && !m.has_body();
      refused = refused || (m.has_body() && m.has_reserved_key());
    });
    if (refused) return false;
  }
  plain_singles = plain;
  if (keyed != src.key_total()) qvx::internal_failure("the edge store holds every keyed edge");
  const bool loops = loop_pairs > 0, others = loop_pairs < store.size();
  return !(loops && !detail::edge_admitted(policy, 0.22)) && !(others && !detail::edge_admitted(policy, 0.08));
}

}  // namespace

bool MultiDiGraph::replay_multigraph_both_ways(const std::vector<std::string_view>& names,
                                               std::vector<AttrMap>&& node_maps, const MultiGraph& src,
                                               std::vector<detail::BothWaysPair>& pairs, bool& keys_kept,
                                               bool sources_needed) {
  turn_pred_rows();
  if (nodes_.slot_count() != 0 || edge_count_ != 0) qvx::internal_failure("a replay starts on an empty store");
  const MultiNodeTable& table = src.node_table();
  const MultiEdgeStore& store = src.edge_store();
  if (names.size() != table.live_count() || node_maps.size() != names.size())
    qvx::internal_failure("the replayed nodes are the source's, in node order");
  // Slots, pairs and the copy's positions (two a pair) are held in 32 bits.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  if (table.slot_count() >= kLimit || store.size() >= kLimit) return false;
  std::size_t loop_pairs = 0;
  bool plain_singles = false;
  if (!admits_every_arc(runtime_policy_, src, loop_pairs, plain_singles)) return false;
  // Pairs of one plain edge each: every copied cell is the one append_new writes, so the walk
  // needs no pair's store position (the caller asks for none) and reads no cell.
  const bool cells_unread = plain_singles && store.size() == src.key_total() && !sources_needed;
  replay_nodes(names, std::move(node_maps));

  // The walk meets the pairs of a node x with earlier nodes at those nodes' turns, in node order,
  // and its other pairs at x's own turn, in x's row order; both arcs of a pair go in together. So
  // x's successor and predecessor rows list the same neighbours: the earlier ones sorted, then
  // the rest in src's row order, each with the pair's keys 0, 1, ... (as many as src's pair holds).
  // The pairs go into the edge store as the walk meets them, each first arc from the lesser name,
  // their cells left for the pass below.
  const std::vector<std::uint64_t> dense = table.slot_dense_map();
  const std::vector<MultiRow>& adjacency = src.adjacency();
  const std::vector<std::uint64_t>& order = table.order();
  std::optional<detail::PairWalkBuckets> walk_buckets;
  if (!cells_unread) walk_buckets.emplace(store, dense);
  // By slot, side by side: a row entry's dense index, the store position of its pair with the row
  // being walked (when the walk meets that pair first there) and the first bytes of its name. The
  // walk meets its neighbours in random order, and one line then tells where a pair goes and most
  // arcs' order, without reading either name.
  constexpr std::uint32_t kNone32 = std::numeric_limits<std::uint32_t>::max();
  struct SlotAt {
    std::uint32_t dense;
    std::uint32_t place;
    std::uint64_t prefix;
  };
  std::vector<SlotAt> slot_at(dense.size(), SlotAt{kNone32, kNone32, 0});
  for (std::size_t b = 0; b < dense.size(); ++b)
    if (dense[b] != kNoSlot && dense[b] < names.size())
      slot_at[b] = {static_cast<std::uint32_t>(dense[b]), kNone32, detail::packed_text_prefix(names[dense[b]])};
  const auto sorts_before = [&](std::uint64_t y, std::uint64_t py, std::uint64_t x, std::uint64_t px) {
    return py != px ? py < px : names[y] < names[x];
  };
  std::size_t entries = 0;
  for (std::uint64_t a : order)
    if (a != kNoSlot) entries += adjacency[a].size();
  KeyedRow::ChunkCopier copier(2 * entries);
  using Entry = KeyedRow::value_type;
  pairs.clear();
  pairs.reserve(store.size());
  edge_store_.reserve_entries(2 * store.size() - loop_pairs);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> earlier;  // (neighbour, keys)
  std::vector<SlotPair> row_arcs;  // the arcs a row places, in order
  bool kept = true;
  std::uint64_t arcs = 0;
  std::uint64_t next = 0, row_keys = 0;
  // Node order jumps between the source's rows: a row's header is loaded some nodes ahead, then
  // its entries.
  // The row some nodes ahead (its entries then in cache) has its neighbours' lines of slot_at
  // loaded, which lie anywhere in it.
  constexpr std::size_t kRowAhead = 8, kEntriesAhead = 4, kNeighboursAhead = 3;
  for (std::size_t at = 0; at < order.size(); ++at) {
    if (at + kRowAhead < order.size() && order[at + kRowAhead] != kNoSlot)
      prefetch_line(&adjacency[order[at + kRowAhead]]);
    if (at + kEntriesAhead < order.size() && order[at + kEntriesAhead] != kNoSlot) {
      const MultiRow& ahead = adjacency[order[at + kEntriesAhead]];
      constexpr std::size_t kPerLine = 64 / sizeof(*ahead.begin());
      for (std::size_t e = 0; e < ahead.size(); e += kPerLine) prefetch_line(ahead.begin() + e);
    }
    if (at + kNeighboursAhead < order.size() && order[at + kNeighboursAhead] != kNoSlot) {
      const std::uint64_t ahead = order[at + kNeighboursAhead];
      for (const auto& [b, keys] : adjacency[ahead])
        if (b < slot_at.size()) prefetch_line(&slot_at[b]);
      // The cells of the pairs that row places, read at its turn.
      if (walk_buckets)
        for (const auto& [b, p] : walk_buckets->bucket(ahead)) prefetch_line(&store.at_position(p));
    }
    // Their maps (a parallel pair's map of keyed edges) two rows before; a parallel pair's own maps
    // one row before.
    if (walk_buckets && at + 2 < order.size() && order[at + 2] != kNoSlot)
      for (const auto& [b, p] : walk_buckets->bucket(order[at + 2])) store.at_position(p).second.prefetch_body();
    if (walk_buckets && at + 1 < order.size() && order[at + 1] != kNoSlot)
      for (const auto& [b, p] : walk_buckets->bucket(order[at + 1]))
        if (const KeyedCell& c = store.at_position(p).second; !c.is_inline())
          c.for_each([](std::uint64_t, const AttrMap& m) { m.prefetch_body(); });
    const std::uint64_t a = order[at];
    if (a == kNoSlot) continue;
    const std::uint64_t x = slot_at[a].dense, px = slot_at[a].prefix;
    if (x != next++ || x >= names.size()) qvx::internal_failure("the replayed nodes are the source's, in node order");
    const MultiRow& row = adjacency[a];
    if (row.empty()) continue;
    earlier.clear();
    for (const auto& [b, keys] : row) {
      if (b >= slot_at.size() || slot_at[b].dense == kNone32) qvx::internal_failure("row references a live slot");
      if (slot_at[b].dense < x) earlier.emplace_back(slot_at[b].dense, keys.size());
    }
    std::sort(earlier.begin(), earlier.end());
    KeyedRow& out_row = succ_[x];
    KeyedRow& in_row = pred_[x];
    Entry* out = copier.carve(out_row, row.size());
    Entry* in = copier.carve(in_row, row.size());
    std::size_t made = 0;
    // Inline: most pairs hold one key, whose set is the word itself.
    const auto put = [&](std::uint64_t j, std::uint64_t count) __attribute__((always_inline)) {
      if (count == 1) {
        new (in + made) Entry(j, KeySet(0));
        new (out + made) Entry(j, KeySet(0));
      } else {
        KeySet keys(0);
        for (std::uint64_t k = 1; k < count; ++k) keys.add(k);
        new (in + made) Entry(j, keys);
        new (out + made) Entry(j, std::move(keys));
      }
      ++made;
      // Each row owns what is made in it so far, also when a later entry fails.
      KeyedRow::ChunkCopier::take_made(out_row, made);
      KeyedRow::ChunkCopier::take_made(in_row, made);
      row_keys += count;  // the arcs x -> j (the arcs j -> x are counted at j's row)
    };
    for (const auto& [j, count] : earlier) put(j, count);
    const std::size_t row_pairs = pairs.size();
    if (walk_buckets)
      for (const auto& [b, p] : walk_buckets->bucket(a)) slot_at[b].place = static_cast<std::uint32_t>(p);
    for (const auto& [b, keys] : row) {
      const SlotAt here = slot_at[b];
      const std::uint64_t y = here.dense;
      if (y < x) continue;
      const std::uint64_t count = keys.size();
      if (count > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("a pair's keys fit in 32 bits");
      put(y, count);
      const std::uint32_t p = here.place;
      if (p == kNone32 && !cells_unread) qvx::internal_failure("row references a live slot");
      const bool loop = y == x;
      const bool flip = !loop && sorts_before(y, here.prefix, x, px);
      const auto first = static_cast<std::uint32_t>(flip ? y : x), second = static_cast<std::uint32_t>(flip ? x : y);
      row_arcs.push_back(SlotPair{first, second});
      if (!loop) row_arcs.push_back(SlotPair{second, first});
      pairs.push_back({first, second, static_cast<std::uint32_t>(count), p});
      // Without cells to read, the placeholder cells both arcs get are the copies.
      if (cells_unread && count != 1) qvx::internal_failure("a pair's cell holds its row's keys");
    }
    // The row's arcs go into the edge store in one run, both arcs of a pair side by side (one
    // room check a row, not an out-of-line append an arc).
    std::size_t placed = edge_store_.size();
    edge_store_.append_new_run(row_arcs.size(), [&](std::size_t i) -> const SlotPair& { return row_arcs[i]; });
    if (cells_unread) arcs += row_arcs.size();
    row_arcs.clear();
    // Then the row's pairs' cells, over the placeholders just appended: the copy's edge store is
    // written front to back, both arcs side by side. A cell whose keys are already 0, 1, ... is the
    // copy's as it stands (its map shared, not copied), and both arcs share one map.
    // A pair of one key 0 (most of them) gives both its arcs their holds on the map in one step.
    const auto copies = edge_store_.begin();
    for (std::size_t i = row_pairs; i < pairs.size() && !cells_unread; ++i) {
      const bool loop = pairs[i].a == pairs[i].b;
      const std::uint64_t count = pairs[i].keys;
      const std::size_t at_pair = placed;
      placed += loop ? 1 : 2;
      KeyedCell& cell_copy = copies[at_pair].second;
      const KeyedCell& cell = store.at_position(pairs[i].source).second;
      std::uint64_t key = 0;
      bool both = false;
      if (!loop && cell.is_inline()) {
        // The placeholders are inline cells of key 0 without attributes.
        cell.for_each([&](std::uint64_t k, const AttrMap& m) {
          if (k != 0) return;
          m.copy_twice_into(cell_copy.inline_attrs(), copies[at_pair + 1].second.inline_attrs());
          both = true;
        });
      }
      if (both) {
        key = 1;
      } else if (cell.keys_count_up()) {
        cell_copy = cell;
        key = cell.size();
      } else {
        cell.for_each([&](std::uint64_t, const AttrMap& m) {
          if (key == 0)
            cell_copy = KeyedCell(0, m);
          else
            cell_copy.insert(key, AttrMap(m));
          ++key;
        });
        kept = false;
      }
      if (key != count) qvx::internal_failure("a pair's cell holds its row's keys");
      if (!loop && !both) copies[at_pair + 1].second = cell_copy;
      arcs += loop ? key : 2 * key;
    }
    if (walk_buckets)
      for (const auto& [b, p] : walk_buckets->bucket(a)) slot_at[b].place = kNone32;
    if (made != row.size()) qvx::internal_failure("a row lists each neighbour once");
    KeyedRow::ChunkCopier::index_if_long(out_row);
    KeyedRow::ChunkCopier::index_if_long(in_row);
  }
  if (next != names.size()) qvx::internal_failure("the replayed nodes are the source's, in node order");
  if (pairs.size() != store.size()) qvx::internal_failure("the walk meets every stored pair once");

  if (row_keys != arcs) qvx::internal_failure("the rows of a replay list every arc");
  edge_count_ = arcs;
  advance(arcs);  // one step per arc placed
  detail::record_both_ways_runs(
      runtime_policy_, pairs.size(), [&](std::size_t i) { return pairs[i].a == pairs[i].b; },
      [&](std::size_t i) { return std::uint64_t{pairs[i].keys}; });
  keys_kept = kept;
  return true;
}

}  // namespace qvx_classes
