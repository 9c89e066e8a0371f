// Edmonds' maximum branching over keyed edges: each node takes its best incoming edge, a circuit
// this closes is contracted into a merged node with adjusted incoming weights, and the contractions
// are unwound from the last level down. Names are interned to ids (input nodes first, merged nodes
// after them, never a text an input could bear); every order that decides a tie is an
// insertion-ordered list, and removals shift (never swap) so those orders survive. Of each level
// the unwinding needs only the circuit, the targets its keys and the entering edges had, and the
// keys entering the merged node one level up: those are kept, not whole copies of the graphs.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/trees/branching_dense.hpp"
#include "algorithms/trees/branchings.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Id = std::uint32_t;
using Key = std::uint32_t;  // an edge's position in the input

struct KeyedEdgeData {
  Id source = 0;
  Id target = 0;
  double weight = 0.0;
  bool candidate = false;  // in the working graph only: the edge has entered the branching
  PartitionStatus partition = PartitionStatus::Open;
};

template <class T>
void erase_shifting(std::vector<T>& v, const T& x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}

constexpr Key kNoKey = std::numeric_limits<Key>::max();

// Each node's distinct successors in the order their pairs got a first edge, beside the pair's
// keys as a list threaded through the keys (insertion order); each node's distinct predecessors by
// the same rule. A pair is found by a search of its source's successors, newest first, which is
// where the contractions add theirs.
class KeyedMultiDigraph {
 public:
  explicit KeyedMultiDigraph(std::size_t keys) : edges_(keys), live_(keys, 0), next_(keys, kNoKey) {}

  const std::vector<Id>& nodes() const noexcept { return nodes_; }
  const std::vector<Id>& successors(Id x) const { return succ_[x]; }
  const std::vector<Id>& predecessors(Id v) const { return pred_[v]; }
  // The node's place in node order: removals keep the order of the rest and new nodes come last.
  std::uint64_t stamp(Id v) const { return stamp_[v]; }

  void add_node(Id v) {
    if (v >= present_.size()) {
      present_.resize(v + 1, 0);
      stamp_.resize(v + 1, 0);
      succ_.resize(v + 1);
      ends_.resize(v + 1);
      pred_.resize(v + 1);
    }
    if (present_[v] != 0) return;
    present_[v] = 1;
    stamp_[v] = next_stamp_++;
    nodes_.push_back(v);
  }

  // `new_pair`: the caller knows the pair has no edge yet.
  void add_edge(Key key, const KeyedEdgeData& d, bool new_pair = false) {
    add_node(d.source);
    add_node(d.target);
    const std::size_t i = new_pair ? kAbsent : find(d.source, d.target);
    next_[key] = kNoKey;
    if (i == kAbsent) {
      succ_[d.source].push_back(d.target);
      ends_[d.source].push_back({key, key});
      pred_[d.target].push_back(d.source);
    } else {
      Ends& e = ends_[d.source][i];
      next_[e.tail] = key;
      e.tail = key;
    }
    edges_[key] = d;
    live_[key] = 1;
  }

  // Every edge at v goes with it; the other nodes and lists keep their order.
  void remove_node(Id v) {
    if (v >= present_.size() || present_[v] == 0) return;
    present_[v] = 0;
    erase_shifting(nodes_, v);
    for (std::size_t i = 0; i < succ_[v].size(); ++i) {
      kill(ends_[v][i].head);
      if (succ_[v][i] != v) erase_shifting(pred_[succ_[v][i]], v);
    }
    for (Id x : pred_[v]) {
      if (x == v) continue;
      const std::size_t i = find(x, v);
      if (i == kAbsent) continue;
      kill(ends_[x][i].head);
      succ_[x].erase(succ_[x].begin() + static_cast<std::ptrdiff_t>(i));
      ends_[x].erase(ends_[x].begin() + static_cast<std::ptrdiff_t>(i));
    }
    succ_[v].clear();
    ends_[v].clear();
    pred_[v].clear();
  }

  // The first key of the pair, or kNoKey.
  Key first_key(Id s, Id t) const {
    const std::size_t i = find(s, t);
    return i == kAbsent ? kNoKey : ends_[s][i].head;
  }
  // f(target, key) for every edge out of x: successors in order, each pair's keys in order.
  template <class F>
  void each_out_edge(Id x, F&& f) const {
    for (std::size_t i = 0; i < succ_[x].size(); ++i)
      for (Key k = ends_[x][i].head; k != kNoKey; k = next_[k]) f(succ_[x][i], k);
  }

  // For each predecessor in list order, the keys of its pair in insertion order.
  std::vector<Key> in_edge_keys(Id v) const {
    std::vector<Key> out;
    if (v >= present_.size() || present_[v] == 0) return out;
    for (Id x : pred_[v])
      for (Key k = first_key(x, v); k != kNoKey; k = next_[k]) out.push_back(k);
    return out;
  }

  bool has_edge(Key k) const { return k < live_.size() && live_[k] != 0; }
  KeyedEdgeData& edge(Key k, const char* missing) {
    if (!has_edge(k)) qvx::internal_failure(missing);
    return edges_[k];
  }
  const KeyedEdgeData& edge(Key k, const char* missing) const {
    if (!has_edge(k)) qvx::internal_failure(missing);
    return edges_[k];
  }
  const std::vector<std::uint8_t>& live_keys() const noexcept { return live_; }

 private:
  struct Ends {
    Key head;
    Key tail;
  };
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  std::size_t find(Id s, Id t) const {
    if (s >= succ_.size()) return kAbsent;
    const std::vector<Id>& row = succ_[s];
    for (std::size_t i = row.size(); i-- > 0;)
      if (row[i] == t) return i;
    return kAbsent;
  }
  void kill(Key k) {
    for (; k != kNoKey; k = next_[k]) live_[k] = 0;
  }

  std::vector<Id> nodes_;
  std::vector<std::uint8_t> present_;
  std::vector<std::uint64_t> stamp_;
  std::uint64_t next_stamp_ = 0;
  std::vector<std::vector<Id>> succ_;
  std::vector<std::vector<Ends>> ends_;  // beside succ_
  std::vector<std::vector<Id>> pred_;
  std::vector<KeyedEdgeData> edges_;
  std::vector<std::uint8_t> live_;
  std::vector<Key> next_;
};

// Union by rank with path compression; which node ends as a root never changes a result.
class IdUnionFind {
 public:
  Id find(Id x) {
    make_set(x);
    Id root = x;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[x] != root) {
      const Id next = parent_[x];
      parent_[x] = root;
      x = next;
    }
    return root;
  }
  void unite(Id a, Id b) {
    const Id ra = find(a), rb = find(b);
    if (ra == rb) return;
    if (rank_[ra] < rank_[rb]) {
      parent_[ra] = rb;
    } else if (rank_[rb] < rank_[ra]) {
      parent_[rb] = ra;
    } else {
      parent_[rb] = ra;
      ++rank_[ra];
    }
  }
  void make_set(Id x) {
    while (parent_.size() <= x) {
      parent_.push_back(static_cast<Id>(parent_.size()));
      rank_.push_back(0);
    }
  }

 private:
  std::vector<Id> parent_;
  std::vector<std::uint64_t> rank_;
};

}  // namespace

namespace detail {

std::vector<std::uint32_t> edmonds_branching_dense(std::uint32_t n, const std::vector<DenseBranchingEdge>& edges,
                                                   bool distinct_pairs) {
  if (n == 0) return {};
  if (edges.size() >= std::numeric_limits<Key>::max() || n >= std::numeric_limits<Id>::max() / 2)
    qvx::internal_failure("branching: ids exceed 32 bits");
  KeyedMultiDigraph g(edges.size());
  for (Id v = 0; v < n; ++v) g.add_node(v);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const DenseBranchingEdge& e = edges[k];
    if (e.source >= n || e.target >= n) qvx::internal_failure("branching: an endpoint is a node");
    g.add_edge(static_cast<Key>(k), {e.source, e.target, e.weight, false, e.partition}, distinct_pairs);
  }
  const Id first_merged = n;

  KeyedMultiDigraph b(edges.size());
  std::vector<std::uint8_t> selected;
  auto set_selected = [&](Id v, bool on) {
    if (v >= selected.size()) selected.resize(v + 1, 0);
    selected[v] = on ? 1 : 0;
  };
  IdUnionFind uf;
  // What the unwinding reads of each level, kept as the level ends: the circuit, its minimum
  // edge, the circuit node each circuit key and each edge entering the circuit pointed to at that
  // level, and the keys entering the merged node on the next level, in in-edge order.
  struct Level {
    std::vector<Key> circuit;
    std::optional<Key> min_edge;
    std::vector<Id> circuit_targets;                  // beside circuit
    std::vector<std::pair<Key, Id>> entering;          // edges into the circuit from outside
    std::vector<Key> merged_in_keys;
  };
  std::vector<Level> levels;
  std::vector<Id> node_list = g.nodes();
  // Scratch by id for the circuit being contracted: its nodes and the weight of the circuit edge
  // into each.
  std::vector<std::uint8_t> in_circuit;
  std::vector<double> incoming;

  std::size_t at = 0;
  while (at < node_list.size()) {
    const Id v = node_list[at];
    if (v < selected.size() && selected[v] != 0) {
      ++at;
      continue;
    }
    set_selected(v, true);
    b.add_node(v);
    uf.make_set(v);
    std::optional<Key> desired;
    double best = -std::numeric_limits<double>::infinity();
    for (Key k : g.in_edge_keys(v)) {
      const KeyedEdgeData& d = g.edge(k, "desired edge key should exist");
      if (d.partition == PartitionStatus::Excluded) continue;
      if (d.partition == PartitionStatus::Included) {
        desired = k;
        best = d.weight;
        break;
      }
      if (d.weight > best) {
        best = d.weight;
        desired = k;
      }
    }
    if (!desired || best <= 0) {
      ++at;
      continue;
    }
    KeyedEdgeData& chosen = g.edge(*desired, "desired edge key should exist");
    const Id u = chosen.source;
    const bool closes = uf.find(u) == uf.find(v);
    b.add_edge(*desired, {u, v, best, false, chosen.partition});
    chosen.candidate = true;
    uf.unite(u, v);
    if (!closes) {
      ++at;
      continue;
    }

    // The circuit: the path v ... u in the branching (breadth first, each pair's first key), then
    // the edge just taken.
    std::vector<Id> path;
    std::vector<Key> keys;
    if (u == v) {
      path.push_back(v);
    } else {
      std::unordered_map<Id, std::pair<Id, Key>> via;
      std::vector<Id> queue{v};
      via.emplace(v, std::pair<Id, Key>{v, 0});
      bool reached = false;
      for (std::size_t head = 0; head < queue.size() && !reached; ++head) {
        const Id x = queue[head];
        for (Id y : b.successors(x)) {
          if (via.count(y) != 0) continue;
          const Key first = b.first_key(x, y);
          if (first == kNoKey) qvx::internal_failure("branching path should exist when a circuit is detected");
          via.emplace(y, std::pair<Id, Key>{x, first});
          if (y == u) {
            reached = true;
            break;
          }
          queue.push_back(y);
        }
      }
      if (!reached) qvx::internal_failure("branching path should exist when a circuit is detected");
      for (Id x = u; x != v; x = via.at(x).first) {
        path.push_back(x);
        keys.push_back(via.at(x).second);
      }
      path.push_back(v);
      std::reverse(path.begin(), path.end());
      std::reverse(keys.begin(), keys.end());
    }
    keys.push_back(*desired);
    if (!levels.empty()) levels.back().merged_in_keys = g.in_edge_keys(first_merged + Id(levels.size() - 1));
    Level level;
    for (Key k : keys) {
      const KeyedEdgeData& d = b.edge(k, "cycle edge should exist in branching");
      if (d.target >= incoming.size()) {
        incoming.resize(d.target + 1, 0.0);
        in_circuit.resize(d.target + 1, 0);
      }
      incoming[d.target] = d.weight;
      in_circuit[d.target] = 1;
      level.circuit_targets.push_back(d.target);
    }
    double min_weight = std::numeric_limits<double>::infinity();
    for (Key k : keys) {
      const KeyedEdgeData& d = b.edge(k, "cycle edge should exist in branching");
      if (d.partition != PartitionStatus::Included && d.weight < min_weight) {
        min_weight = d.weight;
        level.min_edge = k;
      }
    }
    level.circuit = keys;
    auto inside = [&](Id x) { return x < in_circuit.size() && in_circuit[x] != 0; };

    // Contraction: edges leaving the circuit leave from the merged node, edges entering it enter
    // the merged node with the weight adjusted for the circuit edge they would replace. Each kind
    // is taken in the order of a walk over all edges (sources in node order, successor lists,
    // pair keys); the two kinds touch different lists, so their interleaving does not matter.
    const Id merged = first_merged + Id(levels.size());
    g.add_node(merged);
    struct NewEdge {
      Key key;
      KeyedEdgeData data;
    };
    std::vector<NewEdge> added;
    auto by_stamp = [&](Id a, Id c) { return g.stamp(a) < g.stamp(c); };
    std::vector<Id> sources = path;
    std::sort(sources.begin(), sources.end(), by_stamp);
    for (Id x : sources)
      g.each_out_edge(x, [&](Id y, Key k) {
        if (inside(y)) return;
        const KeyedEdgeData& d = g.edge(k, "ordered edge key should exist");
        added.push_back({k, {merged, d.target, d.weight, d.candidate, d.partition}});
      });
    std::vector<Id> outside;
    for (Id y : path)
      for (Id x : g.predecessors(y))
        if (!inside(x)) outside.push_back(x);
    std::sort(outside.begin(), outside.end(), by_stamp);
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    for (Id x : outside)
      g.each_out_edge(x, [&](Id y, Key k) {
        if (!inside(y)) return;
        const KeyedEdgeData& d = g.edge(k, "ordered edge key should exist");
        level.entering.emplace_back(k, d.target);
        const double w = (d.weight + min_weight) - incoming[d.target];
        added.push_back({k, {d.source, merged, w, d.candidate, d.partition}});
      });
    for (Id x : path) in_circuit[x] = 0;
    for (Id x : path) {
      g.remove_node(x);
      b.remove_node(x);
      set_selected(x, false);
    }
    for (const NewEdge& e : added) {
      g.add_edge(e.key, e.data);
      if (e.data.candidate) {
        KeyedEdgeData copy = e.data;
        copy.candidate = false;
        b.add_edge(e.key, copy);
        uf.unite(e.data.source, e.data.target);
      }
    }
    levels.push_back(std::move(level));
    node_list = g.nodes();
    at = 0;
  }
  if (!levels.empty()) levels.back().merged_in_keys = g.in_edge_keys(first_merged + Id(levels.size() - 1));

  std::vector<std::uint8_t> chosen = b.live_keys();
  for (std::size_t i = levels.size(); i-- > 0;) {
    const Level& level = levels[i];
    std::optional<Key> entry;
    for (Key k : level.merged_in_keys)
      if (chosen[k] != 0) {
        entry = k;
        break;
      }
    for (Key k : level.circuit) chosen[k] = 1;
    if (!entry) {
      if (!level.min_edge) qvx::internal_failure("cycle should have a minimum edge");
      chosen[*level.min_edge] = 0;
      continue;
    }
    std::optional<Id> entered;
    for (std::size_t j = 0; j < level.circuit.size() && !entered; ++j)
      if (level.circuit[j] == *entry) entered = level.circuit_targets[j];
    for (std::size_t j = 0; j < level.entering.size() && !entered; ++j)
      if (level.entering[j].first == *entry) entered = level.entering[j].second;
    if (!entered) qvx::internal_failure("incoming edge should exist at prior level");
    std::optional<Key> replaced;
    for (std::size_t j = 0; j < level.circuit.size(); ++j)
      if (level.circuit_targets[j] == *entered) {
        replaced = level.circuit[j];
        break;
      }
    if (!replaced) qvx::internal_failure("cycle entry edge should exist");
    chosen[*replaced] = 0;
  }
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < chosen.size(); ++k)
    if (chosen[k] != 0) out.push_back(static_cast<std::uint32_t>(k));
  return out;
}

}  // namespace detail

std::vector<std::uint64_t> edmonds_branching_keys(const std::vector<std::string>& nodes,
                                                  const std::vector<BranchingEdge>& edges) {
  if (nodes.empty()) return {};
  std::unordered_map<std::string_view, Id> ids;
  ids.reserve(nodes.size());
  auto intern = [&](std::string_view name) {
    auto [it, inserted] = ids.try_emplace(name, static_cast<Id>(ids.size()));
    return it->second;
  };
  for (const std::string& name : nodes) intern(name);
  std::vector<detail::DenseBranchingEdge> dense;
  dense.reserve(edges.size());
  for (const BranchingEdge& e : edges) {
    const Id s = intern(e.source), t = intern(e.target);
    dense.push_back({s, t, e.weight, e.partition});
  }
  std::vector<std::uint64_t> out;
  for (std::uint32_t k : detail::edmonds_branching_dense(static_cast<std::uint32_t>(ids.size()), dense))
    out.push_back(edges[k].key);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qvx::algo
