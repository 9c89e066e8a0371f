// Girth by cut-off breadth-first searches, and the depth-first cycle basis of an undirected store,
// both over the adjacency rows in row order.

#include <limits>

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {
constexpr std::uint64_t kNone = ~std::uint64_t{0};
}  // namespace

std::optional<std::uint64_t> girth_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return std::nullopt;
  if (n >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("positions fit the stamps");
  const detail::IndexRows rows(g.node_table(), g.row_table());
  // Stamp, level and parent side by side: one cache line per neighbour looked at. Reached from root
  // r: stamp r + 1, so no clearing between roots.
  struct Seen {
    std::uint32_t stamp;
    std::uint32_t level;
    std::uint32_t parent;
  };
  constexpr std::uint32_t kNoParent = ~std::uint32_t{0};
  std::vector<Seen> seen(n, Seen{0, 0, kNoParent});
  std::vector<std::uint32_t> queue(n);
  std::uint64_t best = kNone;
  for (std::uint64_t r = 0; r < n; ++r) {
    // A simple store has no cycle of length 2: once the best is 3, only a self-loop can beat it, and
    // the later roots' searches would stop after their own rows.
    if (best == 1) break;
    if (best == 3) {
      for (std::uint64_t x = r; x < n && best == 3; ++x)
        for (const std::uint32_t y : rows.row(x))
          if (y == x) best = 1;
      break;
    }
    const auto mark = static_cast<std::uint32_t>(r + 1);
    seen[r] = Seen{mark, 0, kNoParent};
    std::size_t head = 0, tail = 0;
    queue[tail++] = static_cast<std::uint32_t>(r);
    while (head < tail) {
      const std::uint32_t x = queue[head++];
      const std::uint64_t e = seen[x].level;
      const std::uint32_t up = seen[x].parent;
      // No later node has a smaller level, so no shorter cycle is left to close.
      if (best != kNone && 2 * e + 1 >= best) break;
      for (const std::uint32_t y : rows.row(x)) {
        if (y >= n) qvx::internal_failure("index out of bounds");
        Seen& sy = seen[y];
        if (sy.stamp != mark) {
          sy = Seen{mark, static_cast<std::uint32_t>(e + 1), x};
          queue[tail++] = y;
        } else if (y != up) {
          best = std::min<std::uint64_t>(best, sy.level + e + 1);
        }
      }
    }
  }
  if (best == kNone) return std::nullopt;
  return best;
}

CycleList cycle_basis_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> root) {
  const std::uint64_t n = g.node_table().live_count();
  CycleList cycles;
  if (n == 0) return cycles;
  std::uint64_t first = kNone;
  if (root)
    if (const auto at = g.node_table().index_of(*root)) first = *at;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> pred(n, 0);
  // The used lists as linked lists in one pool: head per node, then (value, next) entries.
  std::vector<std::uint64_t> used_head(n, kNone);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> used_pool;
  auto used_add = [&](std::uint64_t node, std::uint64_t value) {
    used_pool.emplace_back(value, used_head[node]);
    used_head[node] = used_pool.size() - 1;
  };
  auto used_has = [&](std::uint64_t node, std::uint64_t value) {
    for (std::uint64_t at = used_head[node]; at != kNone; at = used_pool[at].second)
      if (used_pool[at].first == value) return true;
    return false;
  };
  std::vector<std::uint64_t> stack;
  // The roots after the first are the last nodes not yet reached: the remaining list with reached
  // nodes dropped, read from its end.
  std::uint64_t tail = n;
  while (true) {
    std::uint64_t r;
    if (first != kNone) {
      r = first;
      first = kNone;
    } else {
      while (tail > 0 && visited[tail - 1] != 0) --tail;
      if (tail == 0) break;
      r = tail - 1;
    }
    visited[r] = 1;
    pred[r] = r;
    used_head[r] = kNone;
    stack.assign(1, r);
    while (!stack.empty()) {
      const std::uint64_t z = stack.back();
      stack.pop_back();
      for (const std::uint64_t nbr : rows.row(z)) {
        if (nbr >= n) qvx::internal_failure("index out of bounds");
        if (visited[nbr] == 0) {
          visited[nbr] = 1;
          pred[nbr] = z;
          stack.push_back(nbr);
          used_head[nbr] = kNone;
          used_add(nbr, z);
        } else if (nbr == z) {
          cycles.push_back({z});
        } else if (!used_has(z, nbr)) {
          std::vector<std::uint64_t> cycle{nbr, z};
          std::uint64_t p = pred[z];
          // The closing neighbour's used list holds an ancestor of z: the walk ends within n steps.
          for (std::uint64_t steps = 0;; ++steps) {
            if (steps > n) qvx::internal_failure("a basis cycle closes on the search tree");
            cycle.push_back(p);
            if (used_has(nbr, p)) break;
            p = pred[p];
          }
          cycles.push_back(std::move(cycle));
          used_add(nbr, z);
        }
      }
    }
  }
  return cycles;
}

}  // namespace qvx::algo
