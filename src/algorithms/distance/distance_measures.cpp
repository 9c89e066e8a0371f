// The eccentricity family's one kernel.

#include "algorithms/distance/distance_measures.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "classes/graph_store.hpp"

namespace qvx::algo {

// Computes each node's eccentricity, the largest distance to a node it reaches, and derives
// diameter, radius, center and periphery from those values. Two interchangeable searches fill the
// same arrays, one queue-based and one bit-parallel, and the gate picks between them. Array index
// i means the same node in the names, the rows and the results, which is what joins a name to its
// value. Unreached nodes add nothing to an eccentricity; the reached counts tell whether a search
// covered the graph.
SourceEccentricities eccentricities_per_source(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  SourceEccentricities out;
  out.eccentricity.assign(n, 0);
  out.reached.assign(n, 0);
  // Source i marks with i + 1, so the marks are never cleared between sources.
  std::vector<std::uint32_t> stamp(n, 0);
  // Needs no clearing either: an entry is read only after the current source has stamped and
  // written it.
  std::vector<std::uint64_t> dist(n, 0);
  // Room for n is enough because a node enters the queue at most once per source.
  std::vector<std::uint32_t> queue(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Marks start at 1, so the initial 0 matches no source; the rows keep n below 2^32, so i + 1
    // fits.
    const std::uint32_t mark = static_cast<std::uint32_t>(i + 1);
    std::size_t head = 0, tail = 0;
    stamp[i] = mark;
    dist[i] = 0;
    queue[tail++] = static_cast<std::uint32_t>(i);
    std::uint64_t e = 0, r = 0;
    while (head != tail) {
      const std::uint32_t u = queue[head++];
      e = std::max(e, dist[u]);
      ++r;
      const auto row = rows.row(u);
      out.edges_scanned += row.size();
      for (const std::uint32_t v : row) {
        if (stamp[v] != mark) {
          // Stamping on entry rather than on removal stops a second neighbour from queueing v
          // again.
          stamp[v] = mark;
          dist[v] = dist[u] + 1;
          queue[tail++] = v;
        }
      }
      // Taken after the row is read, so u itself is no longer counted.
      out.peak = std::max<std::uint64_t>(out.peak, tail - head);
    }
    out.eccentricity[i] = e;
    out.reached[i] = r;
  }
  return out;
}

SourceEccentricities eccentricities_bitpar(const CompactRows& rows, unsigned width, bool pool) {
  const std::uint64_t n = rows.node_count();
  SourceEccentricities out;
  out.eccentricity.assign(n, 0);
  out.reached.assign(n, 0);
  const BitparChunkStats st = bitpar_per_source_sweep<EccentricitySink, std::uint64_t>(
      rows, width, std::span<std::uint64_t>(out.reached), std::span<std::uint64_t>(out.eccentricity), pool);
  out.edges_scanned = st.edges_scanned;
  // Here the peak is the longest node list of a level, not a queue length, so it can differ from
  // the per-source figure.
  out.peak = st.widest_frontier;
  return out;
}

namespace {

void sort_by_name(std::vector<std::string>& names) {
  // std::string compares its chars as unsigned bytes, a proper prefix first.
  if (names.size() >= 2) std::sort(names.begin(), names.end());
}

}  // namespace

KernelOutput<DistanceMeasures> distance_measures(const qvx_classes::Graph& g, ParallelArm arm) {
  KernelOutput<DistanceMeasures> out{{}, "bfs_distance_measures", "O(|V| * (|V| + |E|))", 0, 0, 0};
  const std::vector<std::string_view> names = g.node_table().live_names();
  const std::uint64_t n = names.size();
  // Leaves before max_element and min_element, whose results could not be dereferenced on an empty
  // range.
  if (n == 0) return out;
  const BitparPlan plan = bitpar_gate(n, arm, pool_workers());
  const CompactRows rows = compact_rows(g);
  if (rows.node_count() != n) qvx::internal_failure("one row per node");
  const SourceEccentricities found = plan.route == BitparRoute::PerSource
                                         ? eccentricities_per_source(rows)
                                         : eccentricities_bitpar(rows, plan.width, plan.route == BitparRoute::Pool);
  DistanceMeasures& m = out.value;
  m.eccentricities.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) m.eccentricities.push_back({std::string(names[i]), found.eccentricity[i]});
  // On a path of two nodes plus an isolated one the eccentricities are 1, 1 and 0: diameter 1,
  // radius 0, the isolated node as center and the other two as periphery.
  m.diameter = *std::max_element(found.eccentricity.begin(), found.eccentricity.end());
  m.radius = *std::min_element(found.eccentricity.begin(), found.eccentricity.end());
  for (const NodeEccentricity& e : m.eccentricities) {
    // Two separate tests, since a node belongs to both lists when radius and diameter are equal.
    if (e.eccentricity == m.radius) m.center.push_back(e.name);
    if (e.eccentricity == m.diameter) m.periphery.push_back(e.name);
  }
  sort_by_name(m.center);
  sort_by_name(m.periphery);
  out.nodes_touched = std::accumulate(found.reached.begin(), found.reached.end(), std::uint64_t{0});
  out.edges_scanned = found.edges_scanned;
  out.queue_peak = found.peak;
  return out;
}

}  // namespace qvx::algo
