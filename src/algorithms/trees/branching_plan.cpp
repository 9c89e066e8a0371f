// The branching plan: Edmonds' maximum branching over integer node ids, returned as the last
// level's branching plus one unwind step per contraction, for the package's Python layer to apply.
// Every order that decides a result is an insertion order (nodes, adjacency entries, key lists),
// kept by stamps and tombstones so that removals never reorder what stays.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Node = std::uint64_t;
using Key = std::uint64_t;

// Neighbour -> keys, in the order the neighbours were first entered; a removed neighbour leaves a
// tombstone, and entering it again appends a new entry at the end.
class OrderedAdjacency {
 public:
  // try_emplace offers the slot a new entry would take. A known neighbour keeps its old slot, and
  // the key joins the end of its list.
  void add(Node y, Key k) {
    auto [it, inserted] = where_.try_emplace(y, entries_.size());
    if (inserted) entries_.push_back({y, {}, true});
    entries_[it->second].keys.push_back(k);
  }
  const std::vector<Key>* keys(Node y) const {
    auto it = where_.find(y);
    return it == where_.end() ? nullptr : &entries_[it->second].keys;
  }
  // Only the index entry goes and the slot stays, because closing the gap would shift the slots
  // that where_ holds for later neighbours.
  void erase(Node y) {
    auto it = where_.find(y);
    if (it == where_.end()) return;
    entries_[it->second].live = false;
    entries_[it->second].keys.clear();
    where_.erase(it);
  }
  // The callback must not add to this same adjacency: growing entries_ would invalidate the loop
  // and the key list it was given.
  template <class F>
  void each(F&& f) const {
    for (const Entry& e : entries_)
      if (e.live) f(e.node, e.keys);
  }

 private:
  struct Entry {
    Node node;
    std::vector<Key> keys;
    bool live;
  };
  std::vector<Entry> entries_;
  std::unordered_map<Node, std::size_t> where_;
};

struct PlanNode {
  std::uint64_t stamp;  // insertion order, which removals keep
  OrderedAdjacency succ;
  OrderedAdjacency pred;
};

// Keyed multigraph in which each edge sits both in its source's succ and in its target's pred.
// nodes_ holds the live nodes, while order_ also keeps removed ones. A removed id must not be
// added again, or order_ would list it twice; merged nodes therefore take fresh ids.
class PlanGraph {
 public:
  void add_node(Node v) {
    auto [it, inserted] = nodes_.try_emplace(v);
    if (!inserted) return;
    it->second.stamp = order_.size();
    order_.push_back(v);
  }
  void add_edge(Node u, Node v, Key k) {
    add_node(u);
    add_node(v);
    nodes_.at(u).succ.add(v, k);
    nodes_.at(v).pred.add(u, k);
  }
  bool has(Node v) const { return nodes_.count(v) != 0; }
  PlanNode& at(Node v) { return nodes_.at(v); }
  const PlanNode& at(Node v) const { return nodes_.at(v); }
  std::vector<Node> snapshot() const {
    std::vector<Node> out;
    out.reserve(nodes_.size());
    for (Node v : order_)
      if (nodes_.count(v) != 0) out.push_back(v);
    return out;
  }
  // Keys of the edges x -> target, x in node order, each x's keys in insertion order. The keys of
  // a pair are the same list on both sides, so the predecessors ordered by stamp give them.
  std::vector<Key> in_edge_keys(Node target) const {
    std::vector<Key> out;
    auto it = nodes_.find(target);
    if (it == nodes_.end()) return out;
    std::vector<std::pair<std::uint64_t, const std::vector<Key>*>> preds;
    it->second.pred.each([&](Node x, const std::vector<Key>& keys) { preds.emplace_back(nodes_.at(x).stamp, &keys); });
    std::sort(preds.begin(), preds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [stamp, keys] : preds) out.insert(out.end(), keys->begin(), keys->end());
    return out;
  }
  // Removes x and every edge at it; returns their keys.
  std::vector<Key> remove_node(Node x) {
    std::vector<Key> gone;
    auto it = nodes_.find(x);
    if (it == nodes_.end()) return gone;
    // Moved out so that its lists can still be walked after x leaves the map. From here
    // nodes_.at(x) would throw, which is why both walks treat a self-loop apart.
    PlanNode node = std::move(it->second);
    nodes_.erase(it);
    node.succ.each([&](Node y, const std::vector<Key>& keys) {
      gone.insert(gone.end(), keys.begin(), keys.end());
      if (y != x) nodes_.at(y).pred.erase(x);
    });
    node.pred.each([&](Node y, const std::vector<Key>& keys) {
      if (y == x) return;  // the self-loop keys are in already
      gone.insert(gone.end(), keys.begin(), keys.end());
      nodes_.at(y).succ.erase(x);
    });
    return gone;
  }

 private:
  std::unordered_map<Node, PlanNode> nodes_;
  std::vector<Node> order_;
};

// Union-find over sparse ids: an id without a parent entry is its own root, so nodes need no
// registration.
class DisjointSets {
 public:
  Node find(Node x) {
    Node root = x;
    for (auto it = parent_.find(root); it != parent_.end() && it->second != root; it = parent_.find(root))
      root = it->second;
    // Path compression: with 5 -> 3 -> 1, find(5) leaves both 5 and 3 pointing straight at 1.
    while (x != root) {
      auto it = parent_.find(x);
      const Node next = it->second;
      it->second = root;
      x = next;
    }
    return root;
  }
  // Both arguments must already be roots; linking an inner node would cut it off from its own set.
  void unite_roots(Node ru, Node rv) {
    if (ru != rv) parent_[rv] = ru;
  }

 private:
  std::unordered_map<Node, Node> parent_;
};

// What the unwinding needs to reopen one contracted circuit after the graph itself has moved on.
struct ContractionLevel {
  std::vector<Key> circuit_keys;
  // Lightest circuit edge that is not Included; empty when every circuit edge is Included.
  std::optional<Key> min_edge;
  // For circuit edges and edges entering the circuit, the target each had just before this
  // contraction.
  std::unordered_map<Key, Node> entry_targets;
  Node merged_node = 0;
  // Filled late, just before the next contraction or after the main loop, while the merged node is
  // still in the graph.
  std::vector<Key> merged_in_keys;
};

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Gives each node its best incoming edge in turn. When a choice closes a circuit, the circuit is
// replaced by a merged node, the edges crossing its border are rewired and the scan restarts. Once
// no node is left to handle, the edges still entered form the last level's branching, and the
// levels are unwound from last to first to find the one edge each circuit gives up.
BranchingPlanResult rodozezu_maximum_branching_plan_kernel(const std::vector<PlanEdge>& edges) {
  const std::size_t m = edges.size();
  PlanGraph g;
  std::vector<std::pair<Node, Node>> endpoints(m);
  std::vector<double> weight(m);
  Node largest = 0;
  for (std::size_t k = 0; k < m; ++k) {
    g.add_edge(edges[k].source, edges[k].target, k);
    endpoints[k] = {edges[k].source, edges[k].target};
    weight[k] = edges[k].weight;
    largest = std::max({largest, edges[k].source, edges[k].target});
  }
  // Merged ids run on from one above the largest endpoint; `room` is false once they would wrap.
  bool room = m == 0 || largest != std::numeric_limits<Node>::max();
  Node next_merged = m == 0 ? 0 : largest + 1;

  // The branching of the current level.
  std::unordered_map<Node, std::pair<Node, Key>> in_edge;
  // May hold stale children, so a reader must check in_edge before trusting an entry.
  std::unordered_map<Node, std::vector<Node>> children;
  std::vector<double> branch_weight(m, 0.0);
  // kNone means the edge is not in the current branching; otherwise the stamp gives its place in
  // the output.
  std::vector<std::uint64_t> entry_seq(m, kNone);
  // Set when an edge is chosen and not cleared, so that a rewired edge can be recognised and
  // entered again.
  std::vector<std::uint8_t> candidate(m, 0);
  std::uint64_t counter = 0;
  std::unordered_set<Node> selected;
  DisjointSets sets;
  std::vector<ContractionLevel> levels;

  auto enter = [&](Node u, Node v, Key k, double w) {
    in_edge[v] = {u, k};
    children[u].push_back(v);
    branch_weight[k] = w;
    entry_seq[k] = counter++;
  };
  auto leave = [&](Key k) { entry_seq[k] = kNone; };

  std::vector<Node> snapshot = g.snapshot();
  std::size_t at = 0;
  while (at < snapshot.size()) {
    const Node v = snapshot[at++];
    // After a restart this skips the nodes settled earlier, leaving the merged node and those not
    // yet visited.
    if (!selected.insert(v).second) continue;
    std::optional<Key> desired;
    double best = -std::numeric_limits<double>::infinity();
    bool forced = false;
    g.at(v).pred.each([&](Node, const std::vector<Key>& keys) {
      // each() cannot be stopped early, so once an Included edge is found the remaining calls do
      // nothing.
      if (forced) return;
      for (Key k : keys) {
        const PartitionStatus s = edges[k].partition;
        if (s == PartitionStatus::Excluded) continue;
        if (s == PartitionStatus::Included) {
          desired = k;
          forced = true;
          return;
        }
        // The strict comparison keeps the first of equally heavy edges, in predecessor insertion
        // order.
        if (weight[k] > best) {
          best = weight[k];
          desired = k;
        }
      }
    });
    // A node whose best edge weighs zero or less takes none and stays a root, though it remains
    // marked as handled.
    if (!desired || !(weight[*desired] > 0)) continue;
    const Key kd = *desired;
    const double w = weight[kd];
    const Node u = endpoints[kd].first;
    // The roots must be read before uniting. If they are equal, u and v were already connected,
    // and the new edge closes a circuit.
    const Node ru = sets.find(u), rv = sets.find(v);
    enter(u, v, kd, w);
    candidate[kd] = 1;
    sets.unite_roots(ru, rv);
    if (ru != rv) continue;

    // Contraction of the circuit the edge u -> v just closed.
    if (!levels.empty()) levels.back().merged_in_keys = g.in_edge_keys(levels.back().merged_node);
    // Refused only when a merged id is really needed; an input without circuits passes whatever
    // its ids.
    if (!room) return {std::nullopt, BranchingPlanError::MergedIdOverflow};
    // Walks parents from u back to v. With 1->2 and 2->3 entered and 3->1 just chosen, the path 3,
    // 2, 1 is reversed to 1, 2, 3; the circuit keys are the edges into 2 and 3, then the closing
    // one.
    std::vector<Node> path{u};
    while (path.back() != v) path.push_back(in_edge.at(path.back()).first);
    std::reverse(path.begin(), path.end());
    ContractionLevel level;
    for (std::size_t i = 1; i < path.size(); ++i) level.circuit_keys.push_back(in_edge.at(path[i]).second);
    level.circuit_keys.push_back(kd);
    // Weight of the circuit edge into each circuit node; its key set also serves as the membership
    // test below.
    std::unordered_map<Node, double> incoming;
    double min_weight = std::numeric_limits<double>::infinity();
    for (Key k : level.circuit_keys) {
      const Node t = endpoints[k].second;
      incoming[t] = branch_weight[k];
      level.entry_targets[k] = t;
      if (edges[k].partition != PartitionStatus::Included && branch_weight[k] < min_weight) {
        min_weight = branch_weight[k];
        level.min_edge = k;
      }
    }
    const Node merged = next_merged;
    g.add_node(merged);
    struct NewEdge {
      Node u;
      Node v;
      Key k;
      double w;
    };
    // Collected first and added later, because adding edges now would change adjacency lists that
    // are being walked.
    std::vector<NewEdge> added;
    for (Node x : g.snapshot()) {
      const bool x_in = incoming.count(x) != 0;
      g.at(x).succ.each([&](Node y, const std::vector<Key>& keys) {
        const bool y_in = incoming.count(y) != 0;
        // Edges wholly outside stay as they are, and those wholly inside vanish with the circuit
        // nodes.
        if (x_in == y_in) return;
        for (Key k : keys) {
          if (x_in) {
            added.push_back({merged, y, k, weight[k]});
          } else {
            level.entry_targets[k] = y;
            // Entering at y displaces the circuit edge into y, so the weight is adjusted by that
            // loss. With an entering weight of 4, a lightest circuit edge of 3 and a displaced
            // edge of 5, the result is 4 + (3 - 5) = 2.
            added.push_back({x, merged, k, weight[k] + (min_weight - incoming.at(y))});
          }
        }
      });
    }
    for (Node x : path) {
      g.remove_node(x);
      if (auto it = in_edge.find(x); it != in_edge.end()) {
        leave(it->second.second);
        in_edge.erase(it);
      }
      if (auto it = children.find(x); it != children.end()) {
        for (Node c : it->second) {
          auto ie = in_edge.find(c);
          if (ie != in_edge.end() && ie->second.first == x) {
            leave(ie->second.second);
            in_edge.erase(ie);
          }
        }
        children.erase(it);
      }
      selected.erase(x);
    }
    for (const NewEdge& e : added) {
      g.add_edge(e.u, e.v, e.k);
      endpoints[e.k] = {e.u, e.v};
      weight[e.k] = e.w;
      // An edge chosen earlier re-enters the branching with its new endpoints. Otherwise a child
      // hanging below a circuit node would lose its parent while still counting as handled.
      if (candidate[e.k] != 0) {
        const Node a = sets.find(e.u), b = sets.find(e.v);
        enter(e.u, e.v, e.k, e.w);
        sets.unite_roots(a, b);
      }
    }
    level.merged_node = merged;
    levels.push_back(std::move(level));
    if (next_merged == std::numeric_limits<Node>::max()) room = false;
    else ++next_merged;
    snapshot = g.snapshot();
    at = 0;
  }
  if (!levels.empty()) levels.back().merged_in_keys = g.in_edge_keys(levels.back().merged_node);

  BranchingPlan plan;
  std::vector<std::pair<std::uint64_t, Key>> stamped;
  for (Key k = 0; k < m; ++k)
    if (entry_seq[k] != kNone) stamped.emplace_back(entry_seq[k], k);
  // Stamps are distinct, so this yields entry order, with re-entered edges at their latest entry.
  std::sort(stamped.begin(), stamped.end());
  for (const auto& [stamp, k] : stamped) plan.branching_keys.push_back(k);
  if (levels.empty()) return {std::move(plan), BranchingPlanError::NoIncomingCircuitEdge};

  std::unordered_set<Key> chosen(plan.branching_keys.begin(), plan.branching_keys.end());
  // Counts down on an unsigned index: three levels are visited as 2, 1, 0. Later circuits may
  // contain earlier merged nodes, so they must be opened first.
  for (std::size_t i = levels.size(); i-- > 0;) {
    const ContractionLevel& level = levels[i];
    std::optional<Key> entry;
    for (Key k : level.merged_in_keys)
      if (chosen.count(k) != 0) {
        entry = k;
        break;
      }
    // The whole circuit goes in, then exactly one of its edges is taken out to open it.
    chosen.insert(level.circuit_keys.begin(), level.circuit_keys.end());
    Key removed = 0;
    if (entry) {
      // The chosen outside edge already feeds t, so the circuit edge into t must go: for
      // 1->2->3->1 entered at 2, 1->2 is removed and 2->3->1 stays.
      const Node t = level.entry_targets.at(*entry);
      std::optional<Key> hit;
      for (Key k : level.circuit_keys)
        if (level.entry_targets.at(k) == t) {
          hit = k;
          break;
        }
      if (!hit) return {std::nullopt, BranchingPlanError::NoIncomingCircuitEdge};
      removed = *hit;
    } else {
      // Nothing enters the merged node, so the circuit loses its lightest edge that is not
      // Included.
      if (!level.min_edge) return {std::nullopt, BranchingPlanError::MissingMinimumEdge};
      removed = *level.min_edge;
    }
    chosen.erase(removed);
    plan.steps.push_back({level.circuit_keys, removed});
  }
  return {std::move(plan), BranchingPlanError::NoIncomingCircuitEdge};
}

}  // namespace qvx::algo
