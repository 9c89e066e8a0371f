// Independent sets: the random maximal one (its draws made by the caller's source) and the
// minimum-degree greedy one.

#include <algorithm>
#include <cstdio>
#include <queue>
#include <string>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/covering/covering.hpp"
#include "algorithms/covering/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// ["k1", "k2"]: each key quoted, quotes and backslashes escaped, control characters as escapes.
std::string rendered_keys(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) out += ", ";
    out += '"';
    for (const unsigned char c : keys[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

[[noreturn]] void unfeasible(const std::vector<std::string>& keys, const char* what) {
  qvx::throw_error(ErrorKind::GraphUnfeasible, rendered_keys(keys) + what);
}

std::uint64_t checked_draw(const DrawBelow& draw, std::uint64_t k) {
  const std::uint64_t r = draw(k);
  if (r >= k)
    qvx::throw_error(ErrorKind::Value, "_randbelow(" + std::to_string(k) + ") returned " + std::to_string(r));
  return r;
}

bool has_self_loop(const detail::IndexRows& rows, std::uint64_t i) {
  for (const auto u : rows.row(i))
    if (u == i) return true;
  return false;
}

}  // namespace

std::vector<std::uint64_t> maximal_independent_set_kernel(const qvx_classes::Graph& g,
                                                          const std::vector<std::string>& start_keys,
                                                          const DrawBelow& draw) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::uint64_t> start;
  std::vector<std::string> shown = start_keys;
  if (!start_keys.empty()) {
    if (n == 0) unfeasible(start_keys, " is not a subset of the nodes of G");
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::uint64_t> found;
    for (const auto& k : start_keys) {
      const auto i = nodes.index_of(k);
      if (!i) unfeasible(start_keys, " is not a subset of the nodes of G");
      found.push_back(*i);
    }
    for (const auto i : found)
      if (!seen[i]) {
        seen[i] = 1;
        start.push_back(i);
      }
  } else {
    if (n == 0) qvx::throw_error(ErrorKind::Index, "Cannot choose from an empty sequence");
    const std::uint64_t k = checked_draw(draw, n);
    start.push_back(k);
    shown = {std::string(*nodes.name_at(k))};
  }
  const detail::IndexRows rows = detail::undirected_rows(g);
  std::vector<std::uint8_t> removed(n, 0);
  for (const auto s : start) removed[s] = 2;  // 2: a start node
  for (const auto s : start)
    for (const auto u : rows.row(s))
      if (removed[u] == 2) unfeasible(shown, " is not an independent set of G");
  for (const auto s : start) {
    removed[s] = 1;
    for (const auto u : rows.row(s)) removed[u] = 1;
  }
  std::vector<std::uint64_t> out = start;
  // A node with a self-loop is adjacent to itself, so no independent set holds it: it is never
  // available to a draw (a drawn start node with one is refused above).
  for (std::uint64_t i = 0; i < n; ++i)
    if (!removed[i] && has_self_loop(rows, i)) removed[i] = 1;
  std::vector<std::uint64_t> available;
  for (std::uint64_t i = 0; i < n; ++i)
    if (!removed[i]) available.push_back(i);
  while (!available.empty()) {
    const std::uint64_t v = available[checked_draw(draw, available.size())];
    out.push_back(v);
    removed[v] = 1;
    for (const auto u : rows.row(v)) removed[u] = 1;
    available.erase(std::remove_if(available.begin(), available.end(), [&](std::uint64_t i) { return removed[i] != 0; }),
                    available.end());
  }
  return out;
}

std::vector<std::uint64_t> maximum_independent_set_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> out;
  if (n == 0) return out;
  const detail::IndexRows rows = detail::undirected_rows(g);
  const std::vector<std::uint32_t>& rank = *node_key_ranks(g);
  // The lowest non-empty degree bucket, smallest key first, is the least (degree, rank) among the
  // live nodes: degrees only fall, each fall pushes a fresh entry on a min-heap, and an entry whose
  // degree is no longer the node's is skipped. A row may be as long as n (a self-loop on a node
  // joined to every other), which a heap holds as any other degree.
  // A node with a self-loop is adjacent to itself and never taken; the greedy runs on the other
  // nodes, so such a node counts in no degree either.
  using Entry = std::pair<std::uint64_t, std::uint32_t>;
  std::vector<std::uint64_t> by_rank(n), degree(n, 0);
  std::vector<Entry> entries;
  entries.reserve(n);
  std::vector<std::uint8_t> alive(n, 1);
  for (std::uint64_t i = 0; i < n; ++i)
    if (has_self_loop(rows, i)) alive[i] = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    by_rank[rank[i]] = i;
    if (!alive[i]) continue;
    for (const auto u : rows.row(i)) degree[i] += alive[u];
    entries.emplace_back(degree[i], rank[i]);
  }
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue(std::greater<Entry>{}, std::move(entries));
  std::vector<std::uint64_t> gone;
  while (!queue.empty()) {
    const auto [d, r] = queue.top();
    queue.pop();
    const std::uint64_t v = by_rank[r];
    if (!alive[v] || d != degree[v]) continue;
    out.push_back(v);
    alive[v] = 0;
    gone.assign(1, v);
    for (const auto u : rows.row(v))
      if (alive[u]) {
        alive[u] = 0;
        gone.push_back(u);
      }
    for (const auto x : gone)
      for (const auto y : rows.row(x))
        if (alive[y]) queue.emplace(--degree[y], rank[y]);
  }
  sort_by_node_key(g.node_table(), out);
  return out;
}

}  // namespace qvx::algo
