#include "algorithms/paths/path_weights.hpp"

#include <limits>
#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/signed_weight.hpp"

namespace qvx::algo {

namespace {

template <class Store>
EdgeWeightFn reader(const Store& g, std::string_view name, bool allow_negative) {
  return [&g, name = std::string(name), allow_negative](std::uint64_t u, std::uint64_t v) {
    const qvx::runtime::AttrMap* attrs = g.edge_attrs_at_positions(u, v);
    // The Bellman-Ford searches take negative finite numbers as they are.
    const qvx::runtime::SignedWeight w = allow_negative ? qvx::runtime::signed_edge_weight(attrs, name) : [&] {
      const qvx::runtime::DijkstraWeight d = qvx::runtime::dijkstra_edge_weight(attrs, name);
      return qvx::runtime::SignedWeight{d.value, d.use, d.integral};
    }();
    switch (w.use) {
      case qvx::runtime::WeightUse::Usable:
        return w.value;
      case qvx::runtime::WeightUse::Blocked:
        return std::numeric_limits<double>::infinity();
      case qvx::runtime::WeightUse::Unusable:
        break;
    }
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
