#pragma once
// The depth-first walks every depth-first kernel runs, over any of the row views of detail.hpp.
// Iterative with explicit stacks on the heap: a path of millions of nodes costs memory, never the
// thread's stack.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo::detail {

// A pending tree edge: the child reached through the parent's row, at the child's depth. Index is
// the width the kernel keeps its entries in (a directed store holds 32-bit ones).
template <class Index>
struct DfsEntry {
  Index parent;
  Index child;
  Index depth;
};

// The visited bytes and the pending entries of one run; a forest reuses them for every tree.
template <class Index>
struct DfsScratch {
  explicit DfsScratch(std::uint64_t n) : visited(n, 0) {}
  std::vector<std::uint8_t> visited;
  std::vector<DfsEntry<Index>> stack;
};

// Pushes (u, w, depth) for every neighbour w of u not yet visited, u's row taken from its last
// entry to its first, so that the row's first unvisited neighbour is on top. A row entry at or past
// n is a corrupt picture.
template <class Index, class Rows>
void dfs_push_row(const Rows& rows, std::uint64_t n, std::uint64_t u, std::uint64_t depth, DfsScratch<Index>& s) {
  const auto row = rows.row(u);
  for (auto it = row.rbegin(); it != row.rend(); ++it) {
    const std::uint64_t w = *it;
    if (w >= n) qvx::internal_failure("index out of bounds");
    if (s.visited[w] == 0)
      s.stack.push_back(DfsEntry<Index>{static_cast<Index>(u), static_cast<Index>(w), static_cast<Index>(depth)});
  }
}

// One tree of the walk from `root` (< n, not yet visited): the root is marked and its first level
// pushed whatever the limit (a limit of 0 reports what 1 does); then every newly reached node v is
// marked and handed to discover(u, v) with the node u whose row reached it first, in discovery
// order, and expanded while its depth is below `depth_limit`. The result is that of a recursive
// search following each row in order.
// Complexity: O(nodes reached + entries of the expanded rows); the stack may hold an entry per
// row entry pushed.
template <class Index, class Rows, class Discover>
void dfs_tree_walk(const Rows& rows, std::uint64_t n, std::uint64_t root, std::uint64_t depth_limit,
                   DfsScratch<Index>& s, Discover&& discover) {
  if (root >= n) qvx::internal_failure("index out of bounds");
  s.visited[root] = 1;
  dfs_push_row(rows, n, root, 1, s);
  while (!s.stack.empty()) {
    const DfsEntry<Index> e = s.stack.back();
    s.stack.pop_back();
    const std::uint64_t v = e.child;
    if (s.visited[v] != 0) continue;
    s.visited[v] = 1;
    discover(static_cast<std::uint64_t>(e.parent), v);
    const std::uint64_t d = e.depth;
    if (d < depth_limit) dfs_push_row(rows, n, v, d + 1, s);
  }
}

// The forest: a tree from every node 0..n-1 (dense order, the graph's node order) not reached by
// an earlier tree; on_root(r) before each tree, every root starting again at depth 0.
template <class Index, class Rows, class OnRoot, class Discover>
void dfs_forest_walk(const Rows& rows, std::uint64_t n, std::uint64_t depth_limit, OnRoot&& on_root,
                     Discover&& discover) {
  DfsScratch<Index> s(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (s.visited[r] != 0) continue;
    on_root(r);
    dfs_tree_walk(rows, n, r, depth_limit, s, discover);
  }
}

// A postorder entry: a node not yet entered, or (expanded) one whose row has been pushed and that
// is finished when it comes back to the top.
struct PostorderEntry {
  std::uint64_t node;
  std::uint64_t depth;
  bool expanded;
};

// The postorder of the trees from `roots` (each < n) in order, a root already reached by an earlier
// tree skipped: finish(x) for every node as the search finishes it, after everything the search
// discovers below it. The depth limit bounds what is finished: a node whose depth has reached it is
// marked (it blocks other paths to it) and never entered nor reported, so exactly the roots and the
// nodes at depth below the limit are reported. An entered node looks at its whole row, which is
// what marks the nodes at the limit, a root's neighbours included when the limit is 0.
// Complexity: O(nodes reached + entries of the entered rows), a byte per node.
template <class Rows, class Roots, class Finish>
void dfs_postorder_walk(const Rows& rows, std::uint64_t n, const Roots& roots, std::uint64_t depth_limit,
                        Finish&& finish) {
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<PostorderEntry> stack;
  for (const std::uint64_t root : roots) {
    if (root >= n) qvx::internal_failure("index out of bounds");
    if (visited[root] != 0) continue;
    stack.push_back(PostorderEntry{root, 0, false});
    while (!stack.empty()) {
      PostorderEntry& top = stack.back();
      const std::uint64_t x = top.node;
      if (top.expanded) {
        stack.pop_back();
        finish(x);
        continue;
      }
      if (visited[x] != 0) {
        stack.pop_back();
        continue;
      }
      visited[x] = 1;
      const std::uint64_t d = top.depth;
      if (d != 0 && d >= depth_limit) {
        stack.pop_back();
        continue;
      }
      top.expanded = true;  // `top` is not used past the pushes below
      const auto row = rows.row(x);
      for (auto it = row.rbegin(); it != row.rend(); ++it) {
        const std::uint64_t w = *it;
        if (w >= n) qvx::internal_failure("index out of bounds");
        if (visited[w] == 0) stack.push_back(PostorderEntry{w, d + 1, false});
      }
    }
  }
}

// The dense positions 0..n-1 as a range of roots, without a list of them.
struct AllRoots {
  std::uint64_t n;
  struct Iter {
    std::uint64_t i;
    std::uint64_t operator*() const noexcept { return i; }
    Iter& operator++() noexcept {
      ++i;
      return *this;
    }
    bool operator!=(const Iter& o) const noexcept { return i != o.i; }
  };
  Iter begin() const noexcept { return {0}; }
  Iter end() const noexcept { return {n}; }
};

}  // namespace qvx::algo::detail
