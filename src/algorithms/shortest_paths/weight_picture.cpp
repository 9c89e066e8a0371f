/*
 * Caches edge weights read from attribute maps, as one array in edge-store order and as search
 * rows with the weights beside the neighbours. Entries are matched by rank array, revision and
 * weight name, so a changed store stops matching its old entry. Lookups and insertions take the
 * table's lock, while the reading and gathering run outside it. Rows are gathered from the edge
 * picture and kept in the same entry. A null result means no picture is to be had, because of
 * holes in the node table, missing row positions, or a miss when building is not permitted.
 */
#include "algorithms/shortest_paths/weight_picture.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Ranks = std::shared_ptr<const std::vector<std::uint32_t>>;

// The row type follows the type of the weight's `exact` field, so gathered entries hold it
// unconverted.
template <class W>
using RowsOf = RowWeightPicture<decltype(W::exact)>;

// One store state and weight name with what was read for it. A null `picture` marks a free slot;
// the two row sides are filled separately, on first demand.
template <class W>
struct Entry {
  Ranks stamp;  // the store's rank array: held, so its address names that store at `revision`
  std::uint64_t revision = 0;
  std::string weight;
  std::shared_ptr<const std::vector<W>> picture;
  std::array<std::shared_ptr<const RowsOf<W>>, 2> rows;  // forward, incoming; read from `picture`
};

// Counts the active scopes on this thread alone; searches on other threads may still build.
thread_local int tl_one_off_depth = 0;

// A few stores at once (a workload alternates between a graph and its copy, say); the oldest entry
// goes first. Each entry holds memory for its store's edges, so the table stays small.
constexpr std::size_t kEntries = 4;

// The lock guards both the entries and `next`, the slot to be replaced when none is free.
template <class W>
struct Table {
  std::mutex lock;
  std::array<Entry<W>, kEntries> entries;
  std::size_t next = 0;
};

// There is one table per weight type, shared by directed and undirected stores; the rank array's
// address tells the stores apart.
template <class W>
Table<W>& table() {
  static Table<W>* t = new Table<W>();  // never destroyed: searches may run during interpreter exit
  return *t;
}

// The caller must hold the lock, and the pointer is good only while it is held. Testing `picture`
// first keeps a null stamp from matching a free slot.
template <class W>
Entry<W>* find_entry(Table<W>& t, const Ranks& stamp, std::uint64_t revision, std::string_view weight) {
  for (Entry<W>& e : t.entries)
    if (e.picture && e.stamp == stamp && e.revision == revision && e.weight == weight) return &e;
  return nullptr;
}

// Copies the shared pointer under the lock, so the picture stays alive for the caller even if its
// entry is replaced right after.
template <class W>
std::shared_ptr<const std::vector<W>> find(Table<W>& t, const Ranks& stamp, std::uint64_t revision,
                                           std::string_view weight) {
  std::lock_guard<std::mutex> held(t.lock);
  const Entry<W>* e = find_entry(t, stamp, revision, weight);
  return e != nullptr ? e->picture : nullptr;
}

// Edges in store order: each attribute map is read once, the next ones asked for ahead.
template <class W, class Store, class Read>
std::shared_ptr<const std::vector<W>> read_picture(const Store& g, std::string_view weight, Read&& read) {
  const auto& edges = g.edge_store();
  const std::size_t m = edges.size();
  auto out = std::make_shared<std::vector<W>>(m);
  constexpr std::size_t kAhead = 8;
  for (std::size_t p = 0; p < m; ++p) {
    // The bound keeps the look-ahead inside the store: with 10 edges, positions 0 and 1 prefetch 8
    // and 9, and the rest prefetch nothing.
    if (p + kAhead < m) edges.at_position(p + kAhead).second.prefetch_body();
    (*out)[p] = read(&edges.at_position(p).second, weight);
  }
  return out;
}

template <class W, class Store, class Read>
std::shared_ptr<const std::vector<W>> picture_of(const Store& g, std::string_view weight, bool build, Read&& read) {
  if (g.node_table().has_holes()) return nullptr;
  Table<W>& t = table<W>();
  const std::uint64_t revision = g.revision();
  // Without ranks for this revision there is no key to search by, so the lookup is skipped.
  Ranks stamp = g.node_key_rank_cell().load(revision);
  if (stamp)
    if (auto hit = find(t, stamp, revision, weight)) return hit;
  // Comes after the lookup, so a picture already cached is still returned when building is not
  // asked for or a one-off scope is active.
  if (!build || !OneOffStoreSearches::pictures_allowed()) return nullptr;
  if (!stamp) stamp = node_key_ranks(g);
  // Read without the lock, so other searches are not held up by a long pass over the edges. Two
  // threads may therefore read the same picture at once, and each returns its own.
  std::shared_ptr<const std::vector<W>> built = read_picture<W>(g, weight, read);
  std::array<Entry<W>, kEntries> gone;  // released after the lock
  {
    std::lock_guard<std::mutex> held(t.lock);
    // An entry whose rank array only the table still holds belongs to a store that is gone or has
    // changed since: nothing can match it again, and its memory is given back now.
    Entry<W>* slot = nullptr;
    for (std::size_t k = 0; k < kEntries; ++k) {
      Entry<W>& e = t.entries[k];
      if (e.stamp && e.stamp.use_count() == 1) gone[k] = std::move(e), e = Entry<W>{};
      // Takes the first free slot, which may be one emptied just above.
      if (!e.picture && slot == nullptr) slot = &e;
    }
    // With all slots in use, the one at `next` is replaced and `next` moves round, from 3 back to
    // 0. No slot was emptied in this pass, so its place in `gone` is still unused.
    if (slot == nullptr) {
      slot = &t.entries[t.next];
      t.next = (t.next + 1) % kEntries;
      gone[slot - t.entries.data()] = std::move(*slot);
    }
    *slot = Entry<W>{std::move(stamp), revision, std::string(weight), built, {}};
  }
  return built;
}

// A store's search rows by side (false: forward) and the edge-store positions of their entries.
std::optional<qvx_classes::RowSpan> side_row(const qvx_classes::Graph& g, bool, std::uint64_t u) {
  // An undirected store has one set of rows, so the side is ignored here and in `side_positions`.
  return g.row_at_position(u);
}
std::optional<qvx_classes::RowSpan> side_row(const qvx_classes::DiGraph& g, bool incoming, std::uint64_t u) {
  return qvx_classes::row_at_position(g.node_table(), incoming ? g.pred_rows() : g.succ_rows(), u);
}
const qvx_classes::RowPositions* side_positions(const qvx_classes::Graph& g, bool) { return g.row_positions(); }
const qvx_classes::RowPositions* side_positions(const qvx_classes::DiGraph& g, bool incoming) {
  return incoming ? g.pred_row_positions() : g.succ_row_positions();
}

// Each row's entries with their weights gathered from the edge picture.
template <class W, class Store>
std::shared_ptr<const RowsOf<W>> gather_rows(const Store& g, bool incoming, const std::vector<W>& picture) {
  const qvx_classes::RowPositions* positions = side_positions(g, incoming);
  if (positions == nullptr) return nullptr;
  const std::uint64_t n = g.node_count();
  auto out = std::make_shared<RowsOf<W>>();
  out->offsets.reserve(n + 1);
  out->entries.reserve(positions->positions.size());
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto r = side_row(g, incoming, u);
    if (r) {
      const auto pos = positions->row(u);
      // Positions are read in step with the neighbours, so both rows must have equal length before
      // `pos[k]` is used.
      if (pos.size() != r->size()) qvx::internal_failure("row entries are edges of the store");
      for (std::size_t k = 0; k < r->size(); ++k) {
        // Position k of the row leads to the edge's place in the store: if `pos[k]` is 5, the
        // entry takes the weight of edge 5.
        const W& w = picture[pos[k]];
        out->entries.push_back({w.value, w.exact, static_cast<std::uint32_t>((*r)[k]), w.use, w.integral});
      }
    }
    // Written for an absent row too, which makes it an empty range and keeps later rows aligned
    // with their node indices.
    out->offsets.push_back(out->entries.size());
  }
  return out;
}

// Looks for finished rows first, then gets the edge picture, cached or new, and gathers the wanted
// side from it.
template <class W, class Store, class Read>
std::shared_ptr<const RowsOf<W>> rows_of(const Store& g, std::string_view weight, bool incoming, bool build,
                                         Read&& read) {
  if (g.node_table().has_holes()) return nullptr;
  Table<W>& t = table<W>();
  const std::uint64_t revision = g.revision();
  const int side = incoming ? 1 : 0;
  // The lock is confined to this block. `picture_of` takes the same non-recursive mutex below, so
  // holding it any longer would deadlock.
  if (Ranks stamp = g.node_key_rank_cell().load(revision)) {
    std::lock_guard<std::mutex> held(t.lock);
    if (const Entry<W>* e = find_entry(t, stamp, revision, weight); e != nullptr && e->rows[side]) return e->rows[side];
  }
  if (!build || !OneOffStoreSearches::pictures_allowed()) return nullptr;
  const std::shared_ptr<const std::vector<W>> picture = picture_of<W>(g, weight, true, read);
  if (!picture) return nullptr;
  std::shared_ptr<const RowsOf<W>> built = gather_rows<W>(g, incoming, *picture);
  if (!built) return nullptr;
  // Kept with its edge picture while that entry is still there (another thread may have
  // replaced it meanwhile: then this search alone reads the rows built).
  Ranks stamp = g.node_key_rank_cell().load(revision);
  std::lock_guard<std::mutex> held(t.lock);
  // Comparing the picture pointers makes sure the rows are attached only to the very picture they
  // were gathered from, even if an equal key was stored again meanwhile.
  if (Entry<W>* e = find_entry(t, stamp, revision, weight); stamp && e != nullptr && e->picture == picture)
    e->rows[side] = built;
  return built;
}

// The two readers share one signature, so the templates accept either. The table key does not
// record the reader, so each weight type must always be paired with its own.
auto dijkstra_read = [](const qvx::runtime::AttrMap* attrs, std::string_view key) {
  return qvx::runtime::dijkstra_edge_weight(attrs, key);
};
auto bellman_ford_read = [](const qvx::runtime::AttrMap* attrs, std::string_view key) {
  return qvx::runtime::bellman_ford_edge_weight(attrs, key);
};

}  // namespace

// Passes the forward side throughout, so an undirected store never fills the incoming slot.
std::shared_ptr<const DijkstraRowPicture> dijkstra_row_picture(const qvx_classes::Graph& g, std::string_view weight,
                                                               bool build) {
  return rows_of<qvx::runtime::DijkstraWeight>(g, weight, false, build, dijkstra_read);
}
std::shared_ptr<const DijkstraRowPicture> dijkstra_row_picture(const qvx_classes::DiGraph& g, std::string_view weight,
                                                               bool incoming, bool build) {
  return rows_of<qvx::runtime::DijkstraWeight>(g, weight, incoming, build, dijkstra_read);
}
std::shared_ptr<const BellmanFordRowPicture> bellman_ford_row_picture(const qvx_classes::Graph& g,
                                                                      std::string_view weight, bool build) {
  return rows_of<qvx::runtime::BellmanFordWeight>(g, weight, false, build, bellman_ford_read);
}
std::shared_ptr<const BellmanFordRowPicture> bellman_ford_row_picture(const qvx_classes::DiGraph& g,
                                                                      std::string_view weight, bool incoming,
                                                                      bool build) {
  return rows_of<qvx::runtime::BellmanFordWeight>(g, weight, incoming, build, bellman_ford_read);
}

// An inactive scope leaves the counter alone, and the stored flag makes the destructor match. The
// object must end on the thread that created it, since the counter belongs to that thread.
OneOffStoreSearches::OneOffStoreSearches(bool active) noexcept : active_(active) {
  if (active_) ++tl_one_off_depth;
}
OneOffStoreSearches::~OneOffStoreSearches() {
  if (active_) --tl_one_off_depth;
}
// A count rather than a flag lets scopes nest: with two active, ending the inner one leaves 1, and
// building stays off until the outer one ends.
bool OneOffStoreSearches::pictures_allowed() noexcept { return tl_one_off_depth == 0; }

std::shared_ptr<const DijkstraWeightPicture> dijkstra_weight_picture(const qvx_classes::Graph& g,
                                                                     std::string_view weight, bool build) {
  return picture_of<qvx::runtime::DijkstraWeight>(g, weight, build, dijkstra_read);
}
// The edge array has no side, so unlike the row form this takes no `incoming`; both sides of a
// directed store are gathered from it.
std::shared_ptr<const DijkstraWeightPicture> dijkstra_weight_picture(const qvx_classes::DiGraph& g,
                                                                     std::string_view weight, bool build) {
  return picture_of<qvx::runtime::DijkstraWeight>(g, weight, build, dijkstra_read);
}
std::shared_ptr<const BellmanFordWeightPicture> bellman_ford_weight_picture(const qvx_classes::Graph& g,
                                                                            std::string_view weight, bool build) {
  return picture_of<qvx::runtime::BellmanFordWeight>(g, weight, build, bellman_ford_read);
}
std::shared_ptr<const BellmanFordWeightPicture> bellman_ford_weight_picture(const qvx_classes::DiGraph& g,
                                                                            std::string_view weight, bool build) {
  return picture_of<qvx::runtime::BellmanFordWeight>(g, weight, build, bellman_ford_read);
}

}  // namespace qvx::algo
