// Times the flow kernels: maximum flow corner to corner on square grids of about 1e4 and 1e5 edges
// (unit capacities) against a bare Edmonds-Karp over integer compressed rows (no key order, no
// store), and Gusfield's tree on a random graph of 200 nodes and 1000 edges.
// Then the minimum-cost kernels over flat arrays (the floor of the Python calls): successive shortest
// paths on a transport instance of 25 x 40 = 1000 edges and the integer network simplex on 10^4
// nodes and 10^5 edges, both drawn from the generator bench_flow.py repeats.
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
  std::vector<double> res(c.targets.size(), 1.0);
  std::vector<std::uint64_t> rev(c.targets.size());
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t a = c.offsets[u]; a < c.offsets[u + 1]; ++a) {
      const std::uint64_t v = c.targets[a];
      for (std::uint64_t b = c.offsets[v]; b < c.offsets[v + 1]; ++b)
        if (c.targets[b] == u) rev[a] = b;
    }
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
    if (!reached) return flow;
    double b = std::numeric_limits<double>::infinity();
    for (std::uint64_t x = t; x != s; x = c.targets[rev[parent[x]]]) b = std::min(b, res[parent[x]]);
    for (std::uint64_t x = t; x != s; x = c.targets[rev[parent[x]]]) {
      res[parent[x]] -= b;
      res[rev[parent[x]]] += b;
    }
    flow += b;
  }
}

// A 64-bit LCG whose high bits bench_flow.py draws the same way.
struct Lcg {
  std::uint64_t x;
  std::uint64_t next(std::uint64_t bound) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return (x >> 33) % bound;
  }
};

// 25 supplies of 100 each, 40 sinks sharing 2500, every supply joined to every sink with capacity
// 10..49 and cost 1..100; nodes 0..24 the supplies.
qvx::algo::CostNetwork transport() {
  Lcg r{84};
  qvx::algo::CostNetwork net;
  for (int i = 0; i < 25; ++i) net.supply.push_back(100.0);
  for (int j = 0; j < 40; ++j) net.supply.push_back(-(j < 20 ? 62.0 : 63.0));
  for (std::uint64_t i = 0; i < 25; ++i)
    for (std::uint64_t j = 0; j < 40; ++j) {
      const double c = static_cast<double>(10 + r.next(40));
      const double w = static_cast<double>(1 + r.next(100));
      net.arcs.push_back({i, 25 + j, c, w});
    }
  return net;
}

struct SimplexInput {
  std::vector<std::int64_t> demands, cap, wt;
  std::vector<std::uint64_t> src, tgt;
};

// n nodes on a cycle of infinite edges (so every demand can be met) plus random edges up to m,
// capacity 1..1000 (1000 infinite), cost 1..1000; n / 10 supplies of 50 and as many demands.
SimplexInput simplex_input(std::uint64_t n, std::uint64_t m) {
  Lcg r{1984};
  SimplexInput in;
  in.demands.assign(n, 0);
  for (std::uint64_t v = 0; v < n; ++v) {
    in.src.push_back(v);
    in.tgt.push_back((v + 1) % n);
    in.cap.push_back(std::numeric_limits<std::int64_t>::max());
    in.wt.push_back(static_cast<std::int64_t>(1 + r.next(1000)));
  }
  while (in.src.size() < m) {
    const std::uint64_t u = r.next(n), v = r.next(n);
    if (u == v) continue;
    in.src.push_back(u);
    in.tgt.push_back(v);
    const auto c = static_cast<std::int64_t>(1 + r.next(1000));
    in.cap.push_back(c >= 1000 ? std::numeric_limits<std::int64_t>::max() : c);
    in.wt.push_back(static_cast<std::int64_t>(1 + r.next(1000)));
  }
  for (std::uint64_t k = 0; k < n / 10; ++k) {
    in.demands[r.next(n)] -= 50;
    in.demands[r.next(n)] += 50;
  }
  return in;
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

  const qvx::algo::CostNetwork net = transport();
  double cost = 0.0;
  const double ssp = best_ms([&] { cost = qvx::algo::min_cost_flow_kernel(net).value.total_cost; });
  std::printf("min_cost_flow kernel, transport 25 x 40 (1000 edges): %.3f ms (status %d, cost %.0f)\n", ssp,
              static_cast<int>(qvx::algo::min_cost_flow_kernel(net).value.status), cost);
  const SimplexInput in = simplex_input(10000, 100000);
  qvx::algo::NetworkSimplexResult ns;
  const double simplex =
      best_ms([&] { ns = qvx::algo::network_simplex_int_kernel(in.demands, in.src, in.tgt, in.cap, in.wt); }, 3);
  std::printf("network_simplex_int kernel, 10000 nodes, %zu edges: %.3f ms (status %lld, cost %lld)\n",
              in.src.size(), simplex, static_cast<long long>(ns.status), static_cast<long long>(ns.cost));
  return 0;
}
