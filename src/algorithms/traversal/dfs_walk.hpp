#pragma once
// The depth-first walks every depth-first kernel runs, over any of the row views of detail.hpp.
// Iterative with explicit stacks on the heap: a path of millions of nodes costs memory, never the
// thread's stack.

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

// How many levels above the path's top the walk asks for a resume point ahead of need.
inline constexpr std::size_t kResumeAhead = 4;

// A node on the path from the root: the rest of its row still to be looked at. Index is the width
// the kernel keeps node numbers in (a directed store holds 32-bit ones).
template <class Index, class Entry>
struct DfsFrame {
  const Entry* next;
  const Entry* end;
  Index node;
};

template <class Rows>
using RowEntryOf = std::remove_cvref_t<decltype(*std::declval<const Rows&>().row(0).data())>;

// The visited bytes and the path of one run; a forest reuses them for every tree.
template <class Index, class Entry>
struct DfsScratch {
  explicit DfsScratch(std::uint64_t n) : visited(n, 0) {}
  std::vector<std::uint8_t> visited;
  std::vector<DfsFrame<Index, Entry>> path;
};

// One tree of the walk from `root` (< n, not yet visited): the root is marked and its first level
// reached whatever the limit (a limit of 0 reports what 1 does); then every newly reached node v is
// marked and handed to discover(u, v) with the node u whose row reached it first, in discovery
// order, and expanded while its depth is below `depth_limit`. This is the recursive search following
// each row in order, its call stack held as the path of frames: each row entry is looked at once,
// and the path never holds more than one frame per node. A row entry at or past n is a corrupt
// picture.
// Complexity: O(nodes reached + entries of the expanded rows).
template <class Index, class Rows, class Discover>
void dfs_tree_walk(const Rows& rows, std::uint64_t n, std::uint64_t root, std::uint64_t depth_limit,
                   DfsScratch<Index, RowEntryOf<Rows>>& s, Discover&& discover) {
  if (root >= n) qvx::internal_failure("index out of bounds");
  std::uint8_t* const visited = s.visited.data();
  auto& path = s.path;
  auto open = [&](std::uint64_t v) {
    const auto row = rows.row(v);
    path.push_back({row.data(), row.data() + row.size(), static_cast<Index>(v)});
  };
  visited[root] = 1;
  open(root);
  while (!path.empty()) {
    auto& top = path.back();
    const auto* it = top.next;
    const auto* const end = top.end;
    while (it != end) {
      const std::uint64_t w = *it;
      if (w >= n) qvx::internal_failure("index out of bounds");
      if (visited[w] == 0) break;
      ++it;
    }
    if (it == end) {
      path.pop_back();
      // Backing out of a finished subtree resumes one ancestor after another, each row last read
      // long ago: ask for the resume point of the one a few levels up while this one is scanned.
      if (path.size() > kResumeAhead) qvx::runtime::detail::prefetch_line(path[path.size() - 1 - kResumeAhead].next);
      continue;
    }
    const std::uint64_t u = top.node;
    const std::uint64_t v = *it;
    top.next = it + 1;  // `top` is not used past the push below
    visited[v] = 1;
    discover(u, v);
    if (path.size() < depth_limit) open(v);  // v's depth is the path's length
  }
}

// The forest: a tree from every node 0..n-1 (dense order, the graph's node order) not reached by
// an earlier tree; on_root(r) before each tree, every root starting again at depth 0.
template <class Index, class Rows, class OnRoot, class Discover>
void dfs_forest_walk(const Rows& rows, std::uint64_t n, std::uint64_t depth_limit, OnRoot&& on_root,
                     Discover&& discover) {
  DfsScratch<Index, RowEntryOf<Rows>> s(n);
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
