// The primal network simplex over flat integer arrays: an artificial root joined to every node,
// the spanning tree in thread form (parent, edge, subtree size, a cyclic depth-first thread and
// each subtree's last thread node), entering edges by block search, leaving edges latest in cycle
// order on ties (which keeps the tree strongly feasible, so degenerate pivots cannot cycle).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using i64 = std::int64_t;
// A capacity equal to this value means no limit, and it is left out of the capacity sum that sets
// the artificial cost.
constexpr i64 kInfinite = std::numeric_limits<i64>::max();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

[[noreturn]] void overflow() {
  qvx::throw_error(qvx::ErrorKind::Overflow, "network_simplex_int: integer overflow");
}
i64 add(i64 a, i64 b) {
  i64 r;
  if (__builtin_add_overflow(a, b, &r)) overflow();
  return r;
}
i64 sub(i64 a, i64 b) {
  i64 r;
  if (__builtin_sub_overflow(a, b, &r)) overflow();
  return r;
}
i64 mul(i64 a, i64 b) {
  i64 r;
  if (__builtin_mul_overflow(a, b, &r)) overflow();
  return r;
}
// The smallest 64-bit value has no positive counterpart, so negating it through sub raises the
// overflow error instead of wrapping.
i64 magnitude(i64 a) { return a < 0 ? sub(0, a) : a; }

// Nodes 0 to n - 1 are the caller's and n is the root. Edges 0 to m - 1 are the caller's, and edge
// m + v joins node v to the root. S, T, C, W and x are indexed by edge, the remaining arrays
// outside the pivot scratch by node. Between pivots, tree edges have reduced cost zero and edges
// outside the tree carry either nothing or their full capacity.
struct Simplex {
  std::size_t n, m, root;
  std::vector<std::size_t> S, T;
  std::vector<i64> C, W, x, pi;
  std::vector<std::size_t> parent, edge, size, next, prev, last;
  // Scratch of one pivot.
  std::vector<std::size_t> wn, we, wn2, we2, path;

  i64 reduced_cost(std::size_t k) const { return add(sub(W[k], pi[S[k]]), pi[T[k]]); }
  i64 signed_reduced_cost(std::size_t k) const {
    const i64 c = reduced_cost(k);
    // An edge outside the tree with flow is full and can only give flow back, which earns the
    // opposite of its cost. Negative therefore means improving in both cases.
    return x[k] == 0 ? c : sub(0, c);
  }
  // The residual of edge k traversed from node `from`.
  i64 residual(std::size_t k, std::size_t from) const { return S[k] == from ? C[k] - x[k] : x[k]; }

  // Leaves one more node than edges; w must be v or an ancestor of it, and v == w gives one node
  // and no edges.
  void trace_tree_path(std::size_t v, std::size_t w, std::vector<std::size_t>& nodes, std::vector<std::size_t>& edges) {
    nodes.assign(1, v);
    edges.clear();
    while (v != w) {
      edges.push_back(edge[v]);
      v = parent[v];
      nodes.push_back(v);
    }
  }

  // Subtree sizes grow strictly towards the root, so the node with the smaller subtree cannot be
  // an ancestor of the other and may climb. Two different nodes of equal size are not related, so
  // both climb.
  std::size_t apex(std::size_t p, std::size_t q) const {
    while (p != q) {
      if (size[p] < size[q]) {
        p = parent[p];
      } else if (size[p] > size[q]) {
        q = parent[q];
      } else {
        p = parent[p];
        q = parent[q];
      }
    }
    return p;
  }

  // Expects s to be the parent of t. The thread of t's subtree is closed into a cycle of its own,
  // which make_root relies on.
  void remove_edge(std::size_t s, std::size_t t) {
    const std::size_t size_t_ = size[t], prev_t = prev[t], last_t = last[t], after = next[last_t];
    parent[t] = kNone;
    edge[t] = kNone;
    next[prev_t] = after;
    prev[after] = prev_t;
    next[last_t] = t;
    prev[t] = last_t;
    for (std::size_t a = s; a != kNone; a = parent[a]) {
      size[a] -= size_t_;
      // Only ancestors whose subtree ended with the removed part change; they now end at the node
      // that preceded t.
      if (last[a] == last_t) last[a] = prev_t;
    }
  }

  // Turns the detached tree around so that q is its root, since add_edge can hang a tree only by
  // its root. Each step reverses one link on the path from the old root down to q.
  void make_root(std::size_t q) {
    path.clear();
    for (std::size_t a = q; a != kNone; a = parent[a]) path.push_back(a);
    std::reverse(path.begin(), path.end());
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const std::size_t u = path[k], w = path[k + 1];
      const std::size_t size_u = size[u], prev_w = prev[w], last_w = last[w], after = next[last_w];
      std::size_t last_u = last[u];
      parent[u] = w;
      parent[w] = kNone;
      edge[u] = edge[w];
      edge[w] = kNone;
      // The old root keeps what lies outside w's subtree, and w takes the whole. Sizes 5 and 2
      // become 3 and 5.
      size[u] = size_u - size[w];
      size[w] = size_u;
      next[prev_w] = after;
      prev[after] = prev_w;
      next[last_w] = w;
      prev[w] = last_w;
      // When w's subtree closed the old root's thread, the remainder ends just before w.
      if (last_u == last_w) {
        last[u] = prev_w;
        last_u = prev_w;
      }
      prev[u] = last_w;
      next[last_w] = u;
      next[last_u] = w;
      prev[w] = last_u;
      last[w] = last_u;
    }
  }

  // Splices q's whole thread in after the last node of p's subtree, which keeps every subtree
  // contiguous in the thread.
  void add_edge(std::size_t i, std::size_t p, std::size_t q) {
    const std::size_t last_p = last[p], after = next[last_p], size_q = size[q], last_q = last[q];
    parent[q] = p;
    edge[q] = i;
    next[last_p] = q;
    prev[q] = last_p;
    prev[after] = last_q;
    next[last_q] = after;
    for (std::size_t a = p; a != kNone; a = parent[a]) {
      size[a] += size_q;
      if (last[a] == last_p) last[a] = last_q;
    }
  }

  // Shifts q's whole subtree by one amount, so edges inside it keep their reduced costs and edge i
  // gets zero. With pi[p] = 10, W = 4, pi[q] = 9 and q the target, d is -3, pi[q] becomes 6, and 4
  // - 10 + 6 = 0.
  void update_potentials(std::size_t i, std::size_t p, std::size_t q) {
    const i64 d = q == T[i] ? sub(sub(pi[p], W[i]), pi[q]) : sub(add(pi[p], W[i]), pi[q]);
    const std::size_t stop = last[q];
    for (std::size_t v = q;; v = next[v]) {
      pi[v] = add(pi[v], d);
      if (v == stop) break;
    }
  }

  // One pivot on entering edge i.
  void pivot(std::size_t i) {
    // An empty edge gains flow from source to target; a full one loses flow, so the cycle crosses
    // it backwards.
    std::size_t p = x[i] == 0 ? S[i] : T[i];
    std::size_t q = x[i] == 0 ? T[i] : S[i];
    const std::size_t a = apex(p, q);
    // The cycle is laid out from the apex down to p, over edge i, then from q back up. wn[k] is
    // the node from which we[k] is entered.
    trace_tree_path(p, a, wn, we);
    std::reverse(wn.begin(), wn.end());
    std::reverse(we.begin(), we.end());
    const std::size_t at_i = we.size();
    we.push_back(i);
    trace_tree_path(q, a, wn2, we2);
    // The closing apex is dropped because it already stands first, which keeps both lists equally
    // long.
    wn.insert(wn.end(), wn2.begin(), wn2.end() - 1);
    we.insert(we.end(), we2.begin(), we2.end());

    std::size_t at_j = we.size() - 1;
    i64 delta = residual(we[at_j], wn[at_j]);
    for (std::size_t k = we.size() - 1; k-- > 0;) {
      const i64 r = residual(we[k], wn[k]);
      // The scan runs backwards with a strict comparison, so among equal residuals the latest edge
      // stays chosen.
      if (r < delta) {
        delta = r;
        at_j = k;
      }
    }
    for (std::size_t k = 0; k < we.size(); ++k) {
      if (S[we[k]] == wn[k])
        x[we[k]] += delta;
      else
        x[we[k]] -= delta;
    }
    const std::size_t j = we[at_j];
    // The entering edge itself is the bottleneck: it moves from one bound to the other, and tree
    // and potentials stay as they are.
    if (j == i) return;
    std::size_t s = wn[at_j];
    std::size_t t = S[j] == s ? T[j] : S[j];
    // Makes t the child end, whose subtree is cut off.
    if (parent[t] != s) std::swap(s, t);
    // A leaving edge before i in the cycle cuts off p's side, so the ends swap to keep q in the
    // detached part.
    if (at_i > at_j) std::swap(p, q);
    remove_edge(s, t);
    // This climbs from q until a node has no parent, so it must follow remove_edge, which clears
    // the parent of t.
    make_root(q);
    add_edge(i, p, q);
    update_potentials(i, p, q);
  }
};

// Whether the edges of infinite capacity close a cycle of negative cost: label-correcting passes
// from every node at 0; a label still falling in pass n + 1 lies behind a negative cycle. Labels
// stay within (n + 1) times the weight sum, which 128 bits hold.
bool infinite_negative_cycle(std::size_t n, std::span<const std::uint64_t> src, std::span<const std::uint64_t> tgt,
                             std::span<const i64> cap, std::span<const i64> wt) {
  // Zero labels everywhere act like a source joined to every node at no cost, so a cycle in any
  // component is found.
  std::vector<__int128> dist(n, 0);
  for (std::size_t pass = 0; pass <= n; ++pass) {
    bool changed = false;
    for (std::size_t k = 0; k < src.size(); ++k) {
      if (cap[k] != kInfinite) continue;
      const __int128 d = dist[src[k]] + wt[k];
      if (d < dist[tgt[k]]) {
        dist[tgt[k]] = d;
        changed = true;
      }
    }
    if (!changed) return false;
  }
  return true;
}

}  // namespace

NetworkSimplexResult network_simplex_int_kernel(std::span<const std::int64_t> demands,
                                                std::span<const std::uint64_t> src,
                                                std::span<const std::uint64_t> tgt,
                                                std::span<const std::int64_t> cap,
                                                std::span<const std::int64_t> wt) {
  NetworkSimplexResult out;
  const std::size_t n = demands.size();
  if (n == 0) return out;
  const std::size_t m = src.size();
  if (tgt.size() != m || cap.size() != m || wt.size() != m)
    qvx::internal_failure("network simplex arrays have one length");
  for (std::size_t k = 0; k < m; ++k)
    if (src[k] >= n || tgt[k] >= n) qvx::internal_failure("network simplex edges join nodes below n");
  // No flow fits a negative capacity.
  for (const i64 c : cap)
    if (c < 0) {
      out.status = 1;
      return out;
    }

  i64 cap_sum = 0, wt_sum = 0, demand_sum = 0;
  for (const i64 c : cap)
    if (c != kInfinite) cap_sum = add(cap_sum, c);
  for (const i64 w : wt) wt_sum = add(wt_sum, magnitude(w));
  for (const i64 d : demands) demand_sum = add(demand_sum, magnitude(d));
  const i64 largest = std::max({cap_sum, wt_sum, demand_sum});
  // An artificial edge costs more than all real weights together, so real routes are preferred
  // wherever they exist. Sums of 10, 7 and 8 give 30; all zero sums still need a positive cost,
  // hence 1.
  const i64 F = largest == 0 ? 1 : mul(3, largest);

  Simplex sx;
  sx.n = n;
  sx.m = m;
  sx.root = n;
  const std::size_t edges = m + n;
  sx.S.resize(edges);
  sx.T.resize(edges);
  sx.C.resize(edges);
  sx.W.resize(edges);
  sx.x.assign(edges, 0);
  for (std::size_t k = 0; k < m; ++k) {
    sx.S[k] = static_cast<std::size_t>(src[k]);
    sx.T[k] = static_cast<std::size_t>(tgt[k]);
    sx.C[k] = cap[k];
    sx.W[k] = wt[k];
  }
  sx.pi.assign(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) {
    // A demand of zero or less sends flow to the root, a positive one receives from it.
    // Zero-demand nodes must point at the root too, or the starting tree would not be strongly
    // feasible.
    const bool supplies = demands[v] <= 0;
    sx.S[m + v] = supplies ? v : n;
    sx.T[m + v] = supplies ? n : v;
    sx.C[m + v] = F;
    sx.W[m + v] = F;
    sx.x[m + v] = magnitude(demands[v]);
    // Gives each artificial edge reduced cost zero with the root at 0: F - F + 0 or F - 0 - F.
    sx.pi[v] = supplies ? F : -F;
  }
  sx.parent.assign(n + 1, n);
  sx.parent[n] = kNone;
  sx.edge.resize(n + 1);
  for (std::size_t v = 0; v < n; ++v) sx.edge[v] = m + v;
  sx.edge[n] = kNone;
  sx.size.assign(n + 1, 1);
  sx.size[n] = n + 1;
  sx.next.resize(n + 1);
  sx.prev.resize(n + 1);
  sx.last.resize(n + 1);
  for (std::size_t v = 0; v <= n; ++v) {
    // The starting tree is a star, so its thread is the root, then 0 to n - 1, and back to the
    // root.
    sx.next[v] = v + 1;
    sx.prev[v] = v == 0 ? n : v - 1;
    sx.last[v] = v;
  }
  sx.next[n] = 0;
  sx.last[n] = n - 1;

  if (m > 0) {
    const auto B = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(m)))));
    // Number of blocks that cover all edges: m = 10 gives B = 4 and K = 3.
    const std::size_t K = (m + B - 1) / B;
    std::size_t f = 0;
    std::size_t idle = 0;
    // K blocks in a row without an improving edge have priced every real edge under unchanged
    // potentials, so the flow is optimal. Artificial edges are not priced and cannot return once
    // they leave the tree.
    while (idle < K) {
      std::size_t best = kNone;
      i64 best_cost = 0;
      const auto price = [&](std::size_t k) {
        // A zero capacity carries no flow either way: pricing it could only repeat a null pivot.
        if (sx.C[k] == 0) return;
        const i64 c = sx.signed_reduced_cost(k);
        if (best == kNone || c < best_cost) {
          best = k;
          best_cost = c;
        }
      };
      if (f + B <= m) {
        for (std::size_t k = f; k < f + B; ++k) price(k);
        f += B;
      } else {
        for (std::size_t k = f; k < m; ++k) price(k);
        // The block wraps round: with m = 10, B = 4 and f = 8 it prices 8, 9, 0 and 1, and the
        // next starts at 2.
        for (std::size_t k = 0; k < f + B - m; ++k) price(k);
        f = f + B - m;
      }
      if (best == kNone || best_cost >= 0) {
        ++idle;
        continue;
      }
      sx.pivot(best);
      idle = 0;
    }
  }

  for (std::size_t v = 0; v < n; ++v)
    if (sx.x[m + v] != 0) {
      // Flow left on an artificial edge at the optimum means the real edges cannot meet the
      // demands.
      out.status = 1;
      return out;
    }
  // A flow of F / 2 or more on an infinite edge marks an unbounded cost only when a negative cycle
  // of infinite edges exists: without one, the optimum may put the supplies and every finite
  // capacity on one infinite edge, which can reach F / 2 exactly.
  for (std::size_t k = 0; k < m; ++k) {
    i64 twice;
    // Doubling saturates instead of raising an error, since a huge flow is the very case to be
    // tested here.
    if (__builtin_mul_overflow(sx.x[k], i64{2}, &twice)) twice = kInfinite;
    if (twice >= F) {
      // The answer does not depend on k, so one negative result settles all remaining edges.
      if (!infinite_negative_cycle(n, src, tgt, cap, wt)) break;
      out.status = 2;
      return out;
    }
  }
  i64 cost = 0;
  for (std::size_t k = 0; k < m; ++k) cost = add(cost, mul(sx.x[k], wt[k]));
  out.cost = cost;
  // Only the caller's edges are returned, in their input order; the artificial ones after them are
  // dropped.
  out.flows.assign(sx.x.begin(), sx.x.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

}  // namespace qvx::algo
