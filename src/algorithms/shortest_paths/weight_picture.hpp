#pragma once
// Flat weight pictures: every edge's weight under a search's weight rule, by edge-store position,
// read once per store revision and weight name and then shared by every search of that revision
// (the searches read row entries by edge-store position already).
//
// Pictures are kept in a small process-wide table. A store is told apart from every other store,
// and from its own past (clear() and unpickling restart a store's revision count at the same
// address), by the node-key rank array its own revision cell holds (node_key_order.hpp): an entry
// keeps that array alive, so no other array can take its address, and the store's cell hands it
// out only while the store stays at the revision it was built for. Every change to a store's
// edges or their attributes advances the revision; a replaced or copied store starts with empty
// cells.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::algo {

using DijkstraWeightPicture = std::vector<qvx::runtime::DijkstraWeight>;
using BellmanFordWeightPicture = std::vector<qvx::runtime::BellmanFordWeight>;

// One row entry as a search reads it: the neighbour's dense index beside the entry's weight, so a
// row is one contiguous run (the stored rows and the edge-store positions of their entries sit at
// scattered places).
template <class Exact>
struct PicturedEntry {
  double value;
  Exact exact;
  std::uint32_t neighbor;
  qvx::runtime::WeightUse use;
  bool integral;
  qvx::runtime::SearchWeight<Exact> weight() const noexcept { return {value, use, integral, exact}; }
};

// A store's search rows with their weights, in row order: node u's entries are
// entries[offsets[u], offsets[u + 1]), entry k standing for entry k of u's stored row.
template <class Exact>
struct RowWeightPicture {
  std::vector<std::uint64_t> offsets{0};
  std::vector<PicturedEntry<Exact>> entries;
  std::span<const PicturedEntry<Exact>> row(std::uint64_t u) const noexcept {
    return {entries.data() + offsets[u], entries.data() + offsets[u + 1]};
  }
};
using DijkstraRowPicture = RowWeightPicture<std::uint64_t>;
using BellmanFordRowPicture = RowWeightPicture<std::int64_t>;

// The picture of g's edges for `weight` at g's current revision; null when g has node holes (the
// searches probe such a store), or when none is kept and `build` is false. With `build` a missing
// picture (and the rank array that stamps it) is built and kept.
// Complexity: O(1) on a hit; O(edges) attribute reads plus the ranks (O(n log n)) on a build.
std::shared_ptr<const DijkstraWeightPicture> dijkstra_weight_picture(const qvx_classes::Graph& g,
                                                                     std::string_view weight, bool build);
std::shared_ptr<const DijkstraWeightPicture> dijkstra_weight_picture(const qvx_classes::DiGraph& g,
                                                                     std::string_view weight, bool build);
std::shared_ptr<const BellmanFordWeightPicture> bellman_ford_weight_picture(const qvx_classes::Graph& g,
                                                                            std::string_view weight, bool build);
std::shared_ptr<const BellmanFordWeightPicture> bellman_ford_weight_picture(const qvx_classes::DiGraph& g,
                                                                            std::string_view weight, bool build);


// The row picture of g's search rows for `weight` at g's current revision (a Graph's adjacency
// rows; a DiGraph's successor rows, or its predecessor rows with `incoming`), kept beside the
// edge picture it is read from; null as for the edge picture. Rows change order only with a
// revision step once a search has read the store, so a kept one matches its rows.
// Complexity: O(1) on a hit; the edge picture's build plus O(n + entries) on a build.
std::shared_ptr<const DijkstraRowPicture> dijkstra_row_picture(const qvx_classes::Graph& g, std::string_view weight,
                                                               bool build);
std::shared_ptr<const DijkstraRowPicture> dijkstra_row_picture(const qvx_classes::DiGraph& g, std::string_view weight,
                                                               bool incoming, bool build);
std::shared_ptr<const BellmanFordRowPicture> bellman_ford_row_picture(const qvx_classes::Graph& g,
                                                                      std::string_view weight, bool build);
std::shared_ptr<const BellmanFordRowPicture> bellman_ford_row_picture(const qvx_classes::DiGraph& g,
                                                                      std::string_view weight, bool incoming,
                                                                      bool build);

// While one is alive on a thread, the searches of that thread build no pictures (they still use
// kept ones): the store they search was built for one pair search and is dropped after it, so a
// picture (and the node-key ranks that stamp it) would cost more than the reads it saves.
class OneOffStoreSearches {
 public:
  explicit OneOffStoreSearches(bool active = true) noexcept;
  ~OneOffStoreSearches();
  OneOffStoreSearches(const OneOffStoreSearches&) = delete;
  OneOffStoreSearches& operator=(const OneOffStoreSearches&) = delete;
  // Whether the searches of this thread may build pictures now.
  static bool pictures_allowed() noexcept;

 private:
  bool active_;
};

}  // namespace qvx::algo
