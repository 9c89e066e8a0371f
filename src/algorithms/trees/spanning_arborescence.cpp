// Chu-Liu-Edmonds spanning arborescences and their enumeration in weight order. The weights go to
// the maximising branching kernel transformed so that all are positive, the minimum variant's order
// reversed, and every branching with one edge more outweighs every branching with one edge less:
// the best branching is then a spanning arborescence whenever one respects the partition. The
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

#include "algorithms/trees/branchings.hpp"
#include "algorithms/trees/trees.hpp"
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

}  // namespace

std::optional<KernelOutput<SpanningArborescence>> spanning_arborescence_kernel(const qvx_classes::DiGraph& g,
                                                                               std::string_view weight,
                                                                               const EdgePartitionMap& partition,
                                                                               bool minimum) {
  const std::vector<std::string_view> names = g.nodes();
  const std::uint64_t n = names.size();
  if (n == 0) return std::nullopt;
  EdgePartitionMap p = partition;
  // One Included edge into a node keeps out every other edge into it.
  for (std::string_view v : names) {
    const auto preds = g.predecessors(v);
    if (!preds) continue;
    std::size_t included = 0;
    for (std::string_view u : *preds) {
      auto it = p.find(NamePair(u, v));
      if (it != p.end() && it->second == PartitionStatus::Included) ++included;
    }
    if (included != 1) continue;
    for (std::string_view u : *preds) {
      auto [it, inserted] = p.try_emplace(NamePair(u, v), PartitionStatus::Excluded);
      if (!inserted && it->second == PartitionStatus::Open) it->second = PartitionStatus::Excluded;
    }
  }
  if (included_cycle(p)) return std::nullopt;

  const std::vector<qvx_classes::EdgeTriple> triples = g.edges_ordered();
  const std::size_t m = triples.size();
  if (m == 0 && n >= 2) return std::nullopt;
  std::vector<BranchingEdge> records;
  std::vector<double> raw;
  records.reserve(m);
  raw.reserve(m);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t i = 0; i < m; ++i) {
    const qvx_classes::EdgeTriple& e = triples[i];
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(e.attrs, weight);
    const double w = r.status == qvx::runtime::WeightStatus::Value ? r.value : 1.0;
    auto it = p.find(NamePair(e.u, e.v));
    records.push_back({std::string(e.u), std::string(e.v), i, 0.0, it == p.end() ? PartitionStatus::Open : it->second});
    raw.push_back(w);
    lo = std::min(lo, w);
    hi = std::max(hi, w);
  }
  // Each transformed weight lies in [1 + (n-1)D, 1 + nD], D = hi - lo: k + 1 <= n - 1 edges always
  // outweigh k, so a spanning arborescence, when there is one, beats every smaller branching.
  const double d = hi - lo;
  const double base = static_cast<double>(n - 1) * d;
  for (std::size_t i = 0; i < m; ++i)
    records[i].weight = minimum ? ((hi - raw[i]) + 1.0) + base : ((raw[i] - lo) + 1.0) + base;

  std::vector<std::string> node_keys(names.begin(), names.end());
  const std::vector<std::uint64_t> keys = edmonds_branching_keys(node_keys, records);
  SpanningArborescence out;
  for (std::uint64_t k : keys)
    if (k < m) out.edges.emplace_back(records[k].source, records[k].target, raw[k]);
  std::stable_sort(out.edges.begin(), out.edges.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
    return std::get<2>(a) < std::get<2>(b);
  });
  out.total = -0.0;
  for (const auto& e : out.edges) out.total += std::get<2>(e);

  qvx_classes::DiGraph check(g.mode());
  check.extend_nodes_unrecorded(std::move(node_keys));
  std::vector<NamePair> pairs;
  pairs.reserve(out.edges.size());
  for (const auto& e : out.edges) pairs.emplace_back(std::get<0>(e), std::get<1>(e));
  check.extend_edges_unrecorded(std::move(pairs));
  if (!is_arborescence_kernel(check)) return std::nullopt;
  KernelOutput<SpanningArborescence> result = kernel_output(
      std::move(out),
      minimum ? "chu_liu_edmonds_minimum_spanning_arborescence" : "chu_liu_edmonds_maximum_spanning_arborescence",
      "O(|V| * |E|)");
  result.nodes_touched = n;
  result.edges_scanned = m;
  return result;
}

EnumeratedArborescences enumerate_spanning_arborescences(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         bool minimum, std::uint64_t max_count,
                                                         const std::vector<NamePair>& included,
                                                         const std::vector<NamePair>& excluded) {
  EnumeratedArborescences out;
  if (max_count == 0) return out;
  const std::vector<std::string_view> names = g.nodes();
  if (names.size() > std::numeric_limits<std::uint32_t>::max())
    qvx::internal_failure("arborescences: node indices exceed 32 bits");
  out.names.assign(names.begin(), names.end());
  if (names.size() <= 1) {
    out.arborescences.emplace_back();
    return out;
  }
  std::unordered_map<std::string_view, std::uint32_t> index;
  for (std::size_t i = 0; i < names.size(); ++i) index.emplace(names[i], static_cast<std::uint32_t>(i));
  // Each edge's position in edge order.
  std::unordered_map<NamePair, std::size_t, PairHash> position;
  for (const qvx_classes::EdgeTriple& e : g.edges_ordered())
    position.emplace(NamePair(e.u, e.v), position.size());

  EdgePartitionMap root;
  for (const NamePair& e : excluded)
    if (position.count(e) != 0) root[e] = PartitionStatus::Excluded;
  for (const NamePair& e : included)
    if (position.count(e) != 0) root.try_emplace(e, PartitionStatus::Included);

  auto key_of = [minimum](double total) { return minimum ? total : -total; };
  PartitionQueue<EdgePartitionMap> queue;
  {
    auto r0 = spanning_arborescence_kernel(g, weight, root, minimum);
    if (!r0) return out;
    queue.push({std::move(root), key_of(r0->value.total)});
  }
  while (out.arborescences.size() < max_count) {
    auto entry = queue.pop();
    if (!entry) break;
    const EdgePartitionMap& p = entry->partition;
    auto r = spanning_arborescence_kernel(g, weight, p, minimum);
    if (!r) continue;
    // The arborescence's edges in the store's edge order.
    std::vector<std::pair<std::size_t, NamePair>> ordered;
    ordered.reserve(r->value.edges.size());
    for (auto& [u, v, w] : r->value.edges) {
      NamePair e(std::move(u), std::move(v));
      auto it = position.find(e);
      if (it == position.end()) qvx::internal_failure("an arborescence edge is an edge of its store");
      ordered.emplace_back(it->second, std::move(e));
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The children for the open edges e1, e2, ... of the arborescence: P + {e1 out},
    // P + {e1 in, e2 out}, ...; none are needed after the last one asked for.
    if (out.arborescences.size() + 1 < max_count) {
      EdgePartitionMap held = p;
      for (const auto& [pos, e] : ordered) {
        if (p.count(e) != 0) continue;
        EdgePartitionMap child = held;
        child[e] = PartitionStatus::Excluded;
        if (auto t = spanning_arborescence_kernel(g, weight, child, minimum))
          queue.push({std::move(child), key_of(t->value.total)});
        held[e] = PartitionStatus::Included;
      }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(ordered.size());
    for (const auto& [pos, e] : ordered) pairs.emplace_back(index.at(e.first), index.at(e.second));
    out.arborescences.push_back(std::move(pairs));
  }
  return out;
}

}  // namespace qvx::algo
