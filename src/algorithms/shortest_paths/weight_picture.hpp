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

#include <memory>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::algo {

using DijkstraWeightPicture = std::vector<qvx::runtime::DijkstraWeight>;
using BellmanFordWeightPicture = std::vector<qvx::runtime::BellmanFordWeight>;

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

}  // namespace qvx::algo
