/*
 * Turns a store into a list of index arcs, runs a unit-capacity flow between two nodes over it and
 * reports the flow as disjoint paths of node keys. The entry points at the end resolve both keys,
 * build the arcs (plain for edge-disjoint paths, split for node-disjoint ones), construct a
 * UnitFlowNetwork and map its index paths back to names. Inside the network, paths and count call
 * run, which repeats augment until the bound is met or no residual path is left. paths then reads
 * its walks out of flow_, which run leaves filled, so one network handles one query at a time.
 */
#include "algorithms/connectivity/unit_paths.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multi_node_table.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {
// Doubles as list end, unset mark and missing node, so it must differ from real node and pair
// indices.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
}  // namespace

// Works in three stages: a counting sort of the arcs by tail, a sweep over tails in ascending
// order that pairs opposite arcs, and a second counting sort that lists every pair at both of its
// ends. For arcs (0,1), (1,0), (1,0), node 0 creates pair 0, the first arc of node 1 raises that
// pair's reverse capacity to 1, and the second creates pair 1 from 1 to 0.
UnitFlowNetwork::UnitFlowNetwork(std::uint64_t n, std::span<const IndexArc> arcs)
    : n_(n), out_degree_(n, 0), in_degree_(n, 0) {
  std::vector<std::uint64_t> out_off(n + 1, 0);
  for (const auto& [u, v] : arcs) {
    ++out_degree_[u];
    ++in_degree_[v];
    ++out_off[u + 1];
  }
  for (std::uint64_t i = 0; i < n; ++i) out_off[i + 1] += out_off[i];
  std::vector<std::uint64_t> out_heads(arcs.size());
  {
    // A copy of the row starts serves as write positions, so out_off stays intact and arcs of one
    // tail keep their input order.
    std::vector<std::uint64_t> fill(out_off.begin(), out_off.end() - 1);
    for (const auto& [u, v] : arcs) out_heads[fill[u]++] = v;
  }

  // Pairs in creation order. The pairs a node heads that lower nodes created are its existing
  // partners when its own turn comes: kept per head in creation order, grouped per tail there.
  std::vector<std::uint64_t> pair_tail, pair_head, next_by_head, same_next;
  pair_tail.reserve(arcs.size());
  pair_head.reserve(arcs.size());
  next_by_head.reserve(arcs.size());
  same_next.reserve(arcs.size());
  std::vector<std::uint64_t> first_by_head(n, kNone), last_by_head(n, kNone);
  std::vector<std::uint64_t> mark(n, kNone), cursor(n, kNone), last_same(n, kNone);
  for (std::uint64_t l = 0; l < n; ++l) {
    for (std::uint64_t k = first_by_head[l]; k != kNone; k = next_by_head[k]) {
      const std::uint64_t h = pair_tail[k];
      same_next[k] = kNone;
      // The mark tells whether cursor and last_same belong to this l; without it, values left by
      // an earlier node would be followed as if they were current.
      if (mark[h] != l) {
        mark[h] = l;
        cursor[h] = k;
      } else {
        same_next[last_same[h]] = k;
      }
      last_same[h] = k;
    }
    for (std::uint64_t i = out_off[l]; i < out_off[l + 1]; ++i) {
      const std::uint64_t h = out_heads[i];
      // Skipped after the degrees were counted, so a self-loop still shows in out_degree_ and
      // in_degree_.
      if (h == l) continue;
      if (mark[h] == l && cursor[h] != kNone) {
        const std::uint64_t k = cursor[h];
        capacity_[2 * k + 1] = 1;
        // Moves on so that a further parallel arc to h takes the next existing pair; at the end of
        // the list cursor becomes kNone and later arcs create new pairs.
        cursor[h] = same_next[k];
        continue;
      }
      const std::uint64_t k = pair_tail.size();
      pair_tail.push_back(l);
      pair_head.push_back(h);
      next_by_head.push_back(kNone);
      same_next.push_back(kNone);
      // Pair k owns arcs 2k and 2k + 1, so these two pushes must stay together and in this order
      // for e ^ 1 to reach the reverse arc.
      capacity_.push_back(1);
      capacity_.push_back(0);
      if (first_by_head[h] == kNone)
        first_by_head[h] = k;
      else
        next_by_head[last_by_head[h]] = k;
      last_by_head[h] = k;
    }
  }

  const std::uint64_t pairs = pair_tail.size();
  offsets_.assign(n + 1, 0);
  for (std::uint64_t k = 0; k < pairs; ++k) {
    ++offsets_[pair_tail[k] + 1];
    ++offsets_[pair_head[k] + 1];
  }
  for (std::uint64_t i = 0; i < n; ++i) offsets_[i + 1] += offsets_[i];
  partner_.resize(2 * pairs);
  arc_.resize(2 * pairs);
  std::vector<std::uint64_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (std::uint64_t k = 0; k < pairs; ++k) {
    const std::uint64_t a = fill[pair_tail[k]]++;
    partner_[a] = pair_head[k];
    arc_[a] = 2 * k;
    // The head's entry stores the odd arc, so that arc_ names the arc leaving the node whichever
    // end is being read.
    const std::uint64_t b = fill[pair_head[k]]++;
    partner_[b] = pair_tail[k];
    arc_[b] = 2 * k + 1;
  }
  flow_.assign(2 * pairs, 0);
  fwd_mark_.assign(n, 0);
  bwd_mark_.assign(n, 0);
  pred_arc_.assign(n, kNone);
  succ_arc_.assign(n, kNone);
  // Node behind each arc: the arc leaving a node's entry i names partner_[i] as its head.
  arc_head_.resize(2 * pairs);
  for (std::uint64_t i = 0; i < 2 * pairs; ++i) arc_head_[arc_[i]] = partner_[i];
}

// Finds one residual path and pushes one unit along it, or returns false with the flows unchanged.
// Needs s != t, which the callers check before run. The two search trees share no node until the
// meeting one, so the joined path repeats no node.
bool UnitFlowNetwork::augment(std::uint64_t s, std::uint64_t t) {
  // Marks start at 0 and the stamp is raised before use, so marks of earlier searches never match
  // the current one.
  ++stamp_;
  fwd_mark_[s] = stamp_;
  bwd_mark_[t] = stamp_;
  fwd_.assign(1, s);
  bwd_.assign(1, t);
  std::uint64_t meet = kNone;
  while (meet == kNone) {
    next_.clear();
    const bool forward = fwd_.size() <= bwd_.size();
    if (forward) {
      for (std::size_t f = 0; f < fwd_.size() && meet == kNone; ++f) {
        const std::uint64_t u = fwd_[f];
        for (std::uint64_t i = offsets_[u]; i < offsets_[u + 1]; ++i) {
          const std::uint64_t v = partner_[i], e = arc_[i];
          // An arc is usable while its flow is below its capacity. After a unit on an arc of
          // capacities 1 and 0 the flows are 1 and -1: the arc is full, while its reverse has -1 <
          // 0 and can undo the unit.
          if (fwd_mark_[v] == stamp_ || !(flow_[e] < capacity_[e])) continue;
          fwd_mark_[v] = stamp_;
          pred_arc_[v] = e;
          // The meeting node may be t itself, marked before the loop; the walk along succ_arc_ is
          // then empty.
          if (bwd_mark_[v] == stamp_) {
            meet = v;
            break;
          }
          next_.push_back(v);
        }
      }
    } else {
      for (std::size_t f = 0; f < bwd_.size() && meet == kNone; ++f) {
        const std::uint64_t u = bwd_[f];
        for (std::uint64_t i = offsets_[u]; i < offsets_[u + 1]; ++i) {
          const std::uint64_t v = partner_[i], e = arc_[i] ^ 1;  // v -> u
          if (bwd_mark_[v] == stamp_ || !(flow_[e] < capacity_[e])) continue;
          bwd_mark_[v] = stamp_;
          succ_arc_[v] = e;
          if (fwd_mark_[v] == stamp_) {
            meet = v;
            break;
          }
          next_.push_back(v);
        }
      }
    }
    if (meet != kNone) break;
    // The side just grown has reached everything it can without touching the other, so no residual
    // path exists.
    if (next_.empty()) return false;
    (forward ? fwd_ : bwd_).swap(next_);
  }
  // Walks back from the meeting node to s. The tail of e is the head of its reverse, hence the
  // lookup with e ^ 1.
  for (std::uint64_t x = meet; x != s;) {
    const std::uint64_t e = pred_arc_[x];
    ++flow_[e];
    --flow_[e ^ 1];
    x = arc_head_[e ^ 1];
  }
  // The other half runs forward to t along the arcs the backward search stored.
  for (std::uint64_t x = meet; x != t;) {
    const std::uint64_t e = succ_arc_[x];
    ++flow_[e];
    --flow_[e ^ 1];
    x = arc_head_[e];
  }
  return true;
}

std::uint64_t UnitFlowNetwork::run(std::uint64_t s, std::uint64_t t, std::uint64_t bound) {
  // Construction leaves the flows at zero, so the first run skips the fill; later runs must clear
  // what the previous one left, or its full arcs would block the search.
  if (dirty_) std::fill(flow_.begin(), flow_.end(), std::int8_t{0});
  dirty_ = true;
  std::uint64_t value = 0;
  while (value < bound && augment(s, t)) ++value;
  return value;
}

std::uint64_t UnitFlowNetwork::count(std::uint64_t s, std::uint64_t t) {
  const std::uint64_t b = bound(s, t);
  // The s == t test must come before run, because augment would start with both frontiers on the
  // same node.
  if (b == 0 || s == t) return 0;
  return run(s, t, b);
}

IndexPaths UnitFlowNetwork::paths(std::uint64_t s, std::uint64_t t) {
  IndexPaths out;
  const std::uint64_t b = bound(s, t);
  // Tested before s == t, so a node without outgoing or without incoming arcs reports NoPath even
  // against itself.
  if (b == 0) {
    out.failure = DisjointPathsFailure::NoPath;
    return out;
  }
  if (s == t) {
    out.failure = DisjointPathsFailure::SameNode;
    return out;
  }
  if (run(s, t, b) == 0) {
    out.failure = DisjointPathsFailure::NoPath;
    return out;
  }
  // Each walk leaves a node through its last flow successor not yet taken: a cursor per node that
  // only moves down its entries.
  std::vector<std::uint64_t> top(offsets_.begin() + 1, offsets_.end());
  // Returns the next node along an arc that carries flow, or kNone when x has none left. The
  // cursor moves before the test, so an entry is handed out at most once and no two walks share an
  // arc.
  auto take_last = [&](std::uint64_t x) {
    std::uint64_t& c = top[x];
    while (c > offsets_[x]) {
      const std::uint64_t i = --c;
      if (flow_[arc_[i]] > 0 && flow_[arc_[i]] == capacity_[arc_[i]]) return partner_[i];
    }
    return kNone;
  };
  // Paths start in the order of the entries of s, while take_last reads inner nodes from the back;
  // changing either direction changes which paths come out.
  for (std::uint64_t i = offsets_[s]; i < offsets_[s + 1]; ++i) {
    const std::uint64_t e = arc_[i];
    if (!(flow_[e] > 0 && flow_[e] == capacity_[e])) continue;
    std::uint64_t v = partner_[i];
    IndexPath path{s};
    while (v != t && v != kNone) {
      path.push_back(v);
      v = take_last(v);
    }
    // A walk that runs out of flow before t yields no path, and the arcs it took stay taken.
    if (v == kNone) continue;
    path.push_back(t);
    out.paths.push_back(std::move(path));
  }
  return out;
}

std::vector<IndexArc> edge_arcs(const qvx_classes::Graph& g) {
  std::vector<IndexArc> arcs;
  for (const auto& p : g.dense_edge_pairs()) {
    arcs.emplace_back(p.u, p.v);
    // The two directions meet in one pair with capacity 1 each way; a self-loop is added once.
    if (p.u != p.v) arcs.emplace_back(p.v, p.u);
  }
  return arcs;
}

std::vector<IndexArc> edge_arcs(const qvx_classes::DiGraph& g) {
  std::vector<IndexArc> arcs;
  for (const auto& p : g.edge_slot_pairs()) arcs.emplace_back(p.u, p.v);
  return arcs;
}

namespace {

// Multigraph edges carry node keys, so both ends are looked up in the node table; parallel edges
// stay separate arcs and can each carry a path.
template <class Table, class Edges>
std::vector<IndexArc> keyed_arcs(const Table& nodes, const Edges& edges, bool undirected) {
  std::vector<IndexArc> arcs;
  arcs.reserve(edges.size() * (undirected ? 2 : 1));
  for (const auto& e : edges) {
    const auto u = nodes.index_of(e.u);
    const auto v = nodes.index_of(e.v);
    if (!u || !v) qvx::internal_failure("edges join live nodes");
    arcs.emplace_back(*u, *v);
    if (undirected && *u != *v) arcs.emplace_back(*v, *u);
  }
  return arcs;
}

}  // namespace

std::vector<IndexArc> edge_arcs(const qvx_classes::MultiGraph& g) {
  return keyed_arcs(g.node_table(), g.edges_ordered(), true);
}

std::vector<IndexArc> edge_arcs(const qvx_classes::MultiDiGraph& g) {
  return keyed_arcs(g.node_table(), g.edges_ordered(), false);
}

// The single arc from in-copy to out-copy lets at most one path pass through a node. With n = 2
// and the edge 0 -> 1 the result is 0 -> 1, 2 -> 3, then 1 -> 2.
std::vector<IndexArc> split_arcs(std::uint64_t n, std::span<const IndexArc> pairs, bool undirected) {
  std::vector<IndexArc> arcs;
  arcs.reserve(n + pairs.size() * (undirected ? 2 : 1));
  for (std::uint64_t x = 0; x < n; ++x) arcs.emplace_back(2 * x, 2 * x + 1);
  for (const auto& [u, v] : pairs) {
    arcs.emplace_back(2 * u + 1, 2 * v);
    if (undirected && u != v) arcs.emplace_back(2 * v + 1, 2 * u);
  }
  return arcs;
}

namespace {

// Writes si and ti only when both keys are found.
template <class Table>
bool terminals(const Table& nodes, std::string_view s, std::string_view t, std::uint64_t& si, std::uint64_t& ti) {
  const auto a = nodes.index_of(s);
  const auto b = nodes.index_of(t);
  if (!a || !b) return false;
  si = *a;
  ti = *b;
  return true;
}

// Names are indexed by dense node index. In split form the path 1, 2, 3, 4 maps to nodes 0, 1, 1,
// 2 and comes out as three keys, which is also the 4 / 2 + 1 reserved.
KeyPaths to_keys(IndexPaths&& found, const std::vector<std::string_view>& names, bool split) {
  KeyPaths out;
  out.failure = found.failure;
  out.paths.reserve(found.paths.size());
  for (const IndexPath& p : found.paths) {
    KeyPath keys;
    keys.reserve(split ? p.size() / 2 + 1 : p.size());
    std::uint64_t last = kNone;
    for (const std::uint64_t i : p) {
      const std::uint64_t node = split ? i / 2 : i;
      // A split path names each node by its two copies, one after the other.
      if (split && node == last) continue;
      last = node;
      keys.emplace_back(names[node]);
    }
    out.paths.push_back(std::move(keys));
  }
  return out;
}

template <class Store>
KeyPaths edge_paths(const Store& g, std::string_view s, std::string_view t) {
  std::uint64_t si = 0, ti = 0;
  if (!terminals(g.node_table(), s, t, si, ti)) return KeyPaths{DisjointPathsFailure::NodeMissing, {}};
  const std::vector<IndexArc> arcs = edge_arcs(g);
  UnitFlowNetwork net(g.node_table().live_count(), arcs);
  return to_keys(net.paths(si, ti), g.node_table().live_names(), false);
}

template <class Store>
KeyPaths node_paths(const Store& g, std::string_view s, std::string_view t, bool undirected) {
  std::uint64_t si = 0, ti = 0;
  if (!terminals(g.node_table(), s, t, si, ti)) return KeyPaths{DisjointPathsFailure::NodeMissing, {}};
  const std::vector<IndexArc> edges = edge_arcs(g);
  const std::uint64_t n = g.node_table().live_count();
  // Has to be settled here: in the split network the two copies of one node are different indices,
  // so paths would not notice that s equals t. The outcomes match those of the edge-disjoint case.
  if (si == ti) {
    bool leaves = false, enters = false;
    for (const auto& [u, v] : edges) {
      leaves = leaves || u == si;
      enters = enters || v == si;
    }
    return KeyPaths{leaves && enters ? DisjointPathsFailure::SameNode : DisjointPathsFailure::NoPath, {}};
  }
  std::vector<IndexArc> once;
  // edge_arcs already lists a Graph edge both ways and split_arcs adds the reverse itself, so the
  // edges are taken once here to avoid doubled arcs.
  if constexpr (std::is_same_v<Store, qvx_classes::Graph>) {
    for (const auto& p : g.dense_edge_pairs()) once.emplace_back(p.u, p.v);
  } else {
    once = edges;
  }
  const std::vector<IndexArc> arcs = split_arcs(n, once, undirected);
  UnitFlowNetwork net(2 * n, arcs);
  // Starting at the out-copy of s and ending at the in-copy of t keeps the terminals' own unit
  // arcs from limiting the number of paths.
  return to_keys(net.paths(2 * si + 1, 2 * ti), g.node_table().live_names(), true);
}

}  // namespace

KeyPaths edge_disjoint_paths_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t) {
  return edge_paths(g, s, t);
}
KeyPaths edge_disjoint_paths_directed(const qvx_classes::DiGraph& g, std::string_view s, std::string_view t) {
  return edge_paths(g, s, t);
}
KeyPaths edge_disjoint_paths_kernel(const qvx_classes::MultiGraph& g, std::string_view s, std::string_view t) {
  return edge_paths(g, s, t);
}
KeyPaths edge_disjoint_paths_directed(const qvx_classes::MultiDiGraph& g, std::string_view s, std::string_view t) {
  return edge_paths(g, s, t);
}
KeyPaths node_disjoint_paths_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t) {
  return node_paths(g, s, t, true);
}
KeyPaths node_disjoint_paths_directed(const qvx_classes::DiGraph& g, std::string_view s, std::string_view t) {
  return node_paths(g, s, t, false);
}

}  // namespace qvx::algo
