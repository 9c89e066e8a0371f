/*
 * Turns a named edge attribute into the number a path search adds up. Both overloads share one
 * template, whose closure fetches the edge's attributes, weighs them by the Bellman-Ford or the
 * Dijkstra rule, and gives a value, +infinity or a throw.
 */
#include "algorithms/paths/path_weights.hpp"

#include <limits>
#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::algo {

namespace {

template <class Store>
EdgeWeightFn reader(const Store& g, std::string_view name, bool allow_negative) {
  // The name is copied into the closure, so the caller's string may go away; the store is held by
  // reference only.
  return [&g, name = std::string(name), allow_negative](std::uint64_t u, std::uint64_t v) {
    const qvx::runtime::AttrMap* attrs = g.edge_attrs_at_positions(u, v);
    const qvx::runtime::BellmanFordWeight w =
        allow_negative ? qvx::runtime::bellman_ford_edge_weight(attrs, name)
                       : qvx::runtime::signed_weight(qvx::runtime::dijkstra_edge_weight(attrs, name));
    switch (w.use) {
      case qvx::runtime::WeightUse::Usable:
        return w.value;
      case qvx::runtime::WeightUse::Blocked:
        return std::numeric_limits<double>::infinity();
      case qvx::runtime::WeightUse::Unusable:
        break;
    }
    // Only an unusable weight gets here, since the other cases return.
    throw UnusableEdgeWeight{u, v};
  };
}

}  // namespace

EdgeWeightFn path_weight_reader(const qvx_classes::Graph& g, std::string_view name, bool allow_negative) {
  return reader(g, name, allow_negative);
}

EdgeWeightFn path_weight_reader(const qvx_classes::DiGraph& g, std::string_view name, bool allow_negative) {
  return reader(g, name, allow_negative);
}

}  // namespace qvx::algo
