// The two-ended breadth-first search between two nodes.

#include <algorithm>
#include <cstdint>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kUnseen = ~std::uint64_t{0};
constexpr std::uint64_t kEnd = kUnseen - 1;  // the link of the side's own start

// Expands one whole level of a side: its fringe is replaced by the nodes it newly reaches; answers
// the first neighbour the other side has already reached, or kUnseen.
template <class Rows>
std::uint64_t expand_level(const Rows& rows, std::uint64_t n, std::vector<std::uint64_t>& fringe,
                           std::vector<std::uint64_t>& link, const std::vector<std::uint64_t>& other) {
  std::vector<std::uint64_t> level;
  level.swap(fringe);
  for (const std::uint64_t v : level) {
    for (const auto entry : rows.row(v)) {
      const std::uint64_t w = entry;
      if (w >= n) qvx::internal_failure("index out of bounds");
      if (link[w] == kUnseen) {
        link[w] = v;
        fringe.push_back(w);
      }
      if (other[w] != kUnseen) return w;
    }
  }
  return kUnseen;
}

template <class Forward, class Reverse>
std::optional<std::vector<std::uint64_t>> two_ended(const Forward& fwd, const Reverse& rev, std::uint64_t n,
                                                    std::uint64_t s, std::uint64_t t) {
  if (s == t) return std::vector<std::uint64_t>{s};
  std::vector<std::uint64_t> pred(n, kUnseen), succ(n, kUnseen);
  pred[s] = kEnd;
  succ[t] = kEnd;
  std::vector<std::uint64_t> ffringe{s}, rfringe{t};
  std::uint64_t meet = kUnseen;
  while (meet == kUnseen) {
    if (rfringe.empty()) return std::nullopt;
    if (ffringe.size() <= rfringe.size()) {
      meet = expand_level(fwd, n, ffringe, pred, succ);
    } else {
      meet = expand_level(rev, n, rfringe, succ, pred);
    }
    if (meet == kUnseen && ffringe.empty()) return std::nullopt;
  }
  std::vector<std::uint64_t> path;
  for (std::uint64_t v = meet; v != kEnd; v = pred[v]) path.push_back(v);
  std::reverse(path.begin(), path.end());
  for (std::uint64_t v = succ[meet]; v != kEnd; v = succ[v]) path.push_back(v);
  return path;
}

std::optional<std::vector<std::string>> named(const qvx_classes::NodeTable& nodes,
                                              std::optional<std::vector<std::uint64_t>> ids) {
  if (!ids) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(ids->size());
  for (const std::uint64_t i : *ids) {
    auto name = nodes.name_at(i);
    if (!name) qvx::internal_failure("search reached a node the table lacks");
    out.emplace_back(*name);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> bidirectional_bfs_path(const qvx_classes::Graph& g, std::string_view source,
                                                               std::string_view target) {
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(source);
  auto t = nodes.index_of(target);
  if (!s || !t) return std::nullopt;
  const detail::IndexRows rows(nodes, g.row_table());
  return named(nodes, two_ended(rows, rows, nodes.live_count(), *s, *t));
}

std::optional<std::vector<std::string>> bidirectional_bfs_path_directed(const qvx_classes::DiGraph& g,
                                                                        std::string_view source,
                                                                        std::string_view target) {
  const auto& nodes = g.node_table();
  auto s = nodes.index_of(source);
  auto t = nodes.index_of(target);
  if (!s || !t) return std::nullopt;
  const std::uint64_t n = nodes.live_count();
  return named(nodes, detail::with_directed_rows(g, false, [&](const auto& fwd) {
                 return detail::with_directed_rows(
                     g, true, [&](const auto& rev) { return two_ended(fwd, rev, n, *s, *t); });
               }));
}

}  // namespace qvx::algo
