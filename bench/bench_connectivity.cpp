// Times the node-connectivity flow cores and kernels on random simple graphs of 1e3 and 1e4 edges
// (n = m / 5), undirected and directed: the split network build, one split-node maximum flow
// between two non-adjacent nodes in it and the same flow over the store's rows (what the kernels
// run), one bounded preflow-push flow, the whole-graph node_connectivity
// and minimum_node_cut kernels, and per examined pair the cost of the whole-graph cut (one full
// flow per pair, every pair starting from no flow). bench_connectivity.py gives the Python
// totals beside igraph.

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/connectivity/connectivity.hpp"
#include "algorithms/connectivity/preflow.hpp"
#include "algorithms/connectivity/split_network.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;
using namespace qvx::algo;

// m distinct arcs among n nodes, each pair once in a random orientation.
Arcs random_arcs(std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Arcs out;
  while (out.size() < m) {
    auto u = pick(rng), v = pick(rng);
    if (u == v || !seen.insert({std::min(u, v), std::max(u, v)}).second) continue;
    out.emplace_back(u, v);
  }
  return out;
}

void row(const char* what, std::uint64_t m, double ms, const char* extra = "") {
  char label[96];
  std::snprintf(label, sizeof label, "%s, m=%llu", what, static_cast<unsigned long long>(m));
  std::printf("%-60s %10.3f ms %s\n", label, ms, extra);
}

// Two nodes that are not adjacent (either way), for the one-pair flows.
template <class Store>
std::pair<std::uint64_t, std::uint64_t> far_pair(const Store& g) {
  const std::uint64_t n = g.node_count();
  for (std::uint64_t t = n - 1; t > 0; --t)
    if (!g.has_edge_dense(0, t) && !g.has_edge_dense(t, 0)) return {0, t};
  return {0, 1};
}

template <class Store, class Build>
void flow_rows(const Store& g, std::uint64_t m, const char* kind, Build&& build) {
  const CanonicalRanks ranks = canonical_ranks(g.node_table());
  const auto [s, t] = far_pair(g);
  char label[64];
  std::snprintf(label, sizeof label, "%s canonical ranks", kind);
  row(label, m, best_ms([&] { (void)canonical_ranks(g.node_table()); }, 5));
  std::snprintf(label, sizeof label, "%s split network build", kind);
  row(label, m, best_ms([&] { (void)build(g, ranks); }, 5));
  NodeSplitNetwork net = build(g, ranks);
  SplitFlowScratch scratch;
  FlowWorkCounters work;
  double value = 0;
  std::snprintf(label, sizeof label, "%s split flow, one pair (reset + flow)", kind);
  row(label, m, best_ms([&] {
        net.reset();
        value = node_split_max_flow(net, out_copy(s), in_copy(t), work, scratch);
      }, 5));
  std::printf("    (value %.0f)\n", value);
  // What the kernels run: the same flow over the store's rows, nothing built.
  std::uint64_t count = 0;
  std::snprintf(label, sizeof label, "%s row flow, one pair (SplitPairs)", kind);
  row(label, m, best_ms([&] {
        SplitPairs pairs(g);
        count = pairs.connectivity(s, t, false, work);
      }, 5));
  std::printf("    (value %llu)\n", static_cast<unsigned long long>(count));
  std::size_t cut = 0;
  std::snprintf(label, sizeof label, "%s row flow and sink-side cut, one pair", kind);
  row(label, m, best_ms([&] {
        SplitPairs pairs(g);
        cut = pairs.sink_side_cut(s, t, work).size();
      }, 5));
  std::printf("    (cut of %zu nodes)\n", cut);
}

}  // namespace

int main() {
  std::printf("%-60s %13s\n", "case (n = m / 5)", "time");
  for (const std::uint64_t m : {std::uint64_t{1000}, std::uint64_t{10000}}) {
    const std::uint64_t n = m / 5;
    const Arcs arcs = random_arcs(n, m);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);

    flow_rows(g, m, "Graph", [](const qvx_classes::Graph& x, const CanonicalRanks& r) {
      return build_node_split_network(x, r);
    });
    const auto [s, t] = far_pair(g);
    const IndexedSplitNetwork inet = build_indexed_split_network(g, 10.0);
    row("Graph indexed network build", m, best_ms([&] { (void)build_indexed_split_network(g, 10.0); }, 5));
    PreflowScratch ps;
    row("Graph preflow, one pair (cutoff 10)", m,
        best_ms([&] { (void)preflow_push_local_connectivity(inet, s, t, 10, ps); }, 5));
    KernelOutput<std::uint64_t> nc{};
    row("Graph node_connectivity (whole graph)", m, best_ms([&] { nc = global_node_connectivity_kernel(g); }, 3));
    std::printf("    (value %llu)\n", static_cast<unsigned long long>(nc.value));
    KernelOutput<NodeCut> cut{};
    const double cut_ms = best_ms([&] { cut = global_minimum_node_cut(g); }, 3);
    row("Graph minimum_node_cut (whole graph)", m, cut_ms);
    std::printf("    (cut of %zu nodes)\n", cut.value.size());

    flow_rows(d, m, "DiGraph", [](const qvx_classes::DiGraph& x, const CanonicalRanks& r) {
      return build_node_split_network_directed(x, r);
    });
    KernelOutput<std::uint64_t> dnc{};
    row("DiGraph node_connectivity (whole graph)", m,
        best_ms([&] { dnc = node_connectivity_directed_global(d); }, 3));
    std::printf("    (value %llu)\n", static_cast<unsigned long long>(dnc.value));
    KernelOutput<NodeCut> dcut{};
    row("DiGraph minimum_node_cut (whole graph)", m, best_ms([&] { dcut = global_minimum_node_cut_directed(d); }, 3));
    std::printf("    (cut of %zu nodes)\n", dcut.value.size());
  }
  return 0;
}
