#include "python/algorithms/pair_counts.hpp"

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::python {

std::optional<PairCounts> undirected_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiGraph* m = g.multigraph_store(); m != nullptr && g.has_parallel_edges())
    return PairCounts([m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); });
  const qvx_classes::MultiDiGraph* m = g.multidigraph_store();
  if (m == nullptr) return std::nullopt;
  // Every pair one edge unless some ordered pair holds parallel arcs or two reciprocal arcs
  // differ in key.
  bool several = g.has_parallel_edges();
  for (const qvx_classes::KeyedArc& e : several ? std::vector<qvx_classes::KeyedArc>() : m->edges_ordered()) {
    if (e.u == e.v) continue;
    const qvx_classes::KeySet* back = m->edge_keys(e.v, e.u);
    if (back != nullptr && !back->contains(e.key)) {
      several = true;
      break;
    }
  }
  if (several)
    return PairCounts([m](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
      const std::uint64_t ab = m->pair_key_count_dense(a, b);
      if (a == b) return ab;
      const std::uint64_t ba = m->pair_key_count_dense(b, a);
      if (ab == 0 || ba == 0) return ab + ba;
      std::uint64_t both = ab;
      if (const auto keys = m->edge_key_list(*m->node_at(b), *m->node_at(a)))
        for (const std::uint64_t k : *keys) both += m->pair_has_key_dense(a, b, k) ? 0 : 1;
      return both;
    });
  return std::nullopt;
}

std::optional<PairCounts> directed_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store(); m != nullptr && g.has_parallel_edges())
    return PairCounts([m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); });
  return std::nullopt;
}

}  // namespace qvx::python
