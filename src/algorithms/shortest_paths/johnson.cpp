/*
 * Finds shortest paths between all pairs of a directed graph that may have negative weights,
 * returning one tree per source. The weights are first copied into compressed rows; a queue-based
 * relaxation over them yields one potential per node, and the potentials then shift the weights in
 * place. A heap search per source runs on the shifted rows and hands back parent and child pairs.
 * An unusable edge or a negative cycle ends the work before the shift.
 */
#include "algorithms/shortest_paths/johnson.hpp"

#include <cmath>
#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTie = 1e-12;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The successor rows with one weight per entry, +inf edges left out.
struct WeightedCsr {
  // Row u occupies entries offsets[u] up to offsets[u + 1] of both arrays, so targets and weights
  // must grow together.
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  std::vector<double> weights;
};

std::optional<UnusableEdge> read_weights(const qvx_classes::DiGraph& g, std::string_view weight, WeightedCsr& out) {
  const CsrPicture rows = node_csr_picture(g);
  const std::uint64_t n = rows.offsets.size() - 1;
  out.offsets.reserve(n + 1);
  out.targets.reserve(rows.targets.size());
  out.weights.reserve(rows.targets.size());
  out.offsets.push_back(0);
  for (std::uint64_t u = 0; u < n; ++u) {
    for (std::uint64_t e = rows.offsets[u]; e < rows.offsets[u + 1]; ++e) {
      const std::uint32_t v = rows.targets[e];
      const qvx::runtime::BellmanFordWeight w =
          qvx::runtime::bellman_ford_edge_weight(g.edge_attrs_at_positions(u, v), weight);
      if (w.use == qvx::runtime::WeightUse::Blocked) continue;
      if (!w.usable()) return UnusableEdge{u, v};
      out.targets.push_back(v);
      out.weights.push_back(w.value);
    }
    out.offsets.push_back(out.targets.size());
  }
  return std::nullopt;
}

// The potentials of the virtual-source search; none on a negative cycle.
std::optional<std::vector<double>> potentials(const WeightedCsr& csr, std::uint64_t n) {
  std::vector<double> pot(n, 0.0);
  std::vector<std::uint8_t> queued(n, 1);
  // The initial place of each node in the queue is not counted, only later returns to it.
  std::vector<std::uint64_t> enqueued(n, 0);
  std::vector<std::vector<std::uint32_t>> preds(n);
  std::vector<std::uint32_t> last(n, kNone);
  struct Pair {
    std::uint32_t a = kNone, b = kNone;
  };
  std::vector<Pair> pair(n);
  // A ring of n slots: a node is queued at most once at a time.
  std::vector<std::uint32_t> ring(n);
  for (std::uint64_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint32_t>(i);
  std::uint64_t head = 0, size = n;
  while (size != 0) {
    const std::uint32_t u = ring[head];
    head = head + 1 == n ? 0 : head + 1;
    --size;
    // Cleared before the predecessor scan, so a node listed as its own predecessor through a
    // zero-weight self-loop does not wait for itself.
    queued[u] = 0;
    bool waits = false;
    for (std::uint32_t p : preds[u])
      if (queued[p]) {
        waits = true;
        break;
      }
    if (waits) continue;
    for (std::uint64_t e = csr.offsets[u]; e < csr.offsets[u + 1]; ++e) {
      const std::uint32_t v = csr.targets[e];
      const double c = csr.weights[e] + pot[u];
      if (pot[v] > c) {
        // With edges 0 to 1 and 1 to 0 both weighing -1, node 0 lowers node 1 to -1 and stores the
        // pair {0, 1}; node 1 then offers node 0 the value -2, finds 0 in its own pair and the
        // cycle is reported.
        if (v == pair[u].a || v == pair[u].b) return std::nullopt;
        pair[v] = last[v] == u ? pair[u] : Pair{u, v};
        if (!queued[v]) {
          // size is below n here because v itself is not queued, so the write cannot land on a
          // waiting node.
          ring[(head + size) % n] = v;
          ++size;
          queued[v] = 1;
          if (++enqueued[v] == n) return std::nullopt;
        }
        pot[v] = c;
        // A strictly lower potential voids the earlier equal offers, so the list restarts with u
        // alone.
        preds[v].assign(1, u);
        last[v] = u;
      } else if (c == pot[v]) {
        preds[v].push_back(u);
      }
    }
  }
  return pot;
}

// The per-source scratch, reset in O(reached) between sources.
struct SourceScratch {
  explicit SourceScratch(std::uint64_t n) : dist(n, kInf), parent(n, kNone), settled(n, 0) {}
  std::vector<double> dist;
  std::vector<std::uint32_t> parent;
  std::vector<std::uint8_t> settled;
  std::vector<std::uint32_t> order;    // settle order
  std::vector<std::uint32_t> touched;  // every node whose distance was set
  DistanceHeap heap;
};

SourceTree search_from(const WeightedCsr& csr, std::uint32_t s, SourceScratch& sc) {
  sc.order.clear();
  sc.touched.clear();
  sc.heap.clear();
  std::uint64_t counter = 1;
  sc.dist[s] = 0.0;
  sc.touched.push_back(s);
  sc.heap.push({0.0, counter, s});
  while (auto top = sc.heap.pop()) {
    const auto u = static_cast<std::uint32_t>(top->node);
    const double d = top->distance;
    if (d > sc.dist[u] + kTie) continue;
    if (!sc.settled[u]) {
      sc.settled[u] = 1;
      sc.order.push_back(u);
    }
    for (std::uint64_t e = csr.offsets[u]; e < csr.offsets[u + 1]; ++e) {
      const std::uint32_t v = csr.targets[e];
      if (sc.settled[v]) continue;
      const double c = csr.weights[e] + d;
      if (sc.dist[v] - kTie > c) {
        // Infinity marks a node not reached yet, so this test must precede the write to dist; that
        // way a node enters touched once.
        if (sc.dist[v] == kInf) sc.touched.push_back(v);
        sc.dist[v] = c;
        sc.parent[v] = u;
        sc.heap.push({c, ++counter, v});
      }
    }
  }
  SourceTree tree;
  tree.source = s;
  // The source settles first, so order is not empty and the subtraction cannot wrap; the loop
  // starts at 1 because the source has no parent edge.
  tree.edges.reserve(sc.order.size() - 1);
  for (std::size_t i = 1; i < sc.order.size(); ++i) tree.edges.push_back({sc.parent[sc.order[i]], sc.order[i]});
  for (std::uint32_t x : sc.touched) {
    sc.dist[x] = kInf;
    sc.parent[x] = kNone;
    sc.settled[x] = 0;
  }
  return tree;
}

}  // namespace

JohnsonPaths johnson_all_pairs_paths_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  JohnsonPaths out;
  WeightedCsr csr;
  if (auto bad = read_weights(g, weight, csr)) {
    out.unusable = bad;
    return out;
  }
  const std::uint64_t n = csr.offsets.size() - 1;
  if (n > kNone) qvx::internal_failure("dense indices fit 32 bits");
  const std::optional<std::vector<double>> pot = potentials(csr, n);
  if (!pot) {
    out.negative_cycle = true;
    return out;
  }
  // A potential or a reweighted edge past the float range (sums of weights near the largest
  // float) would turn into an infinity or NaN that drops edges without a word: refused instead.
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t e = csr.offsets[u]; e < csr.offsets[u + 1]; ++e) {
      // Along a path from s to t the potentials cancel except pot[s] - pot[t], so the cheapest
      // path stays the cheapest. For potentials 0 and -1 and a weight of -1 the result is (0 -
      // (-1)) + (-1) = 0.
      const double w = ((*pot)[u] - (*pot)[csr.targets[e]]) + csr.weights[e];
      if (!std::isfinite(w)) qvx::throw_error(ErrorKind::Overflow, "path weights overflow the float range");
      csr.weights[e] = w;
    }
  SourceScratch sc(n);
  out.trees.reserve(n);
  for (std::uint64_t s = 0; s < n; ++s) out.trees.push_back(search_from(csr, static_cast<std::uint32_t>(s), sc));
  return out;
}

}  // namespace qvx::algo
