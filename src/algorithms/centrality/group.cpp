// Group degree, closeness and betweenness over the rows by dense index.

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "algorithms/centrality/detail.hpp"
#include "algorithms/centrality/group.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Scores a group of nodes as one unit on dense indices: keys are resolved first, members are
// flagged or seeded at distance 0, and rows are walked from there. Each row entry passes a bounds
// check that ends in an internal failure before it is used as an index. Degree is one pass over
// the members' rows, closeness one breadth-first search started from all members together, and
// betweenness one search per non-member. Keys that name no node are dropped on resolving, yet
// still count towards the group's size in degree and closeness, but not in betweenness.
std::uint64_t checked(std::uint64_t v, std::uint64_t n) {
  if (v >= n) qvx::internal_failure("index out of bounds");
  return v;
}

template <class Rows>
double group_degree(const Rows& rows, const qvx_classes::NodeTable& nodes, std::span<const std::string> group) {
  const std::uint64_t n = nodes.live_count();
  // Also keeps the unsigned n - group.size() below from reaching zero or wrapping.
  if (group.size() >= n) return 0.0;
  const std::vector<std::uint64_t> members = detail::resolve_sources(nodes, group);
  std::vector<std::uint8_t> member(n, 0);
  for (const std::uint64_t m : members) member[m] = 1;
  std::vector<std::uint8_t> counted(n, 0);
  std::uint64_t count = 0;
  for (const std::uint64_t m : members) {
    for (const auto e : rows.row(m)) {
      const std::uint64_t v = checked(e, n);
      // A node next to several members counts once, and a repeated member, whose row is walked
      // again, adds nothing new.
      if (member[v] != 0 || counted[v] != 0) continue;
      counted[v] = 1;
      ++count;
    }
  }
  // The divisor uses the raw list length. With n = 6 and members a and b touching two outsiders,
  // the list a, b gives 2 / 4 = 0.5, while a, b, b gives 2 / 3.
  return static_cast<double>(count) / static_cast<double>(n - group.size());
}

std::uint64_t distinct_keys(std::span<const std::string> group) {
  // Counted only, never walked: its order cannot reach a result.
  std::unordered_set<std::string_view> seen;
  for (const std::string& k : group) seen.insert(k);
  return seen.size();
}

}  // namespace

double group_degree_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group) {
  return group_degree(detail::IndexRows(g.node_table(), g.row_table()), g.node_table(), group);
}

double group_in_degree_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> group) {
  // `true` selects the predecessor rows. The generic lambda lets one body serve whichever row type
  // is handed over.
  return detail::with_directed_rows(g, true,
                                    [&](const auto& rows) { return group_degree(rows, g.node_table(), group); });
}

double group_out_degree_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> group) {
  return detail::with_directed_rows(g, false,
                                    [&](const auto& rows) { return group_degree(rows, g.node_table(), group); });
}

double group_closeness_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group) {
  const std::uint64_t n = g.node_table().live_count();
  if (group.empty() || n == 0) return 0.0;
  const std::uint64_t e = distinct_keys(group);
  if (e >= n) return 0.0;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::int64_t> dist(n, -1);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (const std::uint64_t m : detail::resolve_sources(g.node_table(), group)) {
    // A repeated key already has distance 0 and must not be queued twice.
    if (dist[m] == 0) continue;
    dist[m] = 0;
    queue.push_back(m);
  }
  std::uint64_t total = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t v = queue[head];
    // Members add 0, so the total covers only the non-members reached.
    total += static_cast<std::uint64_t>(dist[v]);
    for (const auto x : rows.row(v)) {
      const std::uint64_t w = checked(x, n);
      if (dist[w] != -1) continue;
      dist[w] = dist[v] + 1;
      queue.push_back(w);
    }
  }
  if (total == 0) return 0.0;
  // On the path a-b-c-d with group a, the distances 1 + 2 + 3 give 3 / 6 = 0.5. Non-members that
  // were not reached still count in the numerator.
  return static_cast<double>(n - e) / static_cast<double>(total);
}

double group_betweenness_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 2) return 0.0;
  std::vector<std::uint8_t> member(n, 0);
  std::uint64_t c = 0;
  for (const std::uint64_t m : detail::resolve_sources(g.node_table(), group)) {
    if (member[m] != 0) continue;
    member[m] = 1;
    ++c;
  }
  // At least two non-members are needed; otherwise the factor (rest - 1) at the end would be zero
  // or wrap.
  if (c + 1 >= n) return 0.0;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::int64_t> dist(n, -1);
  std::vector<double> sigma(n, 0.0);
  std::vector<double> avoiding(n, 0.0);  // shortest paths with no member inside
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  double total = 0.0;
  for (std::uint64_t s = 0; s < n; ++s) {
    if (member[s] != 0) continue;
    // The queue still holds exactly the nodes reached from the previous source, so clearing those
    // restores all three arrays without a full pass.
    for (const std::uint64_t v : queue) {
      dist[v] = -1;
      sigma[v] = 0.0;
      avoiding[v] = 0.0;
    }
    queue.clear();
    dist[s] = 0;
    sigma[s] = 1.0;
    avoiding[s] = 1.0;
    queue.push_back(s);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t o = queue[head];
      const std::int64_t next = dist[o] + 1;
      for (const auto x : rows.row(o)) {
        const std::uint64_t w = checked(x, n);
        if (dist[w] == -1) {
          dist[w] = next;
          queue.push_back(w);
        }
        // Only edges to the next level carry shortest paths. The counts of o are final here, since
        // its predecessors are one level closer and left the queue earlier.
        if (dist[w] != next) continue;
        sigma[w] = sigma[w] + sigma[o];
        // Paths that would continue through a member are withheld. If s reaches t through member a
        // and non-member b, sigma[t] = 2 and avoiding[t] = 1, so the share is 1 / 2.
        if (member[o] == 0) avoiding[w] = avoiding[w] + avoiding[o];
      }
    }
    for (std::uint64_t t = 0; t < n; ++t) {
      if (t == s || dist[t] == -1 || member[t] != 0) continue;
      // The clamp keeps the share from going negative should the float counts round apart.
      const double through = avoiding[t] > sigma[t] ? 0.0 : sigma[t] - avoiding[t];
      total = total + through / sigma[t];
    }
  }
  const std::uint64_t rest = n - c;
  // Both the total and the divisor run over ordered pairs. On the path a-b-c with group b, a to c
  // and c to a add 1 each, and 2 / (2 x 1) = 1.0.
  return (1.0 / static_cast<double>(rest * (rest - 1))) * total;
}

}  // namespace qvx::algo
