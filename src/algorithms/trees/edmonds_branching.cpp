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

class KeyedMultiDigraph {
 public:
  explicit KeyedMultiDigraph(std::size_t keys) : edges_(keys), live_(keys, 0) {}

  const std::vector<Id>& nodes() const noexcept { return nodes_; }
  const std::vector<Id>& successors(Id x) const { return succ_[x]; }

  void add_node(Id v) {
    if (v >= present_.size()) {
      present_.resize(v + 1, 0);
      succ_.resize(v + 1);
      pred_.resize(v + 1);
    }
    if (present_[v] != 0) return;
    present_[v] = 1;
    nodes_.push_back(v);
  }

  void add_edge(Key key, const KeyedEdgeData& d) {
    add_node(d.source);
    add_node(d.target);
    std::vector<Key>& keys = pair_keys_[pair(d.source, d.target)];
    if (keys.empty()) {
      succ_[d.source].push_back(d.target);
      pred_[d.target].push_back(d.source);
    }
    keys.push_back(key);
    edges_[key] = d;
    live_[key] = 1;
  }

  // Every edge at v goes with it; the other nodes and lists keep their order.
  void remove_node(Id v) {
    if (v >= present_.size() || present_[v] == 0) return;
    present_[v] = 0;
    erase_shifting(nodes_, v);
    const std::vector<Id> out = std::move(succ_[v]), in = std::move(pred_[v]);
    for (Id y : out) drop_pair(v, y);
    for (Id x : in)
      if (x != v) drop_pair(x, v);
    succ_[v].clear();
    pred_[v].clear();
  }

  const std::vector<Key>* pair_keys(Id s, Id t) const {
    auto it = pair_keys_.find(pair(s, t));
    return it == pair_keys_.end() ? nullptr : &it->second;
  }

  // For each predecessor in list order, the keys of its pair in insertion order.
  std::vector<Key> in_edge_keys(Id v) const {
    std::vector<Key> out;
    if (v >= present_.size() || present_[v] == 0) return out;
    for (Id x : pred_[v])
      if (const auto* keys = pair_keys(x, v)) out.insert(out.end(), keys->begin(), keys->end());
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
  static std::uint64_t pair(Id s, Id t) noexcept { return (std::uint64_t{s} << 32) | t; }

  void drop_pair(Id s, Id t) {
    auto it = pair_keys_.find(pair(s, t));
    if (it == pair_keys_.end()) return;
    for (Key k : it->second) live_[k] = 0;
    pair_keys_.erase(it);
    erase_shifting(succ_[s], t);
    erase_shifting(pred_[t], s);
  }

  std::vector<Id> nodes_;
  std::vector<std::uint8_t> present_;
  std::vector<std::vector<Id>> succ_;
  std::vector<std::vector<Id>> pred_;
  std::unordered_map<std::uint64_t, std::vector<Key>> pair_keys_;
  std::vector<KeyedEdgeData> edges_;
  std::vector<std::uint8_t> live_;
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

std::vector<std::uint32_t> edmonds_branching_dense(std::uint32_t n, const std::vector<DenseBranchingEdge>& edges) {
  if (n == 0) return {};
  if (edges.size() >= std::numeric_limits<Key>::max() || n >= std::numeric_limits<Id>::max() / 2)
    qvx::internal_failure("branching: ids exceed 32 bits");
  KeyedMultiDigraph g(edges.size());
  for (Id v = 0; v < n; ++v) g.add_node(v);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const DenseBranchingEdge& e = edges[k];
    if (e.source >= n || e.target >= n) qvx::internal_failure("branching: an endpoint is a node");
    g.add_edge(static_cast<Key>(k), {e.source, e.target, e.weight, false, e.partition});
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
    std::unordered_map<Key, Id> targets;
    std::vector<Key> merged_in_keys;
  };
  std::vector<Level> levels;
  std::vector<Id> node_list = g.nodes();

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
          const auto* pk = b.pair_keys(x, y);
          if (pk == nullptr || pk->empty()) qvx::internal_failure("branching path should exist when a circuit is detected");
          via.emplace(y, std::pair<Id, Key>{x, pk->front()});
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
    std::unordered_map<Id, double> incoming;
    double min_weight = std::numeric_limits<double>::infinity();
    for (Key k : keys) {
      const KeyedEdgeData& d = b.edge(k, "cycle edge should exist in branching");
      incoming[d.target] = d.weight;
      level.targets[k] = d.target;
      if (d.partition != PartitionStatus::Included && d.weight < min_weight) {
        min_weight = d.weight;
        level.min_edge = k;
      }
    }
    level.circuit = keys;

    // Contraction: edges leaving the circuit leave from the merged node, edges entering it enter
    // the merged node with the weight adjusted for the circuit edge they would replace.
    const Id merged = first_merged + Id(levels.size());
    g.add_node(merged);
    struct NewEdge {
      Key key;
      KeyedEdgeData data;
    };
    std::vector<NewEdge> added;
    for (Id x : g.nodes())
      for (Id y : g.successors(x))
        for (Key k : *g.pair_keys(x, y)) {
          const KeyedEdgeData& d = g.edge(k, "ordered edge key should exist");
          const bool from = incoming.count(d.source) != 0, to = incoming.count(d.target) != 0;
          if (from && to) continue;
          if (from) {
            added.push_back({k, {merged, d.target, d.weight, d.candidate, d.partition}});
          } else if (to) {
            level.targets[k] = d.target;
            const double w = (d.weight + min_weight) - incoming.at(d.target);
            added.push_back({k, {d.source, merged, w, d.candidate, d.partition}});
          }
        }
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
    const auto hit = level.targets.find(*entry);
    if (hit == level.targets.end()) qvx::internal_failure("incoming edge should exist at prior level");
    std::optional<Key> replaced;
    for (Key k : level.circuit)
      if (level.targets.at(k) == hit->second) {
        replaced = k;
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
