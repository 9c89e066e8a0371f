// Immediate dominators by the iterative pass over reverse-postorder numbers, and dominance
// frontiers by walks up the dominator tree from the predecessors of every join.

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

  // Depth-first postorder; an entry stays on the stack while its successors are explored, and the
  // row's last successor is pushed last, so it is explored first.
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<std::uint64_t, bool>> stack{{s, false}};
  std::vector<std::uint64_t> postorder;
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
    const std::uint64_t u = v;  // the reference dies with the first push
    for (const auto e : succ.row(u)) {
      const std::uint64_t w = dag_detail::checked(e, n);
      if (visited[w] == 0) stack.emplace_back(w, false);
    }
  }
  const std::vector<std::uint64_t> rpo(postorder.rbegin(), postorder.rend());
  std::vector<std::uint64_t> order(n, kNoDominator);
  for (std::uint64_t i = 0; i < rpo.size(); ++i) order[rpo[i]] = i;
  std::vector<std::vector<std::uint64_t>> preds(n);
  for (const std::uint64_t w : rpo)
    for (const auto e : succ.row(w)) {
      const std::uint64_t x = dag_detail::checked(e, n);
      if (visited[x] != 0) preds[x].push_back(w);
    }

  std::vector<std::uint64_t> idom(n, kNoDominator);
  idom[s] = s;
  const auto intersect = [&](std::uint64_t f1, std::uint64_t f2) {
    while (f1 != f2) {
      while (order[f2] > order[f1]) f2 = idom[f2];
      while (order[f1] > order[f2]) f1 = idom[f1];
    }
    return f1;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::uint64_t b : rpo) {
      if (b == s) continue;
      std::uint64_t next = kNoDominator;
      for (const std::uint64_t p : preds[b]) {
        if (idom[p] == kNoDominator) continue;
        next = next == kNoDominator ? p : intersect(p, next);
      }
      if (next != idom[b]) {
        idom[b] = next;
        changed = true;
      }
    }
  }
  return idom;
}

DominanceFrontiers dominance_frontiers_kernel(const qvx_classes::DiGraph& g, std::string_view start) {
  DominanceFrontiers out;
  out.idom = immediate_dominators_kernel(g, start);
  if (out.idom.empty()) return out;
  const std::uint64_t n = out.idom.size();
  out.frontier.resize(n);
  const auto pred = dag_detail::predecessors_of(g);
  for (std::uint64_t b = 0; b < n; ++b) {
    if (out.idom[b] == kNoDominator) continue;
    const auto row = pred.row(b);
    if (row.size() < 2) continue;
    for (const auto e : row) {
      std::uint64_t runner = dag_detail::checked(e, n);
      if (out.idom[runner] == kNoDominator) continue;
      while (runner != out.idom[b]) {
        // Joins come in ascending order, so a list holds b already only as its last member.
        auto& f = out.frontier[runner];
        if (f.empty() || f.back() != b) f.push_back(b);
        if (out.idom[runner] == runner) break;
        runner = out.idom[runner];
      }
    }
  }
  return out;
}

}  // namespace qvx::algo
