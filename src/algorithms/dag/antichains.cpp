// Antichains over the reachability bytes, and the two measures built on strong components:
// aperiodicity (the gcd of the level differences of the arcs inside each component) and the flow
// hierarchy (the share of arcs between components).

#include <numeric>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/components/strong.hpp"
#include "algorithms/dag/detail.hpp"
#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

// Fills an n by n reachability matrix with one search per node, then lists antichains depth first
// in lexicographic order of positions, the empty one first and alone when n is 0. With nodes 0, 1,
// 2 and the arc 0 to 1, the result is {}, {0}, {0,2}, {1}, {1,2}, {2}.
std::vector<std::vector<std::uint64_t>> antichains_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::vector<std::uint64_t>> out{{}};
  if (n == 0) return out;
  check_dense_block_fits(n, n, 1, "antichains reachability matrix");
  std::vector<std::uint8_t> reach(n * n, 0);
  const auto succ = dag_detail::successors_of(g);
  dag_detail::PassStamps seen(n);
  std::vector<std::uint64_t> stack;
  for (std::uint64_t u = 0; u < n; ++u) {
    std::uint8_t* row = reach.data() + u * n;
    row[u] = 1;
    seen.begin(u);
    stack.assign(1, u);
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      stack.pop_back();
      for (const auto e : succ.row(v)) {
        const std::uint64_t w = dag_detail::checked(e, n);
        if (!seen.mark(w)) continue;
        row[w] = 1;
        stack.push_back(w);
      }
    }
  }
  // Both directions are tested because positions need not follow the direction of the arcs.
  const auto compatible = [&](const std::vector<std::uint64_t>& chain, std::uint64_t p) {
    for (const std::uint64_t c : chain)
      if (reach[c * n + p] != 0 || reach[p * n + c] != 0) return false;
    return true;
  };
  // next[d] is the next candidate at depth d; the antichain holds d members while frame d is open.
  std::vector<std::uint64_t> chain;
  std::vector<std::uint64_t> next{0};
  while (!next.empty()) {
    std::uint64_t p = next.back();
    while (p < n && !compatible(chain, p)) ++p;
    // `next` has one more entry than `chain`, so closing a frame also drops the member that opened
    // it; the root frame has none.
    if (p == n) {
      next.pop_back();
      if (!chain.empty()) chain.pop_back();
      continue;
    }
    // Saved before the push, so this frame resumes with the following candidate. Deeper frames
    // start past p, which keeps members ascending and yields each set once.
    next.back() = p + 1;
    chain.push_back(p);
    out.push_back(chain);
    next.push_back(p + 1);
  }
  return out;
}

bool is_aperiodic_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return true;
  const Components<std::uint64_t> components = tarjan_component_indices(g);
  const auto succ = dag_detail::successors_of(g);
  std::vector<std::uint8_t> member(n, 0), seen(n, 0);
  std::vector<std::uint64_t> level(n, 0), queue;
  for (const auto& comp : components) {
    // A lone node either has no cycle or has a self-loop of length 1, so it cannot break
    // aperiodicity.
    if (comp.size() < 2) continue;
    for (const std::uint64_t v : comp) member[dag_detail::checked(v, n)] = 1;
    const std::uint64_t r = comp.front();
    seen[r] = 1;
    level[r] = 0;
    queue.assign(1, r);
    std::uint64_t period = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t u = queue[head];
      for (const auto e : succ.row(u)) {
        const std::uint64_t v = dag_detail::checked(e, n);
        if (member[v] == 0) continue;
        if (seen[v] == 0) {
          seen[v] = 1;
          level[v] = level[u] + 1;
          queue.push_back(v);
        } else if (const std::uint64_t d = level[u] - level[v] + 1; d != 0) {
          // Breadth-first order gives level[v] <= level[u] + 1, so the unsigned sum wraps back to
          // 0 at worst. On the cycle 0, 1, 2 the closing arc gives 2 - 0 + 1 = 3; an extra arc 1
          // to 0 gives 2, and the gcd falls to 1.
          period = std::gcd(period, d);
        }
      }
    }
    // `level` needs no reset, since it is written before `seen` is set.
    for (const std::uint64_t v : comp) member[v] = seen[v] = 0;
    if (period != 1) return false;
  }
  return true;
}

double flow_hierarchy_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t m = g.edge_count();
  if (m == 0) return 1.0;
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> label(n, kNoDominator);
  const Components<std::uint64_t> components = tarjan_component_indices(g);
  for (std::uint64_t c = 0; c < components.size(); ++c)
    for (const std::uint64_t v : components[c]) label[dag_detail::checked(v, n)] = c;
  const auto succ = dag_detail::successors_of(g);
  std::uint64_t inside = 0;
  // A self-loop counts as inside. A 3-cycle with one arc leaving it has 3 of 4 arcs inside, giving
  // 0.25.
  for (std::uint64_t j = 0; j < n; ++j)
    for (const auto e : succ.row(j)) inside += label[j] == label[dag_detail::checked(e, n)] ? 1 : 0;
  return 1.0 - static_cast<double>(inside) / static_cast<double>(m);
}

}  // namespace qvx::algo
