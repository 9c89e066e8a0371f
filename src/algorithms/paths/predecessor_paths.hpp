#pragma once
// Every source-to-target path through predecessor lists: the last step of the all-shortest-paths
// searches. Depth-first with an explicit stack, so path length is bounded by memory only.

#include <cstdint>
#include <span>
#include <vector>

namespace qvx::algo {

using IndexPath = std::vector<std::uint64_t>;

// `preds(x)` gives the predecessor list of dense index x (< n) as a span of dense indices, in the
// order the search found them. Paths come depth-first by predecessor position from the target:
// the first takes every node's first predecessor not already on the path, later ones vary the
// deepest choices first. A node never repeats within a path, so cycles among the lists (zero-weight
// or cancelling edges) are never followed, and each path comes exactly once: the source's frame
// emits when it is first looked at and is popped at once, so predecessors the source itself may
// have are never walked. The caller answers source == target itself.
// Complexity: O(total length of the paths + entries of the lists read), n bytes of marks.
template <class Preds>
std::vector<IndexPath> enumerate_predecessor_paths(Preds&& preds, std::uint64_t n, std::uint64_t source,
                                                   std::uint64_t target) {
  std::vector<IndexPath> out;
  if (preds(target).empty()) return out;
  struct Frame {
    std::uint64_t node;
    std::size_t next;
  };
  std::vector<std::uint8_t> marked(n, 0);
  std::vector<Frame> stack;
  marked[target] = 1;
  stack.push_back({target, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::uint64_t x = top.node;
    if (x == source) {
      IndexPath& path = out.emplace_back();
      path.reserve(stack.size());
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) path.push_back(it->node);
      marked[x] = 0;
      stack.pop_back();
      continue;
    }
    const std::span<const std::uint64_t> list = preds(x);
    if (top.next < list.size()) {
      const std::uint64_t y = list[top.next++];
      if (!marked[y]) {
        marked[y] = 1;
        stack.push_back({y, 0});
      }
      continue;
    }
    marked[x] = 0;
    stack.pop_back();
  }
  return out;
}

}  // namespace qvx::algo
