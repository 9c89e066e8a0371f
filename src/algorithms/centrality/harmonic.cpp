// Harmonic centrality with every score's terms added in the order of the source list: spreading
// one search per source, or gathering one search per node over the backward rows on the pool.

#include <limits>

#include "algorithms/centrality/closeness.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Gives each node the sum of 1 / d over the listed sources at hop distance d > 0, in one of two
// ways. Spreading searches forward from each source and adds a term to the nodes it reaches;
// gathering searches backward from each node and then reads the sources' distances in list order.
// The kernels first drop repeated sources, then gather only when every node is a source and the
// graph is large enough for the pool. Either way a node's terms are added in list order from 0.0,
// so both give the same floating-point sum.
constexpr const char* kName = "harmonic_centrality";
constexpr const char* kClaim = "O(|V| * (|V| + |E|))";
constexpr std::uint32_t kUnvisited = std::numeric_limits<std::uint32_t>::max();

// Has to run before the list is used, because the searches index their arrays by source without a
// further check.
void check_sources(std::span<const std::uint64_t> sources, std::uint64_t n) {
  for (const std::uint64_t s : sources)
    if (s >= n) qvx::internal_failure("a source lies past the nodes");
}

// 1.0 / d for d = 0 .. n (index 0 unused): the same quotients the sums would form one by one.
std::vector<double> reciprocals(std::uint64_t n) {
  // Hop distances stay below n, so n + 1 entries cover each lookup. For n = 4 the table is 0, 1,
  // 0.5, 0.333..., 0.25.
  std::vector<double> inv(n + 1, 0.0);
  for (std::uint64_t d = 1; d <= n; ++d) inv[d] = 1.0 / static_cast<double>(d);
  return inv;
}

// One gathering search's scratch: 32-bit distances and a queue for n nodes.
struct CompactBfsScratch {
  // A queue of n slots suffices without wrapping, since a node is queued only when its distance is
  // first set.
  explicit CompactBfsScratch(std::uint64_t n) : dist(n, kUnvisited), queue(n) {}
  std::vector<std::uint32_t> dist;
  std::vector<std::uint32_t> queue;
};

// Finds the score of one node u by searching from u and then summing over the sources. Over
// backward rows the distance found for t is the length of the path from t to u, which is what a
// forward search from t would give.
BfsSourceResult harmonic_source_compact(const CompactRows& rows, std::span<const std::uint64_t> sources,
                                        const std::vector<double>& inv, CompactBfsScratch& sc, std::uint64_t u) {
  // The scratch is reused for other nodes, so distances left from the previous search must be
  // wiped. The queue needs no reset because head and tail restart at 0.
  std::fill(sc.dist.begin(), sc.dist.end(), kUnvisited);
  std::size_t head = 0, tail = 0;
  sc.dist[u] = 0;
  sc.queue[tail++] = static_cast<std::uint32_t>(u);
  BfsSourceResult r;
  r.peak = 1;
  while (head != tail) {
    const std::uint32_t v = sc.queue[head++];
    ++r.settled;
    const auto row = rows.row(v);
    for (const std::uint32_t w : row) {
      if (sc.dist[w] == kUnvisited) {
        sc.dist[w] = sc.dist[v] + 1;
        sc.queue[tail++] = w;
      }
    }
    r.scanned += row.size();
    r.peak = std::max<std::uint64_t>(r.peak, tail - head);
  }
  double value = 0.0;
  for (const std::uint64_t t : sources) {
    const std::uint32_t d = sc.dist[t];
    // Distance 0 is u itself. The unvisited marker has to be excluded too, as it would index far
    // past the end of `inv`.
    if (d != 0 && d != kUnvisited) value = value + inv[d];
  }
  r.value = value;
  return r;
}

}  // namespace

// On the undirected path 0-1-2 with sources 0 and 2, the first search adds 1 to node 1 and 0.5 to
// node 2, the second 1 to node 1 and 0.5 to node 0, giving 0.5, 2, 0.5.
CentralityOutput harmonic_spread(const CompactRows& forward, std::span<const std::uint64_t> sources) {
  const std::uint64_t n = forward.node_count();
  check_sources(sources, n);
  CentralityOutput out{std::vector<double>(n, 0.0), kName, kClaim, 0, 0, 0};
  if (n == 0) return out;
  const std::vector<double> inv = reciprocals(n);
  std::vector<std::uint8_t> done(n, 0);
  std::vector<std::uint32_t> dist(n, kUnvisited);
  std::vector<std::uint32_t> queue(n);
  for (const std::uint64_t s : sources) {
    // A repeated source is searched once, so it cannot add its terms twice.
    if (done[s]) continue;
    done[s] = 1;
    std::fill(dist.begin(), dist.end(), kUnvisited);
    std::size_t head = 0, tail = 0;
    dist[s] = 0;
    queue[tail++] = static_cast<std::uint32_t>(s);
    out.queue_peak = std::max<std::uint64_t>(out.queue_peak, 1);
    while (head != tail) {
      const std::uint32_t v = queue[head++];
      const std::uint32_t d = dist[v];
      // A node leaves the queue once per search, so it gets one term per source, in list order.
      if (d != 0) out.value[v] = inv[d] + out.value[v];
      const auto row = forward.row(v);
      for (const std::uint32_t w : row) {
        if (dist[w] == kUnvisited) {
          dist[w] = d + 1;
          queue[tail++] = w;
        }
      }
      out.edges_scanned += row.size();
      out.queue_peak = std::max<std::uint64_t>(out.queue_peak, tail - head);
      ++out.nodes_touched;
    }
  }
  return out;
}

// Expects backward rows and a list without repeats: unlike the spreading form, it adds a term for
// each list entry, so a repeated source would count twice.
CentralityOutput harmonic_gather(const CompactRows& backward, std::span<const std::uint64_t> sources) {
  const std::uint64_t n = backward.node_count();
  check_sources(sources, n);
  CentralityOutput out{std::vector<double>(n, 0.0), kName, kClaim, 0, 0, 0};
  if (n == 0) return out;
  const std::vector<double> inv = reciprocals(n);
  // Each worker has its own scratch and shares only read-only data: the rows, the sources and the
  // reciprocals.
  std::vector<BfsSourceResult> found = collect_indexed<BfsSourceResult>(
      n, true, [n] { return CompactBfsScratch(n); },
      [&](CompactBfsScratch& sc, std::size_t u) { return harmonic_source_compact(backward, sources, inv, sc, u); });
  if (found.size() != n) qvx::internal_failure("one result per node");
  // Merged on the calling thread by node index: work counters are summed, while the queue peak is
  // the largest of any single search.
  for (std::uint64_t u = 0; u < n; ++u) {
    out.value[u] = found[u].value;
    out.nodes_touched += found[u].settled;
    out.edges_scanned += found[u].scanned;
    out.queue_peak = std::max(out.queue_peak, found[u].peak);
  }
  return out;
}

namespace {

// The sources with repeats dropped after their first place, so that both paths see one list.
std::vector<std::uint64_t> unique_sources(std::span<const std::uint64_t> sources, std::uint64_t n) {
  // Checked first because `seen` is indexed by the source.
  check_sources(sources, n);
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> out;
  out.reserve(sources.size());
  for (const std::uint64_t s : sources)
    if (!seen[s]) {
      seen[s] = 1;
      out.push_back(s);
    }
  return out;
}

// Equal length means that every node is a source only because the list is already free of repeats
// and in range: for n = 3 the raw list 0, 0, 1 has length 3 but covers two nodes.
bool gathers(std::uint64_t n, std::span<const std::uint64_t> sources) {
  return n >= kBitparPoolNodes && sources.size() == n;
}

}  // namespace

CentralityOutput harmonic_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::uint64_t> sources) {
  const CompactRows rows = compact_rows(g);
  const std::vector<std::uint64_t> list = unique_sources(sources, rows.node_count());
  // Undirected rows read the same both ways, so one set serves as forward and backward rows.
  return gathers(rows.node_count(), list) ? harmonic_gather(rows, list) : harmonic_spread(rows, list);
}

CentralityOutput harmonic_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::uint64_t> sources) {
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<std::uint64_t> list = unique_sources(sources, n);
  // Only the direction that the chosen path needs is built: `true` for the backward rows of the
  // gathering form, `false` for the forward rows.
  return gathers(n, list) ? harmonic_gather(compact_rows(g, true), list) : harmonic_spread(compact_rows(g, false), list);
}

}  // namespace qvx::algo
