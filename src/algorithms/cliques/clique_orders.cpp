// The maximal cliques in the recursive form's order, and every clique smallest first.

#include <algorithm>
#include <deque>

#include "algorithms/cliques/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

CliqueList find_cliques_recursive_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return {};
  // The search's own stack stands for the recursion: the order of exploration is free and the
  // final sort fixes the result, so a clique of any size costs no call depth.
  const detail::CliqueRows rows = detail::clique_rows(g);
  CliqueList found;
  detail::each_maximal_clique(rows, n, [&](const DenseClique& r) {
    found.members.insert(found.members.end(), r.begin(), r.end());
    std::sort(found.members.end() - static_cast<std::ptrdiff_t>(r.size()), found.members.end());
    found.offsets.push_back(found.members.size());
  });
  return detail::sort_cliques_by_rank(found, detail::key_ranks(g), false);
}

std::vector<DenseClique> enumerate_all_cliques_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return {};
  const detail::CliqueRows rows = detail::clique_rows(g);
  struct Entry {
    DenseClique base;
    DenseClique later;
  };
  std::deque<Entry> queue;
  for (std::uint32_t j = 0; j < n; ++j) {
    const auto r = rows.row(j);
    queue.push_back({{j}, DenseClique(std::upper_bound(r.begin(), r.end(), j), r.end())});
  }
  std::vector<DenseClique> out;
  while (!queue.empty()) {
    Entry e = std::move(queue.front());
    queue.pop_front();
    for (std::size_t i = 0; i < e.later.size(); ++i) {
      const std::uint32_t u = e.later[i];
      Entry next;
      next.base.reserve(e.base.size() + 1);
      next.base = e.base;
      next.base.push_back(u);
      for (std::size_t k = i + 1; k < e.later.size(); ++k)
        if (rows.adjacent(u, e.later[k])) next.later.push_back(e.later[k]);
      queue.push_back(std::move(next));
    }
    out.push_back(std::move(e.base));
  }
  return out;
}

}  // namespace qvx::algo
