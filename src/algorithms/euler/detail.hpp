#pragma once
// What the Euler kernels share: flat incidence lists of the undirected stores and the two walks.

#include <cstdint>
#include <span>
#include <vector>

#include "classes/store_fwd.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::euler_detail {

// Every edge listed once at each end (a self-loop once), numbered 0..m-1 by the first scan that
// meets it: positions ascending, each row in row order (a multigraph's keys in key order). Lists
// are filled in numbering order, so each is ascending by edge number.
struct Incidence {
  std::vector<std::uint64_t> offsets{0};  // n + 1
  std::vector<std::uint64_t> heads;
  std::vector<std::uint64_t> edges;
  std::uint64_t edge_count = 0;
  std::uint64_t nodes() const noexcept { return offsets.size() - 1; }
};
Incidence graph_incidence(const qvx_classes::Graph& g);
Incidence multigraph_incidence(const qvx_classes::MultiGraph& g);

// Successor rows as one flat array, a multidigraph's pair repeated once per key.
struct FlatRows {
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint64_t> heads;
  std::uint64_t nodes() const noexcept { return offsets.size() - 1; }
  std::span<const std::uint64_t> row(std::uint64_t i) const {
    return {heads.data() + offsets[i], heads.data() + offsets[i + 1]};
  }
};
FlatRows multidigraph_successors(const qvx_classes::MultiDiGraph& g);

// Hierholzer's walk with used flags and a cursor per node; traversed(v, w) per edge taken. Returns
// the finishing sequence. Complexity: O(n + m).
template <class Traversed>
std::vector<std::uint64_t> undirected_walk(const Incidence& inc, std::uint64_t start, Traversed&& traversed) {
  if (start >= inc.nodes()) qvx::internal_failure("walk start is a node");
  std::vector<std::uint64_t> cursor(inc.offsets.begin(), inc.offsets.end() - 1);
  std::vector<std::uint8_t> used(inc.edge_count, 0);
  std::vector<std::uint64_t> stack{start};
  std::vector<std::uint64_t> finish;
  finish.reserve(inc.edge_count + 1);
  while (!stack.empty()) {
    const std::uint64_t v = stack.back();
    std::uint64_t& c = cursor[v];
    const std::uint64_t end = inc.offsets[v + 1];
    while (c < end && used[inc.edges[c]] != 0) ++c;
    if (c == end) {
      stack.pop_back();
      finish.push_back(v);
      continue;
    }
    const std::uint64_t w = inc.heads[c];
    used[inc.edges[c]] = 1;
    ++c;
    traversed(v, w);
    stack.push_back(w);
  }
  return finish;
}

// The same along successor rows: each row entry is one edge and is taken once by its cursor, so no
// flags. The reversed finishing sequence is the walk in edge direction.
template <class Rows, class Traversed>
std::vector<std::uint64_t> directed_walk(const Rows& rows, std::uint64_t n, std::uint64_t m, std::uint64_t start,
                                         Traversed&& traversed) {
  if (start >= n) qvx::internal_failure("walk start is a node");
  std::vector<std::uint64_t> cursor(n, 0);
  std::vector<std::uint64_t> stack{start};
  std::vector<std::uint64_t> finish;
  finish.reserve(m + 1);
  while (!stack.empty()) {
    const std::uint64_t v = stack.back();
    const auto row = rows.row(v);
    if (cursor[v] == row.size()) {
      stack.pop_back();
      finish.push_back(v);
      continue;
    }
    const std::uint64_t w = row[cursor[v]++];
    if (w >= n) qvx::internal_failure("index out of bounds");
    traversed(v, w);
    stack.push_back(w);
  }
  return finish;
}

}  // namespace qvx::algo::euler_detail
