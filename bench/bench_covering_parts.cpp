// Times the colouring and dominating-set kernels without Python against the rules as stated, each
// pass rescanning every node (dense arrays over compressed rows, the same tie rules), on random
// Graphs of 1e4 and 1e5 edges (n = m / 10): what the heaps and the kept-up-to-date gains save. Each
// line also says whether the two results are the same. bench_covering_parts.py gives the Python
// totals beside the peer libraries.

#include <cstdio>
#include <set>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/covering/covering.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::best_ms;
using qvx_bench::Csr;

// Counts a self-loop twice, as the usual degree does: csr enters a loop in its node's row once, so
// the row length gets one more for each entry equal to v. A row of v holding v and w gives 2 + 1 =
// 3.
std::uint64_t degree(const Csr& c, std::uint64_t v) {
  std::uint64_t d = c.offsets[v + 1] - c.offsets[v];
  for (auto p = c.offsets[v]; p != c.offsets[v + 1]; ++p) d += c.targets[p] == v;
  return d;
}

// Saturation, then degree, then the smallest rank; every step recounts every uncoloured node.
std::vector<std::uint64_t> rescanning_dsatur(const Csr& c, std::uint64_t n, const std::vector<std::uint32_t>& rank) {
  std::vector<std::uint64_t> color(n, ~0ull), order;
  // Indexed by colour, this lets one table count distinct neighbour colours without being cleared.
  // The mark v * n + step differs for every pair of node and step because step stays below n: with
  // n = 1000, node 2 at step 5 writes 2005. A colour met again in the same row already carries the
  // mark and is not counted twice.
  std::vector<std::uint64_t> stamp(n + 1, ~0ull);
  for (std::uint64_t step = 0; step < n; ++step) {
    std::uint64_t best = n, best_sat = 0, best_deg = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
      if (color[v] != ~0ull) continue;
      std::uint64_t sat = 0;
      for (auto p = c.offsets[v]; p != c.offsets[v + 1]; ++p) {
        const auto k = color[c.targets[p]];
        if (k != ~0ull && stamp[k] != v * n + step) {
          stamp[k] = v * n + step;
          ++sat;
        }
      }
      const std::uint64_t d = degree(c, v);
      // The test best == n takes the first uncoloured node unconditionally, so an isolated node
      // with saturation and degree 0 can still be chosen. It also short-circuits before rank[best]
      // could be read with best out of range.
      if (best == n || sat > best_sat || (sat == best_sat && (d > best_deg || (d == best_deg && rank[v] < rank[best])))) {
        best = v;
        best_sat = sat;
        best_deg = d;
      }
    }
    std::set<std::uint64_t> taken;
    for (auto p = c.offsets[best]; p != c.offsets[best + 1]; ++p)
      if (color[c.targets[p]] != ~0ull) taken.insert(color[c.targets[p]]);
    // The smallest colour absent from the neighbours: taken = {0, 1, 3} gives 2. A node has fewer
    // than n neighbours other than itself, so the colour stays below n and within stamp.
    std::uint64_t k = 0;
    while (taken.count(k)) ++k;
    color[best] = k;
    order.push_back(best);
  }
  return order;
}

// Greedy choice by full rescan: each round takes the undominated node that would newly dominate
// the most nodes, itself included. Only undominated nodes are candidates, so no two picks are
// adjacent. Each round dominates at least the pick itself, which is why the loop ends. The result
// is in pick order, not sorted.
std::vector<std::uint64_t> rescanning_dominating(const Csr& c, std::uint64_t n) {
  std::vector<std::uint8_t> dominated(n, 0);
  std::vector<std::uint64_t> out;
  for (std::uint64_t count = 0; count < n;) {
    std::uint64_t best = n, best_score = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
      if (dominated[v]) continue;
      std::uint64_t s = 1;
      for (auto p = c.offsets[v]; p != c.offsets[v + 1]; ++p) s += dominated[c.targets[p]] == 0;
      // The strict comparison leaves ties with the lowest position. Any undominated node scores at
      // least 1, so best is set in every round.
      if (s > best_score) best_score = s, best = v;
    }
    out.push_back(best);
    if (!dominated[best]) dominated[best] = 1, ++count;
    for (auto p = c.offsets[best]; p != c.offsets[best + 1]; ++p)
      if (!dominated[c.targets[p]]) dominated[c.targets[p]] = 1, ++count;
  }
  return out;
}

// Grows one connected set from a start node: each round adds the neighbour of a member that
// dominates the most new nodes. Being dominated does not make a node a member, hence the two
// tables. The result is in ascending position, the order of the set.
std::vector<std::uint64_t> rescanning_connected_dominating(const Csr& c, std::uint64_t n) {
  std::uint64_t start = 0;
  // Using >= rather than > makes the last node of greatest row length the start: lengths 3, 5, 5
  // select position 2.
  for (std::uint64_t v = 1; v < n; ++v)
    if (c.offsets[v + 1] - c.offsets[v] >= c.offsets[start + 1] - c.offsets[start]) start = v;
  std::vector<std::uint8_t> member(n, 0), dominated(n, 0);
  std::set<std::uint64_t> members{start};
  member[start] = 1;
  std::uint64_t count = 0;
  auto dominate = [&](std::uint64_t v) {
    if (!dominated[v]) dominated[v] = 1, ++count;
  };
  dominate(start);
  for (auto p = c.offsets[start]; p != c.offsets[start + 1]; ++p) dominate(c.targets[p]);
  while (count < n) {
    std::uint64_t best = n, best_gain = 0;
    for (const auto m : members)
      for (auto p = c.offsets[m]; p != c.offsets[m + 1]; ++p) {
        const std::uint64_t x = c.targets[p];
        if (member[x]) continue;
        std::uint64_t gain = dominated[x] == 0;
        for (auto q = c.offsets[x]; q != c.offsets[x + 1]; ++q) gain += dominated[c.targets[q]] == 0;
        // A tie stays with the first candidate met, and members are walked in ascending position,
        // then in row order. Changing either order can change the set that comes out.
        if (gain > best_gain) best_gain = gain, best = x;
      }
    // No candidate gains anything when the undominated nodes lie in other components; without this
    // exit the loop would never end.
    if (best == n) break;
    dominate(best);
    for (auto p = c.offsets[best]; p != c.offsets[best + 1]; ++p) dominate(c.targets[p]);
    members.insert(best);
    member[best] = 1;
  }
  return {members.begin(), members.end()};
}

}  // namespace

int main() {
  for (const std::uint64_t m : {10'000ull, 100'000ull}) {
    const std::uint64_t n = m / 10;
    qvx_bench::Arcs arcs = qvx_bench::distinct_pairs(n, m);
    // A path through every node makes it connected, for the last case; pairs already drawn are
    // not repeated, as the store would not repeat them in its rows.
    std::set<std::pair<std::uint64_t, std::uint64_t>> drawn(arcs.begin(), arcs.end());
    // distinct_pairs stores the smaller number first, so {v, v + 1} is in the form that drawn can
    // recognise. A repeated pair would stay twice in the rows of csr and raise the degrees the
    // rescans compare.
    for (std::uint64_t v = 0; v + 1 < n; ++v)
      if (drawn.insert({v, v + 1}).second) arcs.emplace_back(v, v + 1);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
    const Csr c = qvx_bench::csr(n, arcs, true);
    const auto rank = *qvx::algo::node_key_ranks(g);
    const int reps = m > 10'000 ? 1 : 3;

    std::vector<std::uint64_t> kernel_order, plain_order;
    const double t_heap = best_ms([&] {
      // best_ms calls this several times, so the list must be emptied or the orders of successive
      // runs would pile up and the comparison below would fail.
      kernel_order.clear();
      for (auto [v, col] : qvx::algo::greedy_color_kernel(g, "DSATUR").value.order) kernel_order.push_back(v);
    });
    const double t_scan = best_ms([&] { plain_order = rescanning_dsatur(c, n, rank); }, reps);
    std::printf("DSATUR                      m=%-7llu heap %9.2f ms   rescanning %10.2f ms   %6.1fx   %s\n",
                static_cast<unsigned long long>(m), t_heap, t_scan, t_scan / t_heap,
                kernel_order == plain_order ? "same" : "DIFFERENT");

    std::vector<std::uint64_t> a, b;
    const double d_heap = best_ms([&] { a = qvx::algo::dominating_set_kernel(g); });
    const double d_scan = best_ms([&] { b = rescanning_dominating(c, n); }, reps);
    // Picks arrive in greedy order, so they are sorted by node key before the comparison, outside
    // the timed part. The kernel's result is compared as returned, so "same" covers its order too.
    qvx::algo::sort_by_node_key(g.node_table(), b);
    std::printf("dominating_set              m=%-7llu heap %9.2f ms   rescanning %10.2f ms   %6.1fx   %s\n",
                static_cast<unsigned long long>(m), d_heap, d_scan, d_scan / d_heap, a == b ? "same" : "DIFFERENT");

    const double c_kept = best_ms([&] { a = qvx::algo::connected_dominating_set_kernel(g); });
    const double c_scan = best_ms([&] { b = rescanning_connected_dominating(c, n); }, reps);
    qvx::algo::sort_by_node_key(g.node_table(), b);
    std::printf("connected_dominating_set    m=%-7llu kept %9.2f ms   rescanning %10.2f ms   %6.1fx   %s\n",
                static_cast<unsigned long long>(m), c_kept, c_scan, c_scan / c_kept, a == b ? "same" : "DIFFERENT");
  }
  return 0;
}
