// Strong components in completion order (with the reach-all shortcut) and Kosaraju's two passes,
// over a simple directed store's rows or a multidigraph's compressed snapshot.

#include "algorithms/components/strong.hpp"
#include "algorithms/components/strong_detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"

namespace qvx::algo {

namespace {

detail::IndexRows succ_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.succ_rows()); }
detail::IndexRows pred_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.pred_rows()); }
detail::CsrRows succ_of(const qvx_classes::CsrSnapshot& s) { return detail::CsrRows(s.succ_offsets, s.succ_targets); }
detail::CsrRows pred_of(const qvx_classes::CsrSnapshot& s) { return detail::CsrRows(s.pred_offsets, s.pred_targets); }

}  // namespace

// Direction 0 walks successors and every other value walks predecessors. The row views have the
// same type here, but the choice is made once, before the search, so its loops never test it.
bool reaches_all_nodes(const qvx_classes::DiGraph& g, std::uint64_t n, int direction) {
  return direction == 0 ? strong_detail::reaches_all(succ_of(g), n) : strong_detail::reaches_all(pred_of(g), n);
}

bool multidigraph_reaches_all_nodes(const qvx_classes::CsrSnapshot& s, std::uint64_t n, int direction) {
  return direction == 0 ? strong_detail::reaches_all(succ_of(s), n) : strong_detail::reaches_all(pred_of(s), n);
}

// The search reads every row, in an order it cannot foresee: the rows' contiguous copy (kept for
// the next search) costs one wait per row opened where the rows in place cost two.
Components<std::uint64_t> preorder_strongly_connected_components(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  return detail::with_directed_rows(
      g, false, [&](const auto& rows) { return strong_detail::preorder_components(rows, n); }, true);
}

Components<std::uint64_t> multidigraph_preorder_strongly_connected_components(const qvx_classes::MultiDiGraph& g) {
  const std::uint64_t n = g.node_count();
  // An empty graph returns before a snapshot is requested.
  if (n == 0) return {};
  const auto snap = g.csr_snapshot();
  return strong_detail::preorder_components(succ_of(*snap), n);
}

// A component holds n nodes only when it is the sole one, so comparing one component's size with n
// settles the question. A cycle of 3 nodes gives 3 == 3; the single arc 0 -> 1 gives 1 against 2.
// An empty graph counts as not strongly connected.
bool multidigraph_is_strongly_connected(const qvx_classes::MultiDiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return false;
  const auto snap = g.csr_snapshot();
  std::uint64_t first = 0;
  strong_detail::preorder_search(succ_of(*snap), n, 1, [&](std::vector<std::uint64_t>&& c) {
    first = c.size();
    return false;
  });
  return first == n;
}

// Finishing order on the reversed graph, read backwards, starts in a component that no arc leaves,
// so each successor walk stays inside one component or meets nodes already seen. For the single
// arc 0 -> 1 the first pass finishes 0, then 1; the second starts at 1 and yields {1}, then {0}.
// Members are listed root first, then as discovered.
Components<std::uint64_t> kosaraju_strongly_connected_components_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  Components<std::uint64_t> out;
  if (n == 0) return out;
  const auto pred = pred_of(g);
  const auto succ = succ_of(g);
  // First pass over the reversed graph: entries (node, expanded); a row is pushed last entry first,
  // so its first entry is explored first. Stale entries of nodes visited meanwhile are dropped.
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<std::uint64_t, bool>> stack;
  std::vector<std::uint64_t> finish;
  finish.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (visited[i] != 0) continue;
    stack.assign(1, {i, false});
    while (!stack.empty()) {
      auto& [v, expanded] = stack.back();
      // Tested before `visited`, because an expanded node is visited too: the other order would
      // drop it without recording its finish.
      if (expanded) {
        finish.push_back(v);
        stack.pop_back();
        continue;
      }
      // Several rows can push the same node before it is visited. Only the entry that expands it
      // gets a finish, so `finish` holds each node once.
      if (visited[v] != 0) {
        stack.pop_back();
        continue;
      }
      visited[v] = 1;
      // Set before the pushes below, which may reallocate the stack and leave this reference
      // dangling.
      expanded = true;
      const auto row = pred.row(v);
      // With the row [4, 7], 7 is pushed before 4, so 4 is popped first. The decrement sits in the
      // test because k is unsigned.
      for (std::size_t k = row.size(); k-- > 0;) {
        const std::uint64_t u = strong_detail::checked_target(static_cast<std::uint64_t>(row[k]), n);
        if (visited[u] == 0) stack.emplace_back(u, false);  // may move the entry `v` refers to
      }
    }
  }
  // Second pass over successor rows, the finishing order read backwards.
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> work;
  for (std::size_t f = finish.size(); f-- > 0;) {
    const std::uint64_t r = finish[f];
    if (seen[r] != 0) continue;
    seen[r] = 1;
    // The reference stays valid through the walk, since `out` grows again only at the next root.
    auto& comp = out.emplace_back(1, r);
    work.assign(1, r);
    while (!work.empty()) {
      const std::uint64_t x = work.back();
      work.pop_back();
      for (const auto e : succ.row(x)) {
        const std::uint64_t y = strong_detail::checked_target(static_cast<std::uint64_t>(e), n);
        if (seen[y] != 0) continue;
        // Marked when pushed rather than when popped, so a node reached by two arcs enters `comp`
        // and `work` once.
        seen[y] = 1;
        comp.push_back(y);
        work.push_back(y);
      }
    }
  }
  return out;
}

// Runs the passes the other way round from the kernel above, successors first and predecessors
// second. Reversing every arc keeps the strong components, so the count is the same. Here n must
// match the snapshot's node count.
std::uint64_t multidigraph_count_strongly_connected_components(const qvx_classes::CsrSnapshot& s, std::uint64_t n) {
  if (n == 0) return 0;
  const auto succ = succ_of(s);
  const auto pred = pred_of(s);
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<std::uint64_t, std::size_t>> frames;
  std::vector<std::uint64_t> finish;
  finish.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (visited[i] != 0) continue;
    // Nodes are marked as their frame is pushed, so no stale frames arise and each node has
    // exactly one.
    visited[i] = 1;
    frames.assign(1, {i, 0});
    while (!frames.empty()) {
      auto& [v, pos] = frames.back();
      const auto row = succ.row(v);
      if (pos < row.size()) {
        // The position advances before emplace_back can move the frame, so the parent resumes at
        // its next entry.
        const std::uint64_t w = strong_detail::checked_target(static_cast<std::uint64_t>(row[pos++]), n);
        if (visited[w] == 0) {
          visited[w] = 1;
          frames.emplace_back(w, 0);
        }
        continue;
      }
      // Reached only once the row is exhausted, which makes `finish` a true postorder.
      finish.push_back(v);
      frames.pop_back();
    }
  }
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> work;
  std::uint64_t count = 0;
  for (std::size_t f = finish.size(); f-- > 0;) {
    const std::uint64_t r = finish[f];
    if (seen[r] != 0) continue;
    ++count;
    seen[r] = 1;
    work.assign(1, r);
    while (!work.empty()) {
      const std::uint64_t x = work.back();
      work.pop_back();
      for (const auto e : pred.row(x)) {
        const std::uint64_t y = strong_detail::checked_target(static_cast<std::uint64_t>(e), n);
        if (seen[y] != 0) continue;
        seen[y] = 1;
        work.push_back(y);
      }
    }
  }
  return count;
}

}  // namespace qvx::algo
