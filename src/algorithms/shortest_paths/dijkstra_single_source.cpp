#include "algorithms/shortest_paths/dijkstra_single_source.hpp"

#include <algorithm>
#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kTolerance = 1e-12;

template <class Rows>
std::optional<UnusableEdge> collect(const Rows& rows, std::uint64_t node, std::vector<WeightedRowEntry>& row) {
  row.clear();
  std::optional<UnusableEdge> refused;
  rows.row(node, [&](std::uint64_t v, const DijkstraWeight& w) {
    if (w.use == qvx::runtime::WeightUse::Unusable) {
      refused = UnusableEdge{node, v};
      return false;
    }
    if (w.use == qvx::runtime::WeightUse::Usable) row.push_back(WeightedRowEntry{v, w.value, w.exact, w.integral});
    return true;
  });
  return refused;
}

template <class Rows>
SingleSourceSettled settle_from(const Rows& rows, std::uint32_t s, double cutoff) {
  const std::uint64_t n = rows.node_count();
  if (n >= kNoSettledParent) qvx::internal_failure("node index must be valid");
  NodeStateMap<double> dist(n, std::numeric_limits<double>::infinity());
  NodeStateMap<std::uint32_t> parent(n, kNoSettledParent);
  NodeStateMap<bool> integral(n, false);
  NodeStateMap<bool> settled(n, false);
  NodeStateMap<WeightTotal> exact(n, WeightTotal{0});
  WeightedHeap heap;
  std::vector<WeightedRowEntry> row;
  std::uint64_t counter = 0;
  SingleSourceSettled out;
  out.source = s;

  dist.set_f64(s, 0.0);
  integral.set_byte(s, true);
  heap.push({0.0, ++counter, s});
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    if (d > dist.get(u) + kTolerance) continue;
    if (!settled.get(u)) {
      settled.set_byte(u, true);
      const bool whole = integral.get(u);
      if (whole && (d >= 0x1p128 || static_cast<WeightTotal>(d) != exact.get(u) ||
                    static_cast<double>(exact.get(u)) != d))
        out.exact.push_back(ExactSettledLength{out.entries.size(), exact.get(u)});
      out.entries.push_back(SettledEntry{d, u, parent.get(u), whole});
    }
    if (!visit_trace_push(u)) break;
    if (auto refused = collect(rows, u, row)) {
      out.unusable = refused;
      break;
    }
    for (const WeightedRowEntry& e : row) {
      const double nd = e.weight + d;
      if (nd > cutoff) continue;
      if (!(nd < dist.get(e.neighbor) - kTolerance)) continue;
      const auto v = static_cast<std::uint32_t>(e.neighbor);
      dist.set_f64(v, nd);
      parent.set_u32(v, u);
      bool whole = integral.get(u) && e.integral;
      if (whole) {
        const WeightTotal base = exact.get(u);
        if (e.exact > kWeightTotalMax - base)
          whole = false;  // past 128 bits: no integer length any more
        else
          exact.set_total(v, base + e.exact);
      }
      integral.set_byte(v, whole);
      heap.push({nd, ++counter, v});
    }
  }
  return out;
}

template <class Rows, class Nodes>
std::optional<SingleSourceSettled> run(const Rows& rows, const Nodes& nodes, std::string_view source, double cutoff,
                                       bool has_cutoff) {
  const auto s = nodes.index_of(source);
  if (!s) return std::nullopt;
  return settle_from(rows, static_cast<std::uint32_t>(*s),
                     has_cutoff ? cutoff : std::numeric_limits<double>::infinity());
}

}  // namespace

std::optional<UnusableEdge> collect_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                 std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(GraphWeightRows(g, weight), node, row);
}

std::optional<UnusableEdge> collect_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                          std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(DiGraphWeightRows(g, weight), node, row);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances(const qvx_classes::Graph& g,
                                                                    std::string_view source, std::string_view weight,
                                                                    double cutoff, bool has_cutoff) {
  return run(GraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                                             std::string_view source,
                                                                             std::string_view weight, double cutoff,
                                                                             bool has_cutoff) {
  return run(DiGraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

PathLength settled_length(const SingleSourceSettled& settled, std::size_t position) {
  const SettledEntry& e = settled.entries.at(position);
  PathLength out;
  out.value = e.distance;
  out.integral = e.integral;
  if (!e.integral) return out;
  const auto it = std::lower_bound(settled.exact.begin(), settled.exact.end(), position,
                                   [](const ExactSettledLength& x, std::size_t p) { return x.position < p; });
  if (it != settled.exact.end() && it->position == position)
    out.exact = it->exact;
  else
    out.exact = static_cast<WeightTotal>(e.distance);
  return out;
}

}  // namespace qvx::algo
