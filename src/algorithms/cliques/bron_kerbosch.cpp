// Maximal cliques by Bron-Kerbosch with pivoting, run on an explicit work stack.

#include <algorithm>
#include <numeric>
#include <string_view>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/cliques/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace detail {

CliqueRows clique_rows(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const IndexRows rows(g.node_table(), g.row_table());
  CliqueRows out;
  out.offsets.assign(n + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto r = rows.row(i);
    out.row_entries += r.size();
    for (const auto j : r) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (j != i) out.targets.push_back(static_cast<std::uint32_t>(j));
    }
    auto first = out.targets.begin() + static_cast<std::ptrdiff_t>(out.offsets[i]);
    std::sort(first, out.targets.end());
    out.targets.erase(std::unique(first, out.targets.end()), out.targets.end());
    out.offsets[i + 1] = out.targets.size();
  }
  return out;
}

std::vector<std::uint32_t> key_ranks(const qvx_classes::Graph& g) {
  const std::vector<std::uint64_t> by_key = key_byte_order(g);
  std::vector<std::uint32_t> rank(by_key.size());
  for (std::size_t r = 0; r < by_key.size(); ++r) rank[by_key[r]] = static_cast<std::uint32_t>(r);
  return rank;
}

void sort_cliques_by_rank(std::vector<DenseClique>& cliques, const std::vector<std::uint32_t>& rank) {
  std::sort(cliques.begin(), cliques.end(), [&](const DenseClique& a, const DenseClique& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](std::uint32_t x, std::uint32_t y) { return rank[x] < rank[y]; });
  });
}

namespace {

struct Frame {
  DenseClique p, r, x;
};

// The members of `set` (those still marked in `in`) adjacent to v, iterating the smaller side.
void intersect_into(const CliqueRows& rows, std::uint32_t v, const DenseClique& set, std::uint64_t live,
                    const std::vector<std::uint8_t>& in, DenseClique& out) {
  if (rows.size(v) <= live) {
    for (const std::uint32_t w : rows.row(v))
      if (in[w] != 0) out.push_back(w);
  } else {
    for (const std::uint32_t w : set)
      if (in[w] != 0 && rows.adjacent(v, w)) out.push_back(w);
  }
}

}  // namespace

std::uint64_t each_maximal_clique(const CliqueRows& rows, std::uint64_t n,
                                  const std::function<void(const DenseClique&)>& on_clique) {
  if (n == 0) return 0;
  std::vector<std::uint8_t> in_p(n, 0), in_x(n, 0);
  std::vector<Frame> stack;
  stack.emplace_back();
  stack.back().p.resize(n);
  std::iota(stack.back().p.begin(), stack.back().p.end(), std::uint32_t{0});
  std::uint64_t peak = 1;
  DenseClique e;
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (f.p.empty()) {
      if (f.x.empty()) on_clique(f.r);
      continue;
    }
    for (const std::uint32_t u : f.p) in_p[u] = 1;
    for (const std::uint32_t u : f.x) in_x[u] = 1;
    std::uint64_t p_live = f.p.size();
    // Pivot: most candidates among its neighbours, ties to the larger index.
    std::uint32_t pivot = 0;
    std::uint64_t best = 0;
    bool found = false;
    auto consider = [&](std::uint32_t u) {
      std::uint64_t c = 0;
      if (rows.size(u) <= p_live) {
        for (const std::uint32_t w : rows.row(u)) c += in_p[w];
      } else {
        for (const std::uint32_t w : f.p) c += rows.adjacent(u, w) ? 1 : 0;
      }
      if (!found || c > best || (c == best && u > pivot)) {
        pivot = u;
        best = c;
        found = true;
      }
    };
    for (const std::uint32_t u : f.p) consider(u);
    for (const std::uint32_t u : f.x) consider(u);
    e.clear();
    for (const std::uint32_t v : f.p)
      if (!rows.adjacent(pivot, v)) e.push_back(v);
    for (const std::uint32_t v : e) {
      Frame child;
      intersect_into(rows, v, f.p, p_live, in_p, child.p);
      intersect_into(rows, v, f.x, f.x.size(), in_x, child.x);
      child.r.reserve(f.r.size() + 1);
      child.r = f.r;
      child.r.push_back(v);
      stack.push_back(std::move(child));
      peak = std::max<std::uint64_t>(peak, stack.size());
      in_p[v] = 0;
      --p_live;
      in_x[v] = 1;
      f.x.push_back(v);
    }
    for (const std::uint32_t u : f.p) in_p[u] = 0;
    for (const std::uint32_t u : f.x) in_x[u] = 0;
  }
  return peak;
}

}  // namespace detail

KernelOutput<std::vector<DenseClique>> find_cliques_dense(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  auto out = kernel_output(std::vector<DenseClique>{}, "find_cliques_bron_kerbosch", "O(3^(n/3))");
  if (n == 0) return out;
  const detail::CliqueRows rows = detail::clique_rows(g);
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  const std::uint64_t peak = detail::each_maximal_clique(rows, n, [&](const DenseClique& r) {
    DenseClique c = r;
    std::sort(c.begin(), c.end(), [&](std::uint32_t x, std::uint32_t y) { return rank[x] < rank[y]; });
    out.value.push_back(std::move(c));
  });
  detail::sort_cliques_by_rank(out.value, rank);
  out.nodes_touched = n;
  out.edges_scanned = rows.row_entries;
  out.queue_peak = peak;
  return out;
}

KernelOutput<std::vector<std::vector<std::string>>> find_cliques_bron_kerbosch(const qvx_classes::Graph& g) {
  KernelOutput<std::vector<DenseClique>> dense = find_cliques_dense(g);
  KernelOutput<std::vector<std::vector<std::string>>> out{
      {}, std::move(dense.algorithm), std::move(dense.complexity), dense.nodes_touched, dense.edges_scanned,
      dense.queue_peak};
  if (dense.value.empty()) return out;
  const std::vector<std::string_view> names = g.node_table().live_names();
  out.value.reserve(dense.value.size());
  for (const DenseClique& c : dense.value) {
    std::vector<std::string> members;
    members.reserve(c.size());
    for (const std::uint32_t i : c) members.emplace_back(names[i]);
    out.value.push_back(std::move(members));
  }
  return out;
}

}  // namespace qvx::algo
