// Times the flow kernels: maximum flow corner to corner on square grids of about 1e4 and 1e5 edges
// (unit capacities) against a bare Edmonds-Karp over integer compressed rows (no key order, no
// store), and Gusfield's tree on a random graph of 200 nodes and 1000 edges.
// bench_flow.py gives the Python totals on the same shapes, beside the peer libraries.

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Node (i, j) of the k x k grid has index i * k + j. Each edge is listed once, from its
// lower-numbered end, giving 2k(k - 1) edges: 9,940 for k = 71 and 99,904 for k = 224.
Arcs grid(std::uint64_t k) {
  Arcs a;
  for (std::uint64_t i = 0; i < k; ++i)
    for (std::uint64_t j = 0; j < k; ++j) {
      const std::uint64_t u = i * k + j;
      if (j + 1 < k) a.emplace_back(u, u + 1);
      if (i + 1 < k) a.emplace_back(u, u + k);
    }
  return a;
}

// The floor: breadth-first augmenting paths over paired arcs of unit capacity.
double bare_edmonds_karp(std::uint64_t n, const Arcs& edges, std::uint64_t s, std::uint64_t t) {
  const qvx_bench::Csr c = qvx_bench::csr(n, edges, true);
  // Both arcs of an edge start with one unit, so it can carry flow either way. Pushing along one
  // moves its unit to the other (1, 1 becomes 0, 2), and their sum stays 2.
  std::vector<double> res(c.targets.size(), 1.0);
  std::vector<std::uint64_t> rev(c.targets.size());
  // Finds the position of v -> u for each arc u -> v by scanning v's row. Edges must be distinct:
  // with parallel ones the last match would win and residuals would be shared.
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t a = c.offsets[u]; a < c.offsets[u + 1]; ++a) {
      const std::uint64_t v = c.targets[a];
      for (std::uint64_t b = c.offsets[v]; b < c.offsets[v + 1]; ++b)
        if (c.targets[b] == u) rev[a] = b;
    }
  // parent[v] is the position of the arc that reached v, meaningful only while stamp[v] equals the
  // current round. Rounds start at 1, so zeroed stamps read as unvisited and need no clearing
  // between searches.
  std::vector<std::uint64_t> parent(n), stamp(n, 0), queue;
  double flow = 0.0;
  for (std::uint64_t round = 1;; ++round) {
    queue.assign(1, s);
    stamp[s] = round;
    bool reached = false;
    for (std::size_t h = 0; h < queue.size() && !reached; ++h) {
      const std::uint64_t u = queue[h];
      for (std::uint64_t a = c.offsets[u]; a < c.offsets[u + 1]; ++a) {
        const std::uint64_t v = c.targets[a];
        if (res[a] <= 0.0 || stamp[v] == round) continue;
        stamp[v] = round;
        parent[v] = a;
        if (v == t) {
          reached = true;
          break;
        }
        queue.push_back(v);
      }
    }
    // Only two arcs leave a grid corner, so two rounds push one unit each and the third stops here
    // with 2.
    if (!reached) return flow;
    double b = std::numeric_limits<double>::infinity();
    // Walks back from t: the tail of an arc is the target of its partner. The bottleneck must be
    // known before any residual changes, hence the second walk.
    for (std::uint64_t x = t; x != s; x = c.targets[rev[parent[x]]]) b = std::min(b, res[parent[x]]);
    for (std::uint64_t x = t; x != s; x = c.targets[rev[parent[x]]]) {
      res[parent[x]] -= b;
      res[rev[parent[x]]] += b;
    }
    flow += b;
  }
}

}  // namespace

int main() {
  for (const std::uint64_t k : {71u, 224u}) {
    const std::uint64_t n = k * k;
    const Arcs a = grid(k);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, a);
    const std::string s = "0", t = std::to_string(n - 1);
    double value = 0.0;
    const double kernel = best_ms([&] { value = qvx::algo::edmonds_karp_max_flow(g, s, t, "capacity", false).output->value.flow_value; });
    const double flows = best_ms([&] { qvx::algo::maximum_flow_kernel(g, s, t, "capacity"); });
    const double cut = best_ms([&] { qvx::algo::edmonds_karp_minimum_cut(g, s, t, "capacity"); });
    double bare_value = 0.0;
    // The rows and the partner table are rebuilt inside each timed call, so the bare time and the
    // ratio include that setup.
    const double bare = best_ms([&] { bare_value = bare_edmonds_karp(n, a, 0, n - 1); });
    std::printf("grid %llux%llu (%zu edges): max flow %.3f ms (value %.0f), with flows %.3f ms, cut %.3f ms; bare %.3f ms "
                "(value %.0f); ratio %.2f\n",
                static_cast<unsigned long long>(k), static_cast<unsigned long long>(k), a.size(), kernel, value, flows,
                cut, bare, bare_value, kernel / bare);
  }
  const auto edges = qvx_bench::distinct_pairs(200, 1000);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(200), edges);
  const double tree = best_ms([&] { qvx::algo::gomory_hu_tree_kernel(g, "capacity"); }, 3);
  std::printf("gomory_hu_tree 200 nodes, 1000 edges: %.3f ms\n", tree);
  return 0;
}
