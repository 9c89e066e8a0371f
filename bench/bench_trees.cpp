// Times the spanning-forest kernels on a random graph of 10^6 edges (n = 10^5, random float weights)
// against bare loops over plain arrays: a stable comparison sort of (weight, u, v) with a union-find
// (the floor Kruskal's kernel is measured by; its radix sort should put it below), and Prim's search
// with a binary heap over compressed rows. bench_trees.py gives the Python totals beside the peers.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "algorithms/trees/tree_queries.hpp"
#include "algorithms/trees/trees.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Node numbers are narrowed to 32 bits in the bare loops below, so this count must stay under
// 2^32.
constexpr std::uint64_t kNodes = 100000;
constexpr std::uint64_t kEdges = 1000000;

// weights[i] belongs to arcs[i]; the two vectors must keep the same length and order.
struct WeightedArcs {
  Arcs arcs;
  std::vector<double> weights;
};

// The generator has a fixed seed, so repeated runs of one build time the same weights, each in [0,
// 1).
WeightedArcs random_weighted() {
  WeightedArcs w{qvx_bench::distinct_pairs(kNodes, kEdges), {}};
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  for (std::size_t i = 0; i < w.arcs.size(); ++i) w.weights.push_back(d(rng));
  return w;
}

// All nodes go in before the first edge, in number order, so a node that no arc touches still
// exists and the order does not depend on which arc mentions a node first.
qvx_classes::Graph store_of(const WeightedArcs& w) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  const auto names = qvx_bench::number_names(kNodes);
  for (const auto& s : names) g.add_node(s, qvx::runtime::AttrMap());
  for (std::size_t i = 0; i < w.arcs.size(); ++i) {
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_float(w.weights[i]));
    g.add_edge(names[w.arcs[i].first], names[w.arcs[i].second], std::move(m));
  }
  return g;
}

// Root lookup with path halving: each step points x at its grandparent, so a lookup also shortens
// the chain and needs p mutable. With p = {0, 0, 1, 2}, find(3) sets p[3] = 1, moves to 1, and
// returns 0, leaving p = {0, 0, 1, 1}.
std::uint64_t find(std::vector<std::uint32_t>& p, std::uint64_t x) {
  while (p[x] != x) {
    p[x] = p[p[x]];
    x = p[x];
  }
  return x;
}

// Returns the number of forest edges, which is kNodes minus the number of components.
std::size_t bare_kruskal(const WeightedArcs& w) {
  std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> cand;
  cand.reserve(w.arcs.size());
  for (std::size_t i = 0; i < w.arcs.size(); ++i)
    cand.emplace_back(w.weights[i], static_cast<std::uint32_t>(w.arcs[i].first),
                      static_cast<std::uint32_t>(w.arcs[i].second));
  // Only the weight is compared, so stability is what keeps arcs of equal weight in input order.
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<std::uint32_t> parent(kNodes);
  std::iota(parent.begin(), parent.end(), 0u);
  std::size_t taken = 0;
  for (const auto& [x, u, v] : cand) {
    const auto ru = find(parent, u), rv = find(parent, v);
    // Equal roots mean the endpoints are already connected and this edge would close a cycle.
    if (ru == rv) continue;
    // Roots are linked without rank or size; the halving in find is what keeps the chains short.
    parent[ru] = static_cast<std::uint32_t>(rv);
    // A spanning tree has kNodes - 1 edges, so a connected graph can skip its heavier candidates.
    // A disconnected one never reaches the count and scans the whole list.
    if (++taken == kNodes - 1) break;
  }
  return taken;
}

// by_target[p] must be the weight of the row entry c.targets[p]. The result counts settled nodes,
// roots included, so it is kNodes whatever the components, unlike the edge count of bare_kruskal.
std::size_t bare_prim(const qvx_bench::Csr& c, const std::vector<double>& by_target) {
  using Item = std::pair<double, std::uint32_t>;
  // std::greater turns the default max-heap into a min-heap; equal weights pop the smaller node
  // number first.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  std::vector<std::uint8_t> seen(kNodes, 0);
  std::size_t taken = 0;
  // Each node still unseen here starts a new component, which makes the result a forest on a
  // disconnected graph.
  for (std::uint64_t s = 0; s < kNodes; ++s) {
    if (seen[s] != 0) continue;
    heap.push({0.0, static_cast<std::uint32_t>(s)});
    while (!heap.empty()) {
      // The top is copied before pop, which destroys the heap's element.
      const auto [d, u] = heap.top();
      heap.pop();
      // Entries are not updated in place. A node pushed at 0.7 and later at 0.2 is settled by the
      // 0.2 entry, and the 0.7 one is dropped here when it surfaces.
      if (seen[u] != 0) continue;
      seen[u] = 1;
      ++taken;
      for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p)
        if (seen[c.targets[p]] == 0) heap.push({by_target[p], c.targets[p]});
    }
  }
  return taken;
}

}  // namespace

// The tree queries' kernels alone, the floor of bench_trees.py's tree-query rows: random recursive
// trees (parent of i uniform below i), labelled 0..n-1.
static void tree_queries(std::size_t& sink) {
  // Every arc runs from a lower number to a higher one, so there are no cycles and node 0 is the
  // root; i = 1 always gets parent 0. That is why the ancestor query below starts from "0".
  const auto tree_arcs = [](std::uint64_t n) {
    std::mt19937_64 rng(7);
    qvx_bench::Arcs a;
    for (std::uint64_t i = 1; i < n; ++i) a.emplace_back(rng() % i, i);
    return a;
  };
  const std::uint64_t big = 1'000'000;
  const qvx_bench::Arcs arcs = tree_arcs(big);
  const auto names = qvx_bench::number_names(big);
  const auto ug = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
  const auto dg = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
  // Computed once outside the timed bodies, so the decoding row does not include the encoding.
  const auto seq = qvx::algo::to_prufer_sequence_kernel(ug).value;
  std::printf("%-40s %9.2f ms\n", "to_prufer_sequence_kernel 1e6",
              best_ms([&] { sink += qvx::algo::to_prufer_sequence_kernel(ug).value.size(); }, 5));
  std::printf("%-40s %9.2f ms\n", "from_prufer_sequence_kernel 1e6",
              best_ms([&] { sink += qvx::algo::from_prufer_sequence_kernel(seq).value.size(); }, 5));
  std::vector<qvx::algo::KeyPair> pairs;
  std::mt19937_64 rng(3);
  // Draws are with replacement: a pair can repeat or name the same node twice.
  for (int i = 0; i < 100'000; ++i) pairs.emplace_back(names[rng() % big], names[rng() % big]);
  std::printf("%-40s %9.2f ms\n", "tree_all_pairs_lca_kernel 1e6, 1e5 pairs",
              best_ms([&] { sink += qvx::algo::tree_all_pairs_lca_kernel(dg, "0", &pairs).size(); }, 5));
  const std::uint64_t small = 100'000;
  const auto sg = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(small), tree_arcs(small));
  std::printf("%-40s %9.2f ms\n", "tree_broadcast_time_kernel 1e5",
              best_ms([&] { sink += *qvx::algo::tree_broadcast_time_kernel(sg, std::nullopt); }, 5));
}

// The branchings' kernels alone, the floor of bench_trees.py's branching rows, on the same inputs:
// both draw them from one 64-bit LCG. The first 100 arborescences of a DiGraph of 10^3 edges
// (n = 100: a random recursive tree plus random arcs, weights in [0.5, 1.5)), and the branching plan
// of 10^5 random arcs over 2 * 10^4 ids.
struct Lcg {
  std::uint64_t x;
  std::uint64_t next() {
    // Unsigned arithmetic wraps, which gives the modulus 2^64 without a division.
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a power-of-two modulus have short periods, so 11 are dropped; the remaining
    // 53 fit a double exactly.
    return x >> 11;
  }
  // The divisor is 2^53, so the result lies in [0, 1) and never rounds up to 1.
  double unit() { return static_cast<double>(next()) / 9007199254740992.0; }
};

static void branchings(std::size_t& sink) {
  const std::uint64_t n = 100, m = 1000;
  Lcg rng{5};
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  qvx_bench::Arcs arcs;
  // The tree arcs come first so that node 0 reaches every node and at least one spanning
  // arborescence exists.
  for (std::uint64_t i = 1; i < n; ++i) {
    arcs.emplace_back(rng.next() % i, i);
    seen.insert(arcs.back());
  }
  // Self-loops and repeated arcs are redrawn, while the reverse of an arc is allowed. The loop can
  // end because m = 1000 is below the n * (n - 1) = 9900 possible arcs.
  while (arcs.size() < m) {
    const std::uint64_t u = rng.next() % n, v = rng.next() % n;
    if (u != v && seen.insert({u, v}).second) arcs.emplace_back(u, v);
  }
  const auto names = qvx_bench::number_names(n);
  qvx_classes::DiGraph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& name : names) g.add_node(name, qvx::runtime::AttrMap());
  for (const auto& [u, v] : arcs) {
    qvx::runtime::AttrMap a;
    // Weights continue the stream that drew the arcs, so drawing them earlier would change both.
    a.insert("weight", qvx::runtime::CgseValue::from_float(0.5 + rng.unit()));
    g.add_edge(names[u], names[v], std::move(a));
  }
  std::printf("%-40s %9.2f ms\n", "enumerate_spanning_arborescences 100", best_ms([&] {
                sink += qvx::algo::enumerate_spanning_arborescences(g, "weight", true, 100, {}, {})
                            .arborescences.size();
              }, 3));
  Lcg prng{9};
  std::vector<qvx::algo::PlanEdge> plan_edges(100'000);
  // Three separate passes fix the draw order: all sources, then all targets, then all weights.
  // Merging the loops would produce a different input. Self-loops and repeats are kept here.
  for (auto& e : plan_edges) e.source = prng.next() % 20'000;
  for (auto& e : plan_edges) e.target = prng.next() % 20'000;
  for (auto& e : plan_edges) e.weight = prng.unit();
  std::printf("%-40s %9.2f ms\n", "branching plan kernel 1e5", best_ms([&] {
                sink += qvx::algo::rodozezu_maximum_branching_plan_kernel(plan_edges).plan->branching_keys.size();
              }, 5));
}

int main(int argc, char** argv) {
  // Timed bodies add their result sizes to a sink that is printed at the end, so the optimiser
  // cannot discard the work.
  std::size_t branch_sink = 0;
  // This argument avoids building the large weighted graph. The inputs match those of a full run,
  // since branchings seeds its own generators.
  if (argc > 1 && std::string(argv[1]) == "branchings") {
    branchings(branch_sink);
    std::printf("(%zu)\n", branch_sink);
    return 0;
  }
  const WeightedArcs w = random_weighted();
  const qvx_classes::Graph g = store_of(w);
  // The rows' weights in row order, for the bare Prim.
  const qvx_bench::Csr c = qvx_bench::csr(kNodes, w.arcs, true);
  std::vector<double> by_target(c.targets.size());
  {
    // fill[x] is the next free slot of row x. With offsets {0, 2, 3, 4} and arcs (0,1), (0,2), the
    // first weight goes to slots 0 and 2, the second to 1 and 3. This matches c.targets only while
    // the rows are filled in arc order too.
    std::vector<std::uint64_t> fill(c.offsets.begin(), c.offsets.end() - 1);
    for (std::size_t i = 0; i < w.arcs.size(); ++i) {
      by_target[fill[w.arcs[i].first]++] = w.weights[i];
      by_target[fill[w.arcs[i].second]++] = w.weights[i];
    }
  }
  // Every node is offered as a start, in the order bare_prim tries them.
  std::vector<std::uint64_t> start(kNodes);
  std::iota(start.begin(), start.end(), 0u);
  std::size_t sink = 0;
  std::printf("n=%llu m=%llu\n", static_cast<unsigned long long>(kNodes), static_cast<unsigned long long>(kEdges));
  std::printf("%-40s %9.2f ms\n", "kruskal_mst",
              best_ms([&] { sink += qvx::algo::kruskal_mst(g, "weight").value.edges.size(); }, 5));
  std::printf("%-40s %9.2f ms\n", "kruskal_max_st",
              best_ms([&] { sink += qvx::algo::kruskal_max_st(g, "weight").value.edges.size(); }, 5));
  std::printf("%-40s %9.2f ms\n", "bare stable sort + union-find", best_ms([&] { sink += bare_kruskal(w); }, 5));
  std::printf("%-40s %9.2f ms\n", "prim_spanning_edges_kernel", best_ms([&] {
                sink += qvx::algo::prim_spanning_edges_kernel(g, "weight", true, start, false)->size();
              }, 5));
  std::printf("%-40s %9.2f ms\n", "bare prim (binary heap, csr)", best_ms([&] { sink += bare_prim(c, by_target); }, 5));
  tree_queries(sink);
  branchings(sink);
  std::printf("(%zu)\n", sink);
}
