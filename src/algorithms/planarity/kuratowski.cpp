// Kuratowski subgraphs by edge deletion on a working copy, one left-right test per tried edge on
// one reused state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::optional<qvx_classes::Graph> kuratowski_subgraph_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  if (is_planar_lr_kernel(g, state, pairs)) return std::nullopt;
  // Same slots, row orders and edge order as g: the rows at each snapshot decide the subdivision.
  qvx_classes::Graph work = g.clone();
  qvx_classes::Graph found(g.mode());
  const std::vector<std::string_view> views = work.nodes();
  const std::vector<std::string> names(views.begin(), views.end());
  std::vector<std::string> row;
  for (const std::string& u : names) {
    const auto members = work.neighbors(u);
    if (!members) continue;
    row.assign(members->begin(), members->end());
    for (const std::string& v : row) {
      if (!work.has_edge(u, v)) continue;
      work.remove_edge(u, v);
      if (is_planar_lr_kernel(work, state, pairs)) {
        work.add_edge(u, v, {});
        found.add_edge(u, v, {});
      }
    }
  }
  return found;
}

}  // namespace qvx::algo
