#include "algorithms/shortest_paths/weight_picture.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

using Ranks = std::shared_ptr<const std::vector<std::uint32_t>>;

template <class W>
struct Entry {
  Ranks stamp;  // the store's rank array: held, so its address names that store at `revision`
  std::uint64_t revision = 0;
  std::string weight;
  std::shared_ptr<const std::vector<W>> picture;
};

// A few stores at once (a workload alternates between a graph and its copy, say); the oldest entry
// goes first. Each entry holds memory for its store's edges, so the table stays small.
constexpr std::size_t kEntries = 4;

template <class W>
struct Table {
  std::mutex lock;
  std::array<Entry<W>, kEntries> entries;
  std::size_t next = 0;
};

template <class W>
Table<W>& table() {
  static Table<W>* t = new Table<W>();  // never destroyed: searches may run during interpreter exit
  return *t;
}

template <class W>
std::shared_ptr<const std::vector<W>> find(Table<W>& t, const Ranks& stamp, std::uint64_t revision,
                                           std::string_view weight) {
  std::lock_guard<std::mutex> held(t.lock);
  for (const Entry<W>& e : t.entries)
    if (e.picture && e.stamp == stamp && e.revision == revision && e.weight == weight) return e.picture;
  return nullptr;
}

// Edges in store order: each attribute map is read once, the next ones asked for ahead.
template <class W, class Store, class Read>
std::shared_ptr<const std::vector<W>> read_picture(const Store& g, std::string_view weight, Read&& read) {
  const auto& edges = g.edge_store();
  const std::size_t m = edges.size();
  auto out = std::make_shared<std::vector<W>>(m);
  constexpr std::size_t kAhead = 8;
  for (std::size_t p = 0; p < m; ++p) {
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
  Ranks stamp = g.node_key_rank_cell().load(revision);
  if (stamp)
    if (auto hit = find(t, stamp, revision, weight)) return hit;
  if (!build) return nullptr;
  if (!stamp) stamp = node_key_ranks(g);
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
      if (!e.picture && slot == nullptr) slot = &e;
    }
    if (slot == nullptr) {
      slot = &t.entries[t.next];
      t.next = (t.next + 1) % kEntries;
      gone[slot - t.entries.data()] = std::move(*slot);
    }
    *slot = Entry<W>{std::move(stamp), revision, std::string(weight), built};
  }
  return built;
}

auto dijkstra_read = [](const qvx::runtime::AttrMap* attrs, std::string_view key) {
  return qvx::runtime::dijkstra_edge_weight(attrs, key);
};
auto bellman_ford_read = [](const qvx::runtime::AttrMap* attrs, std::string_view key) {
  return qvx::runtime::bellman_ford_edge_weight(attrs, key);
};

}  // namespace

std::shared_ptr<const DijkstraWeightPicture> dijkstra_weight_picture(const qvx_classes::Graph& g,
                                                                     std::string_view weight, bool build) {
  return picture_of<qvx::runtime::DijkstraWeight>(g, weight, build, dijkstra_read);
}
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
