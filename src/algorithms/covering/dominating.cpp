// Dominating sets: the greedy builder, the test, and the connected builder.

#include <queue>
#include <set>
#include <tuple>
#include <string>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/covering/covering.hpp"
#include "algorithms/covering/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> dominating_set_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> chosen;
  if (n == 0) return chosen;
  const detail::IndexRows rows = detail::undirected_rows(g);
  std::vector<std::uint8_t> dominated(n, 0);
  auto score = [&](std::uint64_t v) {
    std::uint64_t s = 1;
    for (const auto u : rows.row(v)) s += dominated[u] == 0;
    return s;
  };
  // (score, -index) as a max-heap: the highest score first, then the lowest index.
  using Entry = std::pair<std::uint64_t, std::uint64_t>;
  auto worse = [](const Entry& a, const Entry& b) { return a.first != b.first ? a.first < b.first : a.second > b.second; };
  std::priority_queue<Entry, std::vector<Entry>, decltype(worse)> heap(worse);
  for (std::uint64_t v = 0; v < n; ++v) heap.emplace(score(v), v);
  std::uint64_t count = 0;
  while (count < n && !heap.empty()) {
    const auto [stored, v] = heap.top();
    heap.pop();
    if (dominated[v]) continue;
    // A stored score is at least the current one: a current one on top is the pass's best.
    if (const std::uint64_t now = score(v); now != stored) {
      heap.emplace(now, v);
      continue;
    }
    chosen.push_back(v);
    dominated[v] = 1;
    ++count;
    for (const auto u : rows.row(v))
      if (!dominated[u]) {
        dominated[u] = 1;
        ++count;
      }
  }
  sort_by_node_key(g.node_table(), chosen);
  return chosen;
}

bool is_dominating_set_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& keys) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::uint8_t> in_set(n, 0);
  for (const auto& k : keys)
    if (const auto i = nodes.index_of(k)) in_set[*i] = 1;
  const detail::IndexRows rows = detail::undirected_rows(g);
  for (std::uint64_t v = 0; v < n; ++v) {
    if (in_set[v]) continue;
    bool hit = false;
    for (const auto u : rows.row(v))
      if (in_set[u]) {
        hit = true;
        break;
      }
    if (!hit) return false;
  }
  return true;
}

std::vector<std::uint64_t> connected_dominating_set_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return {};
  // Growing from one node reaches its component only: elsewhere nothing would be dominated.
  if (n > 1 && !bfs_is_connected(g).value) qvx::throw_error(ErrorKind::GraphError, "Graph is not connected");
  const detail::IndexRows rows = detail::undirected_rows(g);
  std::uint64_t start = 0;
  for (std::uint64_t v = 1; v < n; ++v)
    if (rows.row(v).size() >= rows.row(start).size()) start = v;

  // Each pass of the rule walks the members in node order and their rows in row order, and takes
  // the first candidate of the highest gain. Kept up to date instead: every node's gain (itself and
  // its row entries not yet dominated), and each candidate's first place in that walk (the least
  // (member, row position) that reaches it), in one ordered set of (highest gain, first place).
  std::vector<std::uint64_t> gain(n);
  for (std::uint64_t v = 0; v < n; ++v) gain[v] = 1 + rows.row(v).size();
  std::vector<std::uint8_t> member(n, 0), dominated(n, 0), candidate(n, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> place(n);
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;  // (~gain, member, pos, node)
  std::set<Key> candidates;
  auto key = [&](std::uint64_t c) { return Key{~gain[c], place[c].first, place[c].second, c}; };
  auto lower_gain = [&](std::uint64_t y) {
    if (candidate[y]) candidates.erase(key(y));
    --gain[y];
    if (candidate[y]) candidates.insert(key(y));
  };
  auto dominate = [&](std::uint64_t x) {
    if (dominated[x]) return;
    dominated[x] = 1;
    lower_gain(x);
    for (const auto y : rows.row(x)) lower_gain(y);
  };
  auto join = [&](std::uint64_t b) {
    if (candidate[b]) {
      candidates.erase(key(b));
      candidate[b] = 0;
    }
    member[b] = 1;
    dominate(b);
    const auto row = rows.row(b);
    for (const auto y : row) dominate(y);
    for (std::uint64_t pos = 0; pos < row.size(); ++pos) {
      const std::uint64_t c = row[pos];
      if (member[c]) continue;
      if (candidate[c]) {
        if (place[c] < std::pair{b, pos}) continue;
        candidates.erase(key(c));
      }
      candidate[c] = 1;
      place[c] = {b, pos};
      candidates.insert(key(c));
    }
  };
  join(start);
  std::vector<std::uint64_t> out{start};
  while (!candidates.empty()) {
    const std::uint64_t best = std::get<3>(*candidates.begin());
    if (gain[best] == 0) break;
    join(best);
    out.push_back(best);
  }
  sort_by_node_key(g.node_table(), out);
  return out;
}

}  // namespace qvx::algo
