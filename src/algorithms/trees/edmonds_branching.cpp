// Edmonds' maximum branching over keyed edges: each node takes its best incoming edge, a circuit
// this closes is contracted into a merged node with adjusted incoming weights, and the contractions
// are unwound from the last level down. Names are interned to ids (input nodes first, merged nodes
// after them, never a text an input could bear); every order that decides a tie is an
// insertion-ordered list, removals shift (never swap) so those orders survive, and each level
// keeps whole copies of the working graph and the branching for the unwinding to read.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

std::vector<std::uint64_t> edmonds_branching_keys(const std::vector<std::string>& nodes,
                                                  const std::vector<BranchingEdge>& edges) {
  if (nodes.empty()) return {};
  if (edges.size() > std::numeric_limits<Key>::max()) qvx::internal_failure("branching: edge keys exceed 32 bits");
  std::unordered_map<std::string_view, Id> ids;
  ids.reserve(nodes.size());
  auto intern = [&](std::string_view name) {
    auto [it, inserted] = ids.try_emplace(name, static_cast<Id>(ids.size()));
    return it->second;
  };
  KeyedMultiDigraph g(edges.size());
  for (const std::string& name : nodes) g.add_node(intern(name));
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const BranchingEdge& e = edges[k];
    const Id s = intern(e.source), t = intern(e.target);
    g.add_edge(static_cast<Key>(k), {s, t, e.weight, false, e.partition});
  }
  if (ids.size() + edges.size() >= std::numeric_limits<Id>::max())
    qvx::internal_failure("branching: node ids exceed 32 bits");
  const Id first_merged = static_cast<Id>(ids.size());

  KeyedMultiDigraph b(edges.size());
  std::vector<std::uint8_t> selected;
  auto set_selected = [&](Id v, bool on) {
    if (v >= selected.size()) selected.resize(v + 1, 0);
    selected[v] = on ? 1 : 0;
  };
  IdUnionFind uf;
  std::vector<KeyedMultiDigraph> graph_levels, branching_levels;
  std::vector<std::vector<Key>> circuits;
  std::vector<std::optional<Key>> circuit_min_edges;
  std::vector<Id> node_list = g.nodes();
  Id level = 0;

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
    std::unordered_map<Id, double> incoming;
    std::optional<Key> min_edge;
    double min_weight = std::numeric_limits<double>::infinity();
    for (Key k : keys) {
      const KeyedEdgeData& d = b.edge(k, "cycle edge should exist in branching");
      incoming[d.target] = d.weight;
      if (d.partition != PartitionStatus::Included && d.weight < min_weight) {
        min_weight = d.weight;
        min_edge = k;
      }
    }
    circuits.push_back(keys);
    circuit_min_edges.push_back(min_edge);
    graph_levels.push_back(g);
    branching_levels.push_back(b);

    // Contraction: edges leaving the circuit leave from the merged node, edges entering it enter
    // the merged node with the weight adjusted for the circuit edge they would replace.
    const Id merged = first_merged + level;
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
    node_list = g.nodes();
    ++level;
    at = 0;
  }
  graph_levels.push_back(g);
  branching_levels.push_back(std::move(b));
  circuits.emplace_back();
  circuit_min_edges.emplace_back();

  std::vector<std::uint8_t> chosen(edges.size(), 0);
  const auto& last = branching_levels.back().live_keys();
  for (std::size_t k = 0; k < last.size(); ++k) chosen[k] = last[k];
  while (level > 0) {
    const Id i = --level;
    const Id merged = first_merged + i;
    const std::vector<Key>& circuit = circuits[i];
    if (i + 1 >= graph_levels.size()) qvx::internal_failure("next graph snapshot should exist");
    std::optional<Key> entry;
    for (Key k : graph_levels[i + 1].in_edge_keys(merged))
      if (chosen[k] != 0) {
        entry = k;
        break;
      }
    for (Key k : circuit) chosen[k] = 1;
    if (!entry) {
      if (!circuit_min_edges[i]) qvx::internal_failure("cycle should have a minimum edge");
      chosen[*circuit_min_edges[i]] = 0;
      continue;
    }
    const KeyedMultiDigraph& prior = graph_levels[i];
    const Id target = prior.edge(*entry, "incoming edge should exist at prior level").target;
    std::optional<Key> replaced;
    for (Key k : circuit)
      if (prior.edge(k, "circuit edge should exist at prior level").target == target) {
        replaced = k;
        break;
      }
    if (!replaced) qvx::internal_failure("cycle entry edge should exist");
    chosen[*replaced] = 0;
  }
  std::vector<std::uint64_t> out;
  for (std::size_t k = 0; k < chosen.size(); ++k)
    if (chosen[k] != 0) out.push_back(edges[k].key);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qvx::algo
