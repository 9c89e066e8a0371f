#include "python/algorithms/pair_counts.hpp"

#include "algorithms/structure/undirected_forms.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::python {

namespace {

PairCounts multigraph_counts(const qvx_classes::MultiGraph* m) {
  return [m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); };
}

// Both directions of the pair, with the arcs that share a key one edge.
PairCounts multidigraph_undirected_counts(const qvx_classes::MultiDiGraph* m) {
  return [m](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    const std::uint64_t ab = m->pair_key_count_dense(a, b);
    if (a == b) return ab;
    const std::uint64_t ba = m->pair_key_count_dense(b, a);
    if (ab == 0 || ba == 0) return ab + ba;
    std::uint64_t both = ab;
    if (const auto keys = m->edge_key_list(*m->node_at(b), *m->node_at(a)))
      for (const std::uint64_t k : *keys) both += m->pair_has_key_dense(a, b, k) ? 0 : 1;
    return both;
  };
}

}  // namespace

std::optional<PairCounts> undirected_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiGraph* m = g.multigraph_store(); m != nullptr && g.has_parallel_edges())
    return multigraph_counts(m);
  // Every pair one edge unless some ordered pair holds parallel arcs or two reciprocal arcs
  // differ in key.
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store(); m != nullptr && algo::undirected_pairs_repeat(*m))
    return multidigraph_undirected_counts(m);
  return std::nullopt;
}

std::optional<PairCounts> directed_pair_counts(GraphRef& g) {
  if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store(); m != nullptr && g.has_parallel_edges())
    return PairCounts([m](std::uint64_t a, std::uint64_t b) { return m->pair_key_count_dense(a, b); });
  return std::nullopt;
}

KeptUndirected kept_undirected_counted(GraphRef& g) {
  KeptUndirected out;
  if (const qvx_classes::Graph* s = g.graph_store()) {
    out.store = s;
    return out;
  }
  if (const qvx_classes::DiGraph* d = g.digraph_store()) {
    out.kept = algo::kept_undirected_form(*d);
  } else if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    if (out.kept->counted_pairs) out.count = multigraph_counts(m);
  } else if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store()) {
    out.kept = algo::kept_undirected_form(*m);
    if (out.kept->counted_pairs) out.count = multidigraph_undirected_counts(m);
  }
  out.store = &out.kept->store;
  return out;
}

}  // namespace qvx::python
