// Chu-Liu-Edmonds spanning arborescences and their enumeration in weight order. The weights go to
// the maximising branching kernel transformed so that all are positive, the minimum variant's order
// reversed, and every branching with one edge more outweighs every branching with one edge less:
// the best branching is then a spanning arborescence whenever the partition allows one. The
// enumeration splits the arborescence set into partitions kept in the shared partition queue.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/trees/branching_dense.hpp"
#include "algorithms/trees/branchings.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using NamePair = std::pair<std::string, std::string>;

// Whether the Included pairs of `p` close a directed cycle (a self-loop is one).
bool included_cycle(const EdgePartitionMap& p) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> out;
  for (const auto& [pair, status] : p)
    if (status == PartitionStatus::Included) out[pair.first].push_back(pair.second);
  // 1: on the current walk, 2: finished.
  std::unordered_map<std::string_view, int> state;
  for (const auto& [start, unused] : out) {
    if (state[start] != 0) continue;
    std::vector<std::pair<std::string_view, std::size_t>> stack{{start, 0}};
    state[start] = 1;
    while (!stack.empty()) {
      auto& [x, next] = stack.back();
      auto it = out.find(x);
      if (it == out.end() || next >= it->second.size()) {
        state[x] = 2;
        stack.pop_back();
        continue;
      }
      const std::string_view y = it->second[next++];
      int& s = state[y];
      if (s == 1) return true;
      if (s == 0) {
        s = 1;
        stack.emplace_back(y, 0);
      }
    }
  }
  return false;
}

// The search prepared once per store: dense endpoints in edge order, the weights as read, the
// edges into each node, and the byte order of the names. `best` is the kernel's work for one
// partition given as a status per edge.
class ArborescenceSearch {
 public:
  ArborescenceSearch(const qvx_classes::DiGraph& g, std::string_view weight, bool minimum) : minimum_(minimum) {
    const auto& table = g.node_table();
    n_ = static_cast<std::uint32_t>(table.live_count());
    names_ = table.live_names();
    const auto dense = g.dense_edges_with_positions();
    edges_.reserve(dense.size());
    into_.resize(n_);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& e : dense) {
      const auto* attrs = &g.edge_store().at_position(e.pos).second;
      const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
      const double w = r.status == qvx::runtime::WeightStatus::Value ? r.value : 1.0;
      into_[e.v].push_back(static_cast<std::uint32_t>(edges_.size()));
      edges_.push_back({static_cast<std::uint32_t>(e.u), static_cast<std::uint32_t>(e.v), w});
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
    // Each transformed weight lies in [1 + (n-1)D, 1 + nD], D = hi - lo: k + 1 <= n - 1 edges always
    // outweigh k, so a spanning arborescence, when there is one, beats every smaller branching.
    const double base = static_cast<double>(n_ == 0 ? 0 : n_ - 1) * (hi - lo);
    transformed_.reserve(edges_.size());
    for (const Edge& e : edges_)
      transformed_.push_back(minimum ? ((hi - e.weight) + 1.0) + base : ((e.weight - lo) + 1.0) + base);
    std::vector<std::uint32_t> by_name(n_);
    for (std::uint32_t i = 0; i < n_; ++i) by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });
    rank_.resize(n_);
    for (std::uint32_t r = 0; r < n_; ++r) rank_[by_name[r]] = r;
    status_.assign(edges_.size(), PartitionStatus::Open);
  }

  std::uint32_t node_count() const noexcept { return n_; }
  std::size_t edge_count() const noexcept { return edges_.size(); }
  std::string_view name(std::uint32_t i) const { return names_[i]; }
  std::uint32_t source(std::uint32_t e) const { return edges_[e].u; }
  std::uint32_t target(std::uint32_t e) const { return edges_[e].v; }
  double weight(std::uint32_t e) const { return edges_[e].weight; }
  double key_of(double total) const noexcept { return minimum_ ? total : -total; }

  // The arborescence under the marks, its edges by the endpoints' name bytes and its total summed
  // in that order; none when there is none.
  std::optional<std::pair<std::vector<std::uint32_t>, double>> best(
      const std::vector<std::pair<std::uint32_t, PartitionStatus>>& marks) {
    if (n_ == 0) return std::nullopt;
    for (const auto& [e, st] : marks) status_[e] = st;
    auto answer = run();
    for (const auto& [e, st] : marks) status_[e] = PartitionStatus::Open;
    return answer;
  }

 private:
  struct Edge {
    std::uint32_t u;
    std::uint32_t v;
    double weight;
  };

  std::optional<std::pair<std::vector<std::uint32_t>, double>> run() {
    std::vector<PartitionStatus> st = status_;
    // One Included edge into a node keeps out every other edge into it.
    for (std::uint32_t v = 0; v < n_; ++v) {
      std::size_t included = 0;
      for (std::uint32_t e : into_[v]) included += st[e] == PartitionStatus::Included;
      if (included != 1) continue;
      for (std::uint32_t e : into_[v])
        if (st[e] == PartitionStatus::Open) st[e] = PartitionStatus::Excluded;
    }
    if (included_cycle(st)) return std::nullopt;
    if (edges_.empty() && n_ >= 2) return std::nullopt;
    std::vector<detail::DenseBranchingEdge> records;
    records.reserve(edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i)
      records.push_back({edges_[i].u, edges_[i].v, transformed_[i], st[i]});
    std::vector<std::uint32_t> chosen = detail::edmonds_branching_dense(n_, records, true);
    // Spanning: n - 1 edges, one into every node but one, all reached from that root.
    if (chosen.size() + 1 != n_) return std::nullopt;
    std::vector<std::int64_t> parent(n_, -1);
    for (std::uint32_t e : chosen) {
      if (parent[edges_[e].v] != -1) return std::nullopt;
      parent[edges_[e].v] = edges_[e].u;
    }
    for (std::uint32_t x = 0; x < n_; ++x) {
      std::int64_t y = x;
      for (std::uint32_t steps = 0; y != -1; ++steps) {
        if (steps > n_) return std::nullopt;
        y = parent[static_cast<std::size_t>(y)];
      }
    }
    std::stable_sort(chosen.begin(), chosen.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Edge &x = edges_[a], &y = edges_[b];
      if (x.u != y.u) return rank_[x.u] < rank_[y.u];
      if (x.v != y.v) return rank_[x.v] < rank_[y.v];
      return x.weight < y.weight;
    });
    double total = -0.0;
    for (std::uint32_t e : chosen) total += edges_[e].weight;
    return std::make_pair(std::move(chosen), total);
  }

  // Whether the Included edges close a directed cycle (a self-loop is one). Each node has at most
  // one Included edge in unless the partition forces two; following them backwards finds a cycle
  // whenever one exists in either case, since a walk over all of a node's Included in-edges is kept.
  bool included_cycle(const std::vector<PartitionStatus>& st) const {
    std::vector<std::vector<std::uint32_t>> out(n_);
    for (std::size_t i = 0; i < edges_.size(); ++i)
      if (st[i] == PartitionStatus::Included) out[edges_[i].u].push_back(edges_[i].v);
    std::vector<std::uint8_t> state(n_, 0);  // 1: on the walk, 2: finished
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    for (std::uint32_t s = 0; s < n_; ++s) {
      if (state[s] != 0 || out[s].empty()) continue;
      stack.assign(1, {s, 0});
      state[s] = 1;
      while (!stack.empty()) {
        auto& [x, next] = stack.back();
        if (next >= out[x].size()) {
          state[x] = 2;
          stack.pop_back();
          continue;
        }
        const std::uint32_t y = out[x][next++];
        if (state[y] == 1) return true;
        if (state[y] == 0) {
          state[y] = 1;
          stack.emplace_back(y, 0);
        }
      }
    }
    return false;
  }

  bool minimum_;
  std::uint32_t n_ = 0;
  std::vector<std::string_view> names_;
  std::vector<Edge> edges_;
  std::vector<double> transformed_;
  std::vector<std::vector<std::uint32_t>> into_;
  std::vector<std::uint32_t> rank_;
  std::vector<PartitionStatus> status_;
};

}  // namespace

std::optional<KernelOutput<SpanningArborescence>> spanning_arborescence_kernel(const qvx_classes::DiGraph& g,
                                                                               std::string_view weight,
                                                                               const EdgePartitionMap& partition,
                                                                               bool minimum) {
  if (g.node_count() == 0) return std::nullopt;
  // Forcing only adds exclusions, so the Included pairs (edges or not) are the caller's.
  if (included_cycle(partition)) return std::nullopt;
  ArborescenceSearch search(g, weight, minimum);
  std::vector<std::pair<std::uint32_t, PartitionStatus>> marks;
  for (std::uint32_t e = 0; e < search.edge_count(); ++e) {
    auto it = partition.find(NamePair(search.name(search.source(e)), search.name(search.target(e))));
    if (it != partition.end() && it->second != PartitionStatus::Open) marks.emplace_back(e, it->second);
  }
  auto found = search.best(marks);
  if (!found) return std::nullopt;
  SpanningArborescence out;
  for (std::uint32_t e : found->first)
    out.edges.emplace_back(std::string(search.name(search.source(e))), std::string(search.name(search.target(e))),
                           search.weight(e));
  out.total = found->second;
  KernelOutput<SpanningArborescence> result = kernel_output(
      std::move(out),
      minimum ? "chu_liu_edmonds_minimum_spanning_arborescence" : "chu_liu_edmonds_maximum_spanning_arborescence",
      "O(|V| * |E|)");
  result.nodes_touched = g.node_count();
  result.edges_scanned = search.edge_count();
  return result;
}

EnumeratedArborescences enumerate_spanning_arborescences(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         bool minimum, std::uint64_t max_count,
                                                         const std::vector<NamePair>& included,
                                                         const std::vector<NamePair>& excluded) {
  using Marks = std::vector<std::pair<std::uint32_t, PartitionStatus>>;
  EnumeratedArborescences out;
  if (max_count == 0) return out;
  if (g.node_count() >= std::numeric_limits<std::uint32_t>::max() / 2 ||
      g.edge_count() >= std::numeric_limits<std::uint32_t>::max())
    qvx::internal_failure("arborescences: indices exceed 32 bits");
  ArborescenceSearch search(g, weight, minimum);
  const std::uint32_t n = search.node_count();
  for (std::uint32_t i = 0; i < n; ++i) out.names.emplace_back(search.name(i));
  if (n <= 1) {
    out.arborescences.emplace_back();
    return out;
  }
  std::unordered_map<NamePair, std::uint32_t, PairHash> position;
  for (std::uint32_t e = 0; e < search.edge_count(); ++e)
    position.emplace(NamePair(search.name(search.source(e)), search.name(search.target(e))), e);
  // Excluded first: a pair in both lists stays out.
  std::vector<PartitionStatus> root_status(search.edge_count(), PartitionStatus::Open);
  Marks root;
  for (const NamePair& p : excluded)
    if (auto it = position.find(p); it != position.end() && root_status[it->second] == PartitionStatus::Open) {
      root_status[it->second] = PartitionStatus::Excluded;
      root.emplace_back(it->second, PartitionStatus::Excluded);
    }
  for (const NamePair& p : included)
    if (auto it = position.find(p); it != position.end() && root_status[it->second] == PartitionStatus::Open) {
      root_status[it->second] = PartitionStatus::Included;
      root.emplace_back(it->second, PartitionStatus::Included);
    }

  PartitionQueue<Marks> queue;
  {
    auto r0 = search.best(root);
    if (!r0) return out;
    queue.push({std::move(root), search.key_of(r0->second)});
  }
  std::vector<std::uint8_t> marked(search.edge_count(), 0);
  while (out.arborescences.size() < max_count) {
    auto entry = queue.pop();
    if (!entry) break;
    const Marks& p = entry->partition;
    auto r = search.best(p);
    if (!r) continue;
    std::vector<std::uint32_t> edges = std::move(r->first);
    std::sort(edges.begin(), edges.end());  // the store's edge order
    // The children for the open edges e1, e2, ... of the arborescence: P + {e1 out},
    // P + {e1 in, e2 out}, ...; none are needed after the last one asked for.
    if (out.arborescences.size() + 1 < max_count) {
      for (const auto& [e, st] : p) marked[e] = 1;
      Marks held = p;
      for (std::uint32_t e : edges) {
        if (marked[e] != 0) continue;
        Marks child = held;
        child.emplace_back(e, PartitionStatus::Excluded);
        if (auto t = search.best(child)) queue.push({std::move(child), search.key_of(t->second)});
        held.emplace_back(e, PartitionStatus::Included);
      }
      for (const auto& [e, st] : p) marked[e] = 0;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(edges.size());
    for (std::uint32_t e : edges) pairs.emplace_back(search.source(e), search.target(e));
    out.arborescences.push_back(std::move(pairs));
  }
  return out;
}

}  // namespace qvx::algo
