// The folds of parallel edges into one edge per pair (parallel_fold.hpp).

#include "classes/parallel_fold.hpp"

#include <cmath>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projection_rows.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {


namespace {

using EdgeItems = std::vector<std::tuple<std::string, std::string, AttrMap>>;

// One parallel edge as the fold meets it.
struct Member {
  // Views into names the source multigraph holds. They are copied into the picks, which outlive
  // the edge list they were read from, so a pick is usable only while that multigraph lives
  // unchanged.
  std::string_view u, v;
  std::uint64_t key;
  // May be null for an edge without a stored map: the kept map is then empty, while the pick still
  // reports null.
  const AttrMap* attrs;
};

// The kept map of one pair, `members` in edge order (at least one); `pick` is set to the edge it
// stands for.
AttrMap fold_pair(std::span<const Member> members, const ParallelFoldSpec& spec, ParallelPick& pick) {
  const Member* chosen = &members.front();
  // A lone edge is kept as it is: the kernel reads (and refuses) its weight itself.
  if (members.size() == 1) {
    // The weight is not read here, so under a count fold a lone edge never receives the count
    // attribute; counted_row_degrees makes up for that by taking a missing count as 1.
    pick = ParallelPick{chosen->u, chosen->v, chosen->key, chosen->attrs};
    return chosen->attrs != nullptr ? *chosen->attrs : AttrMap();
  }
  double best = 0.0;
  double sum = 0.0;
  // Tells whether a weight has been accepted yet. The first one is taken whatever its value, so
  // the 0.0 in `best` never competes: for Min over 5, 3, 3 the choice goes to 5, then to the first
  // 3, and the strict comparison leaves it there on the tie.
  bool any = false;
  const Member* skipped = nullptr;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const std::optional<double> w = spec.read(m.attrs);
    if (w && spec.skip_nan && std::isnan(*w)) {
      if (skipped == nullptr) skipped = &m;
      continue;
    }
    if (!w) {
      // The kernel meets this edge and refuses it as it would on a simple graph.
      pick = ParallelPick{m.u, m.v, m.key, m.attrs};
      // Leaves at once under every rule, dropping any sum or choice built from earlier members, so
      // the first unreadable edge decides the pair.
      return m.attrs != nullptr ? *m.attrs : AttrMap();
    }
    sum += *w;
    const bool better = spec.fold == ParallelFold::Min ? *w < best : *w > best;
    if (!any || better) {
      chosen = &m;
      best = *w;
    }
    any = true;
  }
  // Unreadable weights have returned already, so reaching this with nothing accepted means every
  // member was skipped as NaN and `skipped` is set.
  if (!any) {
    pick = ParallelPick{skipped->u, skipped->v, skipped->key, skipped->attrs};
    return skipped->attrs != nullptr ? *skipped->attrs : AttrMap();
  }
  if (spec.fold != ParallelFold::Sum) {
    pick = ParallelPick{chosen->u, chosen->v, chosen->key, chosen->attrs};
    return chosen->attrs != nullptr ? *chosen->attrs : AttrMap();
  }
  const Member& first = members.front();
  pick = ParallelPick{first.u, first.v, first.key, first.attrs};
  // The sum goes into a copy of the first edge's map, even if that edge's own NaN was skipped, and
  // is written as a float: integer weights 2 and 3 give 5.0.
  AttrMap out = first.attrs != nullptr ? *first.attrs : AttrMap();
  // A single edge keeps its value as it is (an integer stays one).
  if (members.size() > 1) out.insert(spec.weight, qvx::runtime::CgseValue::from_float(sum));
  return out;
}

// Walks `edges` (a pair's parallel edges listed together) and folds each pair.
template <class Edge>
std::pair<EdgeItems, std::vector<ParallelPick>> fold_edges(const std::vector<Edge>& edges,
                                                           const ParallelFoldSpec& spec) {
  EdgeItems kept;
  std::vector<ParallelPick> picks;
  kept.reserve(edges.size());
  picks.reserve(edges.size());
  std::vector<Member> members;
  for (std::size_t i = 0; i < edges.size();) {
    members.clear();
    std::size_t j = i;
    // Only neighbours in the list with the same ends in the same order are grouped. A pair that
    // came up again later would yield a second kept edge and pick, which the callers' edge count
    // check reports. The edge at i matches itself, so j always moves past i.
    for (; j < edges.size() && edges[j].u == edges[i].u && edges[j].v == edges[i].v; ++j)
      members.push_back(Member{edges[j].u, edges[j].v, edges[j].key, edges[j].attrs});
    ParallelPick pick;
    AttrMap map = fold_pair(members, spec, pick);
    kept.emplace_back(std::string(edges[i].u), std::string(edges[i].v), std::move(map));
    // Pushed in step with `kept`, so that a pick's index is the position of its edge in the folded
    // store.
    picks.push_back(pick);
    i = j;
  }
  return {std::move(kept), std::move(picks)};
}

template <class Multi>
std::vector<std::pair<std::string, AttrMap>> copied_nodes(const Multi& g) {
  std::vector<std::pair<std::string, AttrMap>> out;
  const std::vector<std::string_view> order = g.nodes_ordered();
  out.reserve(order.size());
  for (std::string_view name : order) {
    const AttrMap* attrs = g.node_attrs(name);
    out.emplace_back(std::string(name), attrs ? *attrs : AttrMap());
  }
  return out;
}

}  // namespace

FoldedStore<Graph> fold_multigraph(const MultiGraph& g, const ParallelFoldSpec& spec) {
  FoldedStore<Graph> out{Graph::with_policy(g.runtime_policy().clone()), {}};
  // Nodes go in before edges, so that isolated nodes are kept and positions follow the source's
  // node order instead of the order in which edges mention them.
  out.store.extend_nodes_with_attrs_unrecorded(copied_nodes(g));
  auto [kept, picks] = fold_edges(g.edges_ordered(), spec);
  out.store.extend_attr_edges_unrecorded(std::move(kept));
  // Picks are looked up by edge position, so a pair merged by the store would shift every later
  // pick onto the wrong edge.
  if (out.store.edge_count() != picks.size()) qvx::internal_failure("a fold keeps one edge per pair");
  out.store.apply_row_orders(multigraph_neighbor_rows(g));
  out.store.set_runtime_policy(g.runtime_policy().clone());
  out.picks = std::move(picks);
  return out;
}

FoldedStore<DiGraph> fold_multidigraph(const MultiDiGraph& g, const ParallelFoldSpec& spec) {
  FoldedStore<DiGraph> out{DiGraph::with_policy(g.runtime_policy().clone()), {}};
  out.store.extend_nodes_with_attrs_unrecorded(copied_nodes(g));
  auto [kept, picks] = fold_edges(g.edges_ordered(), spec);
  out.store.extend_attr_edges_unrecorded(std::move(kept));
  if (out.store.edge_count() != picks.size()) qvx::internal_failure("a fold keeps one edge per pair");
  const DirectedNeighborRows rows = multidigraph_neighbor_rows(g);
  // Successor rows are side 0 and predecessor rows side 1; each side has its own order and needs
  // its own call.
  out.store.apply_row_orders(rows.successors, 0);
  out.store.apply_row_orders(rows.predecessors, 1);
  out.store.set_runtime_policy(g.runtime_policy().clone());
  out.picks = std::move(picks);
  return out;
}

ParallelFoldSpec parallel_count_fold() {
  // The reader ignores the map and always gives a value, so no edge is refused and three parallel
  // edges sum to 3.0.
  return weight_fold(ParallelFold::Sum, kParallelCountAttr, [](const AttrMap*) -> std::optional<double> { return 1.0; });
}

// The spec holds `weight` as a view, so the caller's text must outlive it. `skip_nan` stays false
// unless the caller sets it afterwards.
ParallelFoldSpec weight_fold(ParallelFold fold, std::string_view weight, ParallelWeightRead read) {
  ParallelFoldSpec spec;
  spec.fold = fold;
  spec.weight = weight;
  spec.read = std::move(read);
  return spec;
}

namespace {

// The keys view names inside `g`, so the map must not outlive it or be used after its nodes
// change.
template <class Multi>
std::unordered_map<std::string_view, std::uint64_t> node_positions(const Multi& g) {
  const std::vector<std::string_view> names = g.nodes_ordered();
  std::unordered_map<std::string_view, std::uint64_t> at;
  at.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) at.emplace(names[i], i);
  return at;
}

}  // namespace

std::vector<std::uint64_t> counted_row_degrees(const Graph& folded) {
  const std::uint64_t n = folded.node_count();
  const std::vector<std::vector<std::uint64_t>> rows = collect_adjacency_index_rows(folded, n);
  std::vector<std::uint64_t> deg(n, 0);
  for (std::uint64_t u = 0; u < n; ++u)
    for (const std::uint64_t v : rows[u]) {
      const AttrMap* attrs = folded.edge_attrs_at_positions(u, v);
      const qvx::runtime::CgseValue* c = attrs != nullptr ? attrs->get(kParallelCountAttr) : nullptr;
      // A pair folded from three edges carries 3.0 and adds 3; a lone edge carries no count and
      // adds 1.
      deg[u] += c != nullptr && c->is_float() ? static_cast<std::uint64_t>(c->as_float()) : 1;
    }
  return deg;
}

std::vector<std::uint64_t> multigraph_degrees(const MultiGraph& g) {
  const auto at = node_positions(g);
  std::vector<std::uint64_t> deg(at.size(), 0);
  for (const MultiNamedEdge& e : g.edges_ordered()) {
    ++deg[at.at(e.u)];
    // For a self-loop both increments hit the same entry, which gives its 2.
    ++deg[at.at(e.v)];
  }
  return deg;
}

double multigraph_s_metric(const MultiGraph& g) {
  const auto at = node_positions(g);
  const std::vector<std::uint64_t> deg = multigraph_degrees(g);
  unsigned __int128 sum = 0;
  for (const MultiNamedEdge& e : g.edges_ordered())
    sum += static_cast<unsigned __int128>(deg[at.at(e.u)]) * deg[at.at(e.v)];
  return static_cast<double>(sum);
}

DirectedDegrees multidigraph_degrees(const MultiDiGraph& g) {
  const auto at = node_positions(g);
  DirectedDegrees d{std::vector<std::uint64_t>(at.size(), 0), std::vector<std::uint64_t>(at.size(), 0)};
  for (const KeyedArc& e : g.edges_ordered()) {
    // A self-loop arc adds one to each side of its node.
    ++d.out[at.at(e.u)];
    ++d.in[at.at(e.v)];
  }
  return d;
}

// One count takes in every parallel edge and the other has one entry per pair, so they differ as
// soon as a pair holds a second edge.
bool has_parallel_edges(const MultiGraph& g) { return g.edge_count() != g.edge_store().size(); }
bool has_parallel_edges(const MultiDiGraph& g) { return g.edge_count() != g.edge_store().size(); }

}  // namespace qvx_classes
