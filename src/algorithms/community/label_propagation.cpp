// Semi-synchronous label propagation: a greedy colouring, then colour class by colour class every
// node takes the most frequent label among its neighbours (the smallest on a tie, its own where it
// is among the most frequent), until a sweep changes nothing or 100 sweeps have run.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "algorithms/community/community.hpp"
#include "algorithms/community/detail.hpp"
#include "classes/graph_store.hpp"
#include "classes/projection_rows.hpp"

namespace qvx::algo::community {

std::vector<std::vector<std::uint64_t>> label_propagation_communities_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return {};
  const std::vector<qvx_classes::RowSpan> rows = qvx_classes::dense_adjacency_rows(g);

  // Colouring in index order against the colours of the earlier neighbours.
  std::vector<std::uint64_t> colour(n, 0);
  std::vector<std::uint64_t> taken_by(n + 1, UINT64_MAX);
  std::uint64_t top = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    for (const auto j : rows[i])
      if (j < i) taken_by[colour[j]] = i;
    std::uint64_t c = 0;
    while (taken_by[c] == i) ++c;
    colour[i] = c;
    top = std::max(top, c);
  }
  std::vector<std::vector<std::uint64_t>> classes(top + 1);
  for (std::uint64_t i = 0; i < n; ++i) classes[colour[i]].push_back(i);

  std::vector<std::uint64_t> label(n);
  for (std::uint64_t i = 0; i < n; ++i) label[i] = i;
  std::vector<std::uint64_t> count(n, 0);
  std::vector<std::uint64_t> touched;
  for (std::uint64_t sweep = 0;; ++sweep) {
    bool changed = false;
    for (const auto& cls : classes) {
      for (const std::uint64_t i : cls) {
        if (rows[i].empty()) continue;
        touched.clear();
        std::uint64_t most = 0;
        for (const auto j : rows[i]) {
          const std::uint64_t l = label[j];
          if (count[l]++ == 0) touched.push_back(l);
          most = std::max(most, count[l]);
        }
        if (count[label[i]] != most) {
          std::uint64_t pick = UINT64_MAX;
          for (const std::uint64_t l : touched)
            if (count[l] == most) pick = std::min(pick, l);
          label[i] = pick;
          changed = true;
        }
        for (const std::uint64_t l : touched) count[l] = 0;
      }
    }
    if (!changed || sweep >= 99) break;
  }

  std::vector<std::int64_t> group(n, -1);
  std::vector<std::vector<std::uint64_t>> out;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::int64_t& gi = group[label[i]];
    if (gi < 0) {
      gi = static_cast<std::int64_t>(out.size());
      out.emplace_back();
    }
    out[static_cast<std::size_t>(gi)].push_back(i);
  }
  sort_communities_by_key(g, out);
  return out;
}

}  // namespace qvx::algo::community
