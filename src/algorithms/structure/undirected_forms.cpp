// The undirected forms kept across calls, in a small process-wide table (rank_stamped_table.hpp).

#include "algorithms/structure/undirected_forms.hpp"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/common/rank_stamped_table.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"

namespace qvx::algo {

bool undirected_pairs_repeat(const qvx_classes::MultiDiGraph& g) {
  if (qvx_classes::has_parallel_edges(g)) return true;
  for (const qvx_classes::KeyedArc& e : g.edges_ordered()) {
    if (e.u == e.v) continue;
    const qvx_classes::KeySet* back = g.edge_keys(e.v, e.u);
    if (back != nullptr && !back->contains(e.key)) return true;
  }
  return false;
}

namespace {

std::atomic<bool> keep_forms{true};

struct Kept {
  RankStamp stamp;
  std::uint64_t revision = 0;
  std::shared_ptr<const UndirectedForm> form;
};

// Each entry holds a graph's whole form: a couple of graphs at once, the oldest goes first.
RankStampedTable<Kept>& table() {
  static auto* t = new RankStampedTable<Kept>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

UndirectedForm build(const qvx_classes::DiGraph& g) { return {g.to_undirected(), false}; }
UndirectedForm build(const qvx_classes::MultiGraph& g) {
  return {qvx_classes::multigraph_to_graph(g), qvx_classes::has_parallel_edges(g)};
}
UndirectedForm build(const qvx_classes::MultiDiGraph& g) {
  return {qvx_classes::multidigraph_to_digraph(g).to_undirected(), undirected_pairs_repeat(g)};
}

template <class Store>
std::shared_ptr<const UndirectedForm> kept_form(const Store& g) {
  if (!keep_forms.load(std::memory_order_relaxed)) return std::make_shared<const UndirectedForm>(build(g));
  auto& t = table();
  const std::uint64_t revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(revision);
  std::shared_ptr<const UndirectedForm> found;
  if (stamp && t.find([&](const Kept& e) { return e.stamp == stamp && e.revision == revision; },
                      [&](const Kept& e) { found = e.form; }))
    return found;
  if (!stamp) {
    if (!t.asked_again_unstamped(&g, revision)) return std::make_shared<const UndirectedForm>(build(g));
    stamp = node_key_ranks(g);
  }
  auto form = std::make_shared<const UndirectedForm>(build(g));
  t.keep(Kept{std::move(stamp), revision, form});
  return form;
}

}  // namespace

void set_keep_undirected_forms(bool keep) noexcept { keep_forms.store(keep, std::memory_order_relaxed); }

std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::DiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiDiGraph& g) { return kept_form(g); }

}  // namespace qvx::algo
