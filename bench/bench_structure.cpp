// Times the structural kernels against bare passes over compressed rows: on a random Graph of 10^6
// edges (n = 10^5) the degree pass (is_regular, isolates, the histogram), s_metric and the
// rich-club counts; bipartite_sets on a random tree of 10^6 nodes against a bare breadth-first
// colouring, with the share of the node-key sort it must pay; common_neighbors and non_neighbors of
// the busiest node; non_edges on 3000 nodes; is_tournament on a 2000-node tournament.
// bench_structure.py gives the Python totals beside the peer libraries.

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "algorithms/structure/structure.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

void row(const char* what, double ms) { std::printf("%-52s %10.3f ms\n", what, ms); }

// A node's degree is the length of its row, the gap between neighbouring offsets, so offsets must
// hold n + 1 entries. Offsets 0, 2, 5 give degrees 2 and 3.
std::vector<std::uint64_t> degrees(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint64_t> d(n);
  for (std::uint64_t i = 0; i < n; ++i) d[i] = c.offsets[i + 1] - c.offsets[i];
  return d;
}

// Adds the product of the end degrees over the listed pairs: a pair whose ends have degrees 3 and
// 4 adds 12. The factors become doubles before they are multiplied, so the product is not formed
// in integers.
double bare_s_metric(const qvx_bench::Csr& c, const Arcs& a, std::uint64_t n) {
  const auto d = degrees(c, n);
  double s = 0.0;
  for (auto [u, v] : a) s += static_cast<double>(d[u]) * static_cast<double>(d[v]);
  return s;
}

// Colours each component breadth-first with 0 and 1 and returns how many nodes got 0. Edges
// between equal colours are not looked for, so the count is the size of one side only when the
// graph is bipartite, as the tree passed in main is.
std::size_t bare_colouring(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::int8_t> colour(n, -1);
  std::vector<std::uint32_t> q;
  // A node enters the queue at most once, so n places suffice and the pushes never reallocate.
  q.reserve(n);
  std::size_t first = 0;
  for (std::uint64_t s = 0; s < n; ++s) {
    // A node that already has a colour was reached from an earlier start. The others each begin a
    // new component with colour 0.
    if (colour[s] >= 0) continue;
    colour[s] = 0;
    q.assign(1, static_cast<std::uint32_t>(s));
    // The vector serves as a queue with h as its head. Its size is read again on each turn because
    // the body appends to it.
    for (std::size_t h = 0; h < q.size(); ++h) {
      const auto u = q[h];
      if (colour[u] == 0) ++first;
      for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p)
        if (colour[c.targets[p]] < 0) {
          // The colour is set when the node is found, not when it is taken from the queue, so a
          // second neighbour cannot queue it again. 1 - colour swaps 0 and 1.
          colour[c.targets[p]] = static_cast<std::int8_t>(1 - colour[u]);
          q.push_back(c.targets[p]);
        }
    }
  }
  return first;
}

// Each node v from 1 on is joined to one uniformly chosen earlier node, which gives n - 1 edges, a
// connected graph and no cycle. The fixed seed repeats the same tree on each run. n must be at
// least 1, since n - 1 is unsigned.
Arcs random_tree(std::uint64_t n) {
  std::mt19937_64 rng(3);
  Arcs a;
  a.reserve(n - 1);
  for (std::uint64_t v = 1; v < n; ++v) a.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, v - 1)(rng), v);
  return a;
}

}  // namespace

int main() {
  constexpr std::uint64_t n = 100000, m = 1000000;
  const auto names = qvx_bench::number_names(n);
  // The store and the compressed rows are built from this one list, so the kernels and the bare
  // passes work on the same edges.
  const Arcs arcs = qvx_bench::distinct_pairs(n, m);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
  const qvx_bench::Csr c = qvx_bench::csr(n, arcs, true);
  // Collects something from each timed result and is printed at the end, so the work cannot be
  // dropped as unused. Boolean results add 0 or 1.
  double sink = 0.0;
  std::printf("Graph n=%llu m=%llu\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(m));
  row("is_regular_undirected", best_ms([&] { sink += qvx::algo::is_regular_undirected(g); }));
  row("isolate_indices", best_ms([&] { sink += qvx::algo::isolate_indices(g).size(); }));
  row("degree_histogram_kernel", best_ms([&] { sink += qvx::algo::degree_histogram_kernel(g).size(); }));
  row("bare degree pass", best_ms([&] { sink += degrees(c, n).back(); }));
  row("s_metric_kernel", best_ms([&] { sink += qvx::algo::s_metric_kernel(g); }));
  row("bare s_metric", best_ms([&] { sink += bare_s_metric(c, arcs, n); }));
  row("rich_club_coefficient_kernel", best_ms([&] { sink += qvx::algo::rich_club_coefficient_kernel(g).size(); }, 3));

  // The busiest node's neighbourhood queries.
  const auto d = degrees(c, n);
  // On a tie max_element returns the first maximum, so the lowest index is taken.
  const std::uint64_t hub = static_cast<std::uint64_t>(std::max_element(d.begin(), d.end()) - d.begin());
  // The first entry of the hub's row. The row cannot be empty, because the graph has edges and the
  // hub has the largest degree.
  const std::uint64_t next = c.targets[c.offsets[hub]];
  row("common_neighbors_kernel (busiest node, a neighbour)",
      best_ms([&] { sink += qvx::algo::common_neighbors_kernel(g, names[hub], names[next]).size(); }));
  row("non_neighbors_kernel (busiest node)",
      best_ms([&] { sink += qvx::algo::non_neighbors_kernel(g, names[hub]).size(); }));
  row("dense_indices_by_node_key (all nodes: the sort share)",
      best_ms([&] { sink += qvx::algo::dense_indices_by_node_key(g.node_table()).size(); }, 3));

  constexpr std::uint64_t tn = 1000000;
  const auto tree_names = qvx_bench::number_names(tn);
  const Arcs tree = random_tree(tn);
  const auto t = qvx_bench::index_store<qvx_classes::Graph>(tree_names, tree);
  const qvx_bench::Csr tc = qvx_bench::csr(tn, tree, true);
  std::printf("random tree n=%llu\n", static_cast<unsigned long long>(tn));
  row("bipartite_sets_kernel", best_ms([&] { sink += qvx::algo::bipartite_sets_kernel(t).value.first.size(); }, 3));
  // Timed by itself on the same tree, to be set against the kernel's total in the row above.
  row("  of which dense_indices_by_node_key",
      best_ms([&] { sink += qvx::algo::dense_indices_by_node_key(t.node_table()).size(); }, 3));
  row("bare breadth-first colouring", best_ms([&] { sink += bare_colouring(tc, tn); }, 3));

  constexpr std::uint64_t en = 3000;
  const auto e_names = qvx_bench::number_names(en);
  // 3000 nodes form 3000 * 2999 / 2 = 4,498,500 unordered pairs and at most 9000 of them are
  // joined, so the size of the output dominates here, not the number of edges.
  const auto e = qvx_bench::index_store<qvx_classes::Graph>(e_names, qvx_bench::distinct_pairs(en, 3 * en));
  row("non_edges_kernel (3000 nodes, 9000 edges)", best_ms([&] { sink += qvx::algo::non_edges_kernel(e).size(); }, 3));

  constexpr std::uint64_t rn = 2000;
  Arcs tour;
  std::mt19937_64 rng(5);
  // Visiting v > u meets each unordered pair once, and one random bit picks the direction. That
  // makes 2000 * 1999 / 2 = 1,999,000 arcs with exactly one per pair, so the graph is a tournament
  // and no missing or doubled pair can end the check early.
  for (std::uint64_t u = 0; u < rn; ++u)
    for (std::uint64_t v = u + 1; v < rn; ++v) (rng() & 1) != 0 ? tour.emplace_back(u, v) : tour.emplace_back(v, u);
  const auto r = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(rn), tour);
  row("is_tournament_kernel (2000 nodes)", best_ms([&] { sink += qvx::algo::is_tournament_kernel(r); }));
  std::printf("(%g)\n", sink);
}
