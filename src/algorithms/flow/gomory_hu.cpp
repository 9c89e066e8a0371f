// Gusfield's flow tree: n - 1 maximum flows on the uncontracted network, each between a node and its
// current tree parent; the network is set up once and its capacities restored before each flow.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/flow/detail.hpp"
#include "algorithms/flow/flow.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

GomoryHuOutcome gomory_hu_tree_kernel(const qvx_classes::Graph& g, std::string_view capacity) {
  GomoryHuOutcome out;
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::string_view> names = g.node_table().live_names();
  flow_detail::FlowNetwork net;
  if (n >= 2) {
    out.unusable = flow_detail::build_network(g, capacity, false, net);
    if (out.unusable) return out;
  }
  auto tree = std::make_unique<qvx_classes::Graph>(qvx_classes::Graph::with_policy(g.runtime_policy().clone()));
  tree->extend_nodes_unrecorded(std::span<const std::string_view>(names));
  if (n < 2) {
    out.tree = std::move(tree);
    return out;
  }
  const std::vector<double> initial = net.residual.residual;
  std::vector<std::uint64_t> parent(n, 0);
  std::vector<std::uint8_t> side(n, 0);  // by rank: on b's side of the last cut
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  IndexedResidual& r = net.residual;
  for (std::uint64_t b = 1; b < n; ++b) {
    const std::uint64_t t = parent[b];
    r.residual = initial;
    flow_detail::SearchCounters unused;
    const std::uint64_t rb = net.rank_of_dense[b];
    const double f = flow_detail::augment_to_maximum(r, rb, net.rank_of_dense[t], unused);
    std::fill(side.begin(), side.end(), 0);
    queue.clear();
    queue.push_back(rb);
    side[rb] = 1;
    for (std::size_t head = 0; head < queue.size();) {
      const std::uint64_t u = queue[head++];
      for (std::uint64_t a = r.offsets[u]; a < r.offsets[u + 1]; ++a) {
        const std::uint64_t v = r.heads[a];
        if (side[v] == 0 && r.residual[a] > 0.0) {
          side[v] = 1;
          queue.push_back(v);
        }
      }
    }
    qvx::runtime::AttrMap attrs;
    attrs.insert("weight", qvx::runtime::CgseValue::from_float(f));
    tree->add_edge(names[b], names[t], std::move(attrs));
    for (std::uint64_t i = b + 1; i < n; ++i)
      if (parent[i] == t && side[net.rank_of_dense[i]] != 0) parent[i] = b;
  }
  out.tree = std::move(tree);
  return out;
}

}  // namespace qvx::algo
