// Immediate dominators by the iterative pass over reverse-postorder numbers, and dominance
// frontiers by walks up the dominator tree from the predecessors of every join.

#include <limits>
#include <utility>

#include "algorithms/dag/detail.hpp"
#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> immediate_dominators_kernel(const qvx_classes::DiGraph& g, std::string_view start) {
  const auto found = g.node_table().index_of(start);
  if (!found) return {};
  const std::uint64_t n = g.node_table().live_count();
  const std::uint64_t s = dag_detail::checked(*found, n);
  const auto succ = dag_detail::successors_of(g);
  // Positions stay below 2^32 (the stores' slot limit): 32-bit arrays halve the scattered traffic.
  using Index = std::uint32_t;
  constexpr Index kUnset = std::numeric_limits<Index>::max();
  if (n >= kUnset) qvx::internal_failure("node count fits in u32");

  // Depth-first postorder; an entry stays on the stack while its successors are explored, and the
  // row's last successor is pushed last, so it is explored first.
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<Index, bool>> stack{{static_cast<Index>(s), false}};
  std::vector<Index> postorder;
  while (!stack.empty()) {
    auto& [v, expanded] = stack.back();
    if (expanded) {
      postorder.push_back(v);
      stack.pop_back();
      continue;
    }
    if (visited[v] != 0) {
      stack.pop_back();
      continue;
    }
    visited[v] = 1;
    expanded = true;
    const Index u = v;  // the reference dies with the first push
    for (const auto e : succ.row(u)) {
      const std::uint64_t w = dag_detail::checked(e, n);
      if (visited[w] == 0) stack.emplace_back(static_cast<Index>(w), false);
    }
  }
  // The pass works on reverse-postorder numbers (the start is 0), so that comparing two numbers is
  // comparing their order and the arrays are walked near-sequentially; predecessors are compressed
  // rows in the numbering, each in the order the reached nodes list it.
  const Index r = static_cast<Index>(postorder.size());
  const std::vector<Index> rpo(postorder.rbegin(), postorder.rend());
  std::vector<Index> number(n, kUnset);
  for (Index i = 0; i < r; ++i) number[rpo[i]] = i;
  std::vector<std::uint64_t> offsets(std::uint64_t{r} + 1, 0);
  for (const Index w : rpo)
    for (const auto e : succ.row(w))
      if (const Index x = number[dag_detail::checked(e, n)]; x != kUnset) ++offsets[x + 1];
  for (Index i = 0; i < r; ++i) offsets[i + 1] += offsets[i];
  std::vector<Index> preds(offsets[r]);
  {
    std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
    for (Index i = 0; i < r; ++i)
      for (const auto e : succ.row(rpo[i]))
        if (const Index x = number[dag_detail::checked(e, n)]; x != kUnset) preds[fill[x]++] = i;
  }

  std::vector<Index> dom(r, kUnset);
  dom[0] = 0;
  const auto intersect = [&](Index f1, Index f2) {
    while (f1 != f2) {
      while (f2 > f1) f2 = dom[f2];
      while (f1 > f2) f1 = dom[f1];
    }
    return f1;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (Index b = 1; b < r; ++b) {
      Index next = kUnset;
      for (std::uint64_t k = offsets[b]; k != offsets[b + 1]; ++k) {
        const Index p = preds[k];
        if (dom[p] == kUnset) continue;
        next = next == kUnset ? p : intersect(p, next);
      }
      if (next != dom[b]) {
        dom[b] = next;
        changed = true;
      }
    }
  }
  std::vector<std::uint64_t> idom(n, kNoDominator);
  for (Index b = 0; b < r; ++b) idom[rpo[b]] = rpo[dom[b]];
  return idom;
}

DominanceFrontiers dominance_frontiers_kernel(const qvx_classes::DiGraph& g, std::string_view start) {
  DominanceFrontiers out;
  out.idom = immediate_dominators_kernel(g, start);
  if (out.idom.empty()) return out;
  const std::uint64_t n = out.idom.size();
  const auto pred = dag_detail::predecessors_of(g);
  // (runner, join) pairs in walk order; joins come in ascending order, so a runner met again for
  // the same join is the last one it was given.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  std::vector<std::uint64_t> last(n, kNoDominator);
  for (std::uint64_t b = 0; b < n; ++b) {
    if (out.idom[b] == kNoDominator) continue;
    const auto row = pred.row(b);
    // Nothing strictly dominates the start: every dominator of a reached predecessor of it, the
    // start included, has it in its frontier, one predecessor being enough.
    const bool start = out.idom[b] == b;
    if (row.size() < 2 && !start) continue;
    for (const auto e : row) {
      std::uint64_t runner = dag_detail::checked(e, n);
      if (out.idom[runner] == kNoDominator) continue;
      while (start || runner != out.idom[b]) {
        // A runner met before for this join had its way up walked then.
        if (last[runner] == b) break;
        last[runner] = b;
        pairs.emplace_back(runner, b);
        if (out.idom[runner] == runner) break;
        runner = out.idom[runner];
      }
    }
  }
  // Grouped by runner, each group keeping the ascending joins (a stable counting sort).
  out.offsets.assign(n + 1, 0);
  for (const auto& [runner, b] : pairs) ++out.offsets[runner + 1];
  for (std::uint64_t i = 0; i < n; ++i) out.offsets[i + 1] += out.offsets[i];
  out.members.resize(pairs.size());
  std::vector<std::uint64_t> fill(out.offsets.begin(), out.offsets.end() - 1);
  for (const auto& [runner, b] : pairs) out.members[fill[runner]++] = b;
  return out;
}

}  // namespace qvx::algo
