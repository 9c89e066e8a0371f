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

#include "classes/detail/arcs_by_source.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

#include "classes/detail/batch_record_room.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

namespace {

constexpr std::uint32_t kNone = ~std::uint32_t{0};

// A row entry to be: the neighbour's dense index, the keys of the arc that made the pair, and the
// keys of the reverse arc (null: none), whose keys the pair lacks are appended.
struct Entry {
  std::uint32_t nb;
  const KeySet* keys;
  const KeySet* more;
};

// Appends an entry field by field: an entry built whole on the stack is read back in one wide load
// that the narrower stores cannot forward, which then waits for every store before it (the walk's
// stamps on neighbours far away among them) to reach the cache.
inline void put(std::vector<Entry>& to, std::uint32_t nb, const KeySet* keys, const KeySet* more) {
  Entry& e = to.emplace_back();
  e.nb = nb;
  e.keys = keys;
  e.more = more;
}

// The keys of `first`, then those of `more` (if any) that `first` lacks, in their order.
inline KeySet joined_keys(const KeySet& first, const KeySet* more) {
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

// Up to four lines of a row's entries.
void prefetch_row(const KeyedRow& row) noexcept {
  const char* p = reinterpret_cast<const char*>(row.begin());
  const std::size_t bytes = row.size() * sizeof(*row.begin());
  for (std::size_t at = 0; at < bytes && at < 256; at += 64) qvx::runtime::detail::prefetch_line(p + at);
}

}  // namespace

std::uint64_t MultiGraph::place_joined_arcs(const MultiDiGraph& g) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  const NodeTable& table = g.node_table();
  const std::vector<KeyedRow>& succ = g.succ_rows();
  const std::vector<KeyedRow>& pred = g.pred_rows();
  const KeyedArcStore& store = g.edge_store();
  const std::size_t slots = table.slot_count();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || !edge_store_.empty() || nodes_.live_count() != n || table.live_count() != n)
    qvx::internal_failure("arcs are joined into a store of the source's nodes without edges or holes");
  if (store.size() >= kNone || slots >= kNone || succ.size() < slots || pred.size() < slots)
    throw std::bad_alloc();
  // What the walk asks of a node slot, stamped by the source being walked (one line per neighbour
  // met, where separate tables would cost a miss each): its dense index, its position in the store
  // as a target of the source, and whether it is a predecessor of the source (with the arc's place
  // in the source's predecessor row). A quarter of a line each, so that no neighbour's entry
  // straddles two.
  struct alignas(16) Seen {
    std::uint32_t dense = kNone, position = kNone, pred_stamp = kNone, pred_at = kNone;
  };
  static_assert(sizeof(Seen) == 16);
  std::vector<Seen> seen(slots);
  for (std::uint32_t a = 0, next = 0; a < slots; ++a)
    if (table.is_live(a)) seen[a].dense = next++;
  // Whether every arc is key 0 alone without attributes (one pass in store order, stopping at the
  // first that is not): every pair's cell then is the one the edge store appends, and its merges
  // add nothing, so no arc's store position is needed.
  bool plain = true;
  for (std::size_t pos = 0; plain && pos < store.size(); ++pos) {
    const KeyedCell& cell = store.at_position(pos).second;
    plain = cell.is_inline();
    // Inline, the one key and its map are read in place: no call per cell.
    if (plain) cell.for_each([&](std::uint64_t key, const AttrMap& attrs) { plain = key == 0 && !attrs.has_body(); });
  }
  // Each source's (target, position) run, in store order: a source's arcs find their positions
  // without a lookup.
  detail::SlotBuckets outgoing;
  if (!plain && !detail::arcs_by_source(store, succ, slots, outgoing))
    qvx::internal_failure("arcs join live nodes");
  const auto outgoing_of = [&](std::uint32_t a) {
    return plain ? decltype(outgoing.bucket(a)){} : outgoing.bucket(a);
  };

  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // dense ends, lower first
  std::vector<std::uint32_t> made_by;                          // by pair: its first arc's store position
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merges;  // (pair, store position of its later arc)
  pairs.reserve(store.size());
  if (!plain) made_by.reserve(store.size());
  // The pairs waiting for their arcs back, listed by the later node's slot.
  struct Waiting {
    std::uint32_t pair, earlier, next;
  };
  std::vector<std::uint32_t> first_waiting(slots, kNone);
  std::vector<Waiting> waiting;
  std::vector<Entry> before, here, after;
  // By place in the current node's predecessor row: the neighbour's dense index, the place of the
  // arc back in the successor row (none: no arc back), and the pair an earlier node made with it
  // that the arc back merges into. Read in row order where the neighbours' stamps would be a miss
  // each.
  struct Back {
    std::uint32_t dense, succ_at, merge_into;
  };
  std::vector<Back> backs;
  // Every arc is a row entry at each of its ends, less the merged arcs back and the self-loops'
  // second ends: the chunks are sized for the arcs, the first bound at hand.
  MultiRow::ChunkCopier copier(2 * store.size());
  using RowEntry = MultiRow::value_type;
  std::size_t walked = 0;
  constexpr std::size_t kRowsAhead = 6, kSeenAhead = 3;
  // Beyond the caches the neighbours' stamps cost a miss each: loaded through the rows of a node a
  // few turns ahead, whose entries are in cache by then.
  const bool far = slots * sizeof(Seen) > (std::size_t{4} << 20);
  for (std::uint32_t a = 0; a < slots; ++a) {
    if (a + kRowsAhead < slots) {
      prefetch_row(succ[a + kRowsAhead]);
      prefetch_row(pred[a + kRowsAhead]);
    }
    if (far && a + kSeenAhead < slots) {
      for (const auto& [y, keys] : succ[a + kSeenAhead])
        if (y < slots) __builtin_prefetch(&seen[y], 1);
      for (const auto& [y, keys] : pred[a + kSeenAhead])
        if (y < slots) __builtin_prefetch(&seen[y], 1);
    }
    const std::uint32_t da = seen[a].dense;
    if (da == kNone) continue;
    for (const auto& [y, pos] : outgoing_of(a)) seen[y].position = pos;
    const auto* const pred_row = pred[a].begin();
    const auto* const succ_row = succ[a].begin();
    const std::uint32_t pred_size = static_cast<std::uint32_t>(pred[a].size());
    if (backs.size() < pred_size) backs.resize(std::max<std::size_t>(pred_size, 2 * backs.size()));
    for (std::uint32_t j = 0; j < pred_size; ++j) {
      const std::uint64_t y = pred_row[j].first;
      if (y >= slots || seen[y].dense == kNone) qvx::internal_failure("rows hold live node slots");
      Seen& t = seen[y];
      t.pred_stamp = a;
      t.pred_at = j;
      backs[j] = {t.dense, kNone, kNone};
    }
    for (std::uint32_t w = first_waiting[a]; w != kNone; w = waiting[w].next) {
      const Seen& t = seen[waiting[w].earlier];
      if (t.pred_stamp != a) qvx::internal_failure("a pair waits for its arc back");
      backs[t.pred_at].merge_into = waiting[w].pair;
    }

    // The pairs this row makes, and the arcs that merge into pairs made before.
    here.clear();
    for (std::uint32_t j = 0; j < succ[a].size(); ++j) {
      const std::uint64_t y = succ_row[j].first;
      if (y >= slots || seen[y].dense == kNone) qvx::internal_failure("rows hold live node slots");
      const Seen& t = seen[y];
      const std::uint32_t dy = t.dense;
      if (!plain && t.position == kNone) qvx::internal_failure("a row lists every arc of the store");
      ++walked;
      const bool back = y != a && t.pred_stamp == a;
      if (back) backs[t.pred_at].succ_at = j;
      if (back && dy < da) {
        const std::uint32_t into = backs[t.pred_at].merge_into;
        if (into == kNone) qvx::internal_failure("a pair waits for its arc back");
        if (!plain) merges.emplace_back(into, t.position);
        continue;
      }
      const auto i = static_cast<std::uint32_t>(pairs.size());
      pairs.emplace_back(std::min(da, dy), std::max(da, dy));
      if (!plain) made_by.push_back(t.position);
      if (back) {
        waiting.push_back({i, a, first_waiting[y]});
        first_waiting[y] = static_cast<std::uint32_t>(waiting.size() - 1);
      }
      put(here, dy, &succ_row[j].second, back ? &pred_row[t.pred_at].second : nullptr);
    }
    // The pairs earlier and later rows make with this node.
    before.clear();
    after.clear();
    for (std::uint32_t j = 0; j < pred_size; ++j) {
      const Back& b = backs[j];
      if (b.dense == da) continue;  // a self-loop, met in the successor row
      const KeySet* more = b.succ_at != kNone ? &succ_row[b.succ_at].second : nullptr;
      if (b.dense < da)
        put(before, b.dense, &pred_row[j].second, more);
      else if (more == nullptr)
        put(after, b.dense, &pred_row[j].second, nullptr);
    }
    const auto by_neighbour = [](const Entry& l, const Entry& r) { return l.nb < r.nb; };
    std::sort(before.begin(), before.end(), by_neighbour);
    std::sort(after.begin(), after.end(), by_neighbour);
    MultiRow& row = rows()[da];
    const std::size_t size = before.size() + here.size() + after.size();
    if (row.size() != 0 || row.capacity() != 0) qvx::internal_failure("arcs are joined into empty rows");
    if (size != 0) {
      // Carved from shared chunks and written in place: an entry costs its bytes, not an append's
      // checks, and a row no allocation of its own.
      RowEntry* at = copier.carve(row, size);
      std::size_t made = 0;
      try {
        for (const std::vector<Entry>* part : {&before, &here, &after})
          for (const Entry& e : *part) {
            new (at + made) RowEntry(e.nb, joined_keys(*e.keys, e.more));
            ++made;
          }
      } catch (...) {
        MultiRow::ChunkCopier::take_made(row, made);  // the row owns what was made in it
        throw;
      }
      MultiRow::ChunkCopier::take_made(row, size);
      MultiRow::ChunkCopier::index_if_long(row);
    }
    for (const auto& [y, pos] : outgoing_of(a)) seen[y].position = kNone;
  }
  if (walked != store.size()) qvx::internal_failure("a row lists every arc of the store");

  // Each pair's cell is its first arc's, copied in the source's store order, where the cells and
  // mostly the bodies of their maps lie in sequence (in pair order each would be a miss); then the
  // reverse arcs are merged in.
  edge_store_.reserve_entries(pairs.size());
  edge_store_.append_new_run(pairs.size(), [&](std::size_t i) { return SlotPair{pairs[i].first, pairs[i].second}; });
  if (plain) {
    // Every pair holds its first arc's key 0 without attributes, as appended.
    key_total_ += pairs.size();
    edge_count_ += pairs.size();
    finish_keyed_batch(pairs.size(), false, room);
    return pairs.size();
  }
  std::vector<std::uint32_t> pair_at(store.size(), kNone);  // by store position: the pair its arc made
  for (std::uint32_t i = 0; i < made_by.size(); ++i) pair_at[made_by[i]] = i;
  // The placeholders appended above hold nothing to let go: each copy is made over its pair's
  // unread, and the entries are reached from one base (a lookup per pair would ask each time
  // whether the store holds them alone).
  std::uint64_t placed = 0;
  constexpr std::size_t kAhead = 16;
  const auto entries = edge_store_.begin();
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if (pair_at[pos + kAhead] != kNone) __builtin_prefetch(&entries[pair_at[pos + kAhead]], 1);
    }
    if (pair_at[pos] == kNone) continue;
    const KeyedCell& cell = store.at_position(pos).second;
    new (&entries[pair_at[pos]].second) KeyedCell(cell);
    placed += cell.size();
  }
  for (const auto& [i, pos] : merges) {
    KeyedCell& into = edge_store_.value_at_position(i);
    store.at_position(pos).second.for_each([&](std::uint64_t key, const AttrMap& attrs) {
      if (into.insert(key, AttrMap(attrs))) ++placed;
    });
  }
  key_total_ += placed;
  edge_count_ += placed;
  finish_keyed_batch(placed, false, room);
  return placed;
}

}  // namespace qvx_classes
