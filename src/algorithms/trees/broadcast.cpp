// Broadcast center and times of a tree by leaf elimination. The frontier and the center list are
// ordered by node name bytes, so the result does not depend on node order alone.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <string_view>
#include <vector>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/trees/tree_queries.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Peels a tree from its leaves inward, giving each removed node the number of rounds it needs to
// inform the part already peeled behind it, where an informed node calls one neighbour per round.
// The last node left fixes the smallest broadcast time, and its most demanding neighbours join it
// as centers. The time query runs that elimination first, then searches breadth first from all
// centers at once and adds the distance found to the center time. Both kernels return nullopt for
// an empty graph or one that is not a tree.
constexpr std::uint64_t kNone = UINT64_MAX;

// max over i >= 1 of value + i, the processed neighbours of v served in decreasing order of value
// (stable, so equal values keep row order).
std::uint64_t max_broadcast_value(const detail::IndexRows& rows, std::uint64_t n, const std::vector<std::uint8_t>& in_u,
                                  std::uint64_t v, const std::vector<std::uint64_t>& value,
                                  std::vector<std::uint64_t>& scratch) {
  scratch.clear();
  for (const auto y : rows.row(v))
    if (y < n && in_u[y] != 0) scratch.push_back(value[y]);
  std::stable_sort(scratch.begin(), scratch.end(), std::greater<>());
  std::uint64_t best = 0;
  // The neighbour served i-th is informed in round i and only then starts its own part, so values
  // 3, 3, 1 give max(3+1, 3+2, 1+3) = 5. Serving the largest first keeps this maximum as small as
  // possible. With no processed neighbour the result is 0.
  for (std::size_t i = 0; i < scratch.size(); ++i) best = std::max(best, scratch[i] + i + 1);
  return best;
}

}  // namespace

std::optional<BroadcastCenter> tree_broadcast_center_kernel(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0 || !is_tree_kernel(g).value) return std::nullopt;
  const auto names = nodes.live_names();
  const auto by_bytes = [&](std::uint64_t a, std::uint64_t b) { return names[a] < names[b]; };
  BroadcastCenter out;
  // Two nodes are both leaves, so peeling would leave no last node to build the answer from; these
  // sizes are answered directly, with every node a center.
  if (n <= 2) {
    out.time = n - 1;
    for (std::uint64_t i = 0; i < n; ++i) out.centers.push_back(i);
    std::sort(out.centers.begin(), out.centers.end(), by_bytes);
    return out;
  }
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint8_t> in_u(n, 0);
  std::vector<std::uint64_t> value(n, 0);
  std::vector<std::uint64_t> remaining(n, 0);
  std::uint64_t t_size = n;
  for (std::uint64_t x = 0; x < n; ++x)
    if (rows.row(x).size() == 1) {
      // A leaf keeps value 0, as it has nobody further out to inform. From here on t_size counts
      // the nodes whose in_u is still 0.
      in_u[x] = 1;
      --t_size;
    }
  for (std::uint64_t x = 0; x < n; ++x) {
    if (in_u[x] != 0) continue;
    for (const auto y : rows.row(x))
      if (y < n && in_u[y] == 0) ++remaining[x];
  }
  // Min-heap by (value, name bytes).
  const auto later = [&](const std::pair<std::uint64_t, std::uint64_t>& a,
                         const std::pair<std::uint64_t, std::uint64_t>& b) {
    // The priority queue puts the greatest element on top, so both comparisons are reversed to
    // bring up the smallest value, then the smallest name.
    if (a.first != b.first) return a.first > b.first;
    return names[b.second] < names[a.second];
  };
  std::priority_queue<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::uint64_t, std::uint64_t>>,
                      decltype(later)>
      frontier(later);
  for (std::uint64_t x = 0; x < n; ++x)
    if (in_u[x] == 0 && remaining[x] == 1) {
      const std::uint64_t d = g.neighbor_count_at(x);
      // All neighbours but one are leaves of value 0, so max_broadcast_value would give 0 + (d -
      // 1); the count is used directly.
      value[x] = d > 0 ? d - 1 : 0;
      frontier.emplace(value[x], x);
    }
  std::vector<std::uint64_t> scratch;
  while (t_size >= 2) {
    if (frontier.empty()) return std::nullopt;
    const std::uint64_t w = frontier.top().second;
    frontier.pop();
    std::uint64_t v = kNone;
    for (const auto y : rows.row(w))
      if (y < n && in_u[y] == 0 && y != w) {
        v = y;
        break;
      }
    if (v == kNone) return std::nullopt;
    in_u[w] = 1;
    --t_size;
    if (remaining[v] > 0) --remaining[v];
    // The count only falls, so it reaches 1 once and v is queued once. If v was already waiting
    // with 1, it drops to 0 here, which happens when w and v are the last two nodes.
    if (in_u[v] == 0 && remaining[v] == 1) {
      value[v] = max_broadcast_value(rows, n, in_u, v, value, scratch);
      frontier.emplace(value[v], v);
    }
  }
  std::uint64_t v = kNone;
  for (std::uint64_t x = 0; x < n; ++x)
    if (in_u[x] == 0) {
      v = x;
      break;
    }
  if (v == kNone) return std::nullopt;
  // Every neighbour of the last node is processed by now, so this covers the whole tree, replacing
  // any value v got while one neighbour was still open.
  const std::uint64_t b = max_broadcast_value(rows, n, in_u, v, value, scratch);
  std::vector<std::uint64_t> around;
  for (const auto y : rows.row(v))
    if (y < n) around.push_back(y);
  std::stable_sort(around.begin(), around.end(), [&](std::uint64_t a, std::uint64_t c) { return value[a] > value[c]; });
  std::size_t j = around.size();
  // Finds the first neighbour that attains b; it and those before it are centers too. In a path of
  // four nodes the last node has neighbours with values 1 and 0, both giving 2, so only the first
  // is added. In a star with three leaves the sums are 1, 2, 3, so all leaves are added.
  for (std::size_t i = 0; i < around.size(); ++i)
    if (value[around[i]] + i + 1 == b) {
      j = i + 1;
      break;
    }
  out.time = b;
  out.centers.push_back(v);
  out.centers.insert(out.centers.end(), around.begin(), around.begin() + static_cast<std::ptrdiff_t>(j));
  std::sort(out.centers.begin(), out.centers.end(), by_bytes);
  out.centers.erase(std::unique(out.centers.begin(), out.centers.end()), out.centers.end());
  return out;
}

std::optional<std::uint64_t> tree_broadcast_time_kernel(const qvx_classes::Graph& g,
                                                       std::optional<std::string_view> node) {
  const auto& nodes = g.node_table();
  std::optional<std::uint64_t> target;
  if (node) {
    target = nodes.index_of(*node);
    if (!target) return std::nullopt;
  }
  const auto center = tree_broadcast_center_kernel(g);
  if (!center) return std::nullopt;
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint64_t> dist(n, kNone);
  std::deque<std::uint64_t> queue;
  // All centers start at distance 0, so dist becomes the distance to the nearest center.
  for (const auto c : center->centers)
    if (dist[c] == kNone) {
      dist[c] = 0;
      queue.push_back(c);
    }
  std::uint64_t far = 0;
  while (!queue.empty()) {
    const std::uint64_t x = queue.front();
    queue.pop_front();
    far = std::max(far, dist[x]);
    for (const auto y : rows.row(x))
      if (y < n && dist[y] == kNone) {
        dist[y] = dist[x] + 1;
        queue.push_back(y);
      }
  }
  // Without a node this is the worst case over all starting nodes: a path of four has center time
  // 2 and far 1, giving 3.
  if (!target) return center->time + far;
  if (dist[*target] == kNone) return std::nullopt;
  return center->time + dist[*target];
}

}  // namespace qvx::algo
