// VoteRank: ballots over the rows by dense index. Votes are reset through the touched list, never
// by a pass over all nodes, and key texts are compared only to break a tie.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The rows copied once into compressed form: every ballot walks all of them.
struct Rows {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> row(std::uint64_t u) const noexcept {
    return {targets.data() + offsets[u], targets.data() + offsets[u + 1]};
  }
};

template <class Store>
KernelOutput<std::vector<std::uint64_t>> voterank(const Store& g, std::optional<std::uint64_t> limit) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  KernelOutput<std::vector<std::uint64_t>> out = kernel_output(std::vector<std::uint64_t>{}, "voterank", "O(|V|^2)");
  const std::vector<std::string_view> names = nodes.live_names();
  const std::uint64_t n = names.size();
  if (n == 0) return out;
  out.nodes_touched = n;
  Rows rows;
  detail::walk_forward_rows(g, rows.offsets, rows.targets);
  const std::uint64_t m = g.edge_count();
  const std::uint64_t cap = limit.value_or(n);
  if (cap == 0) return out;

  const double avg = static_cast<double>(2 * m) / static_cast<double>(n);
  const double step = avg > 0.0 ? 1.0 / avg : 0.0;
  std::vector<double> ability(n, 1.0);
  std::vector<double> votes(n, 0.0);
  std::vector<std::uint8_t> elected(n, 0);
  std::vector<std::uint8_t> touched(n, 0);
  std::vector<std::uint64_t> touched_list;

  for (;;) {
    for (std::uint64_t u = 0; u < n; ++u) {
      if (elected[u] != 0) continue;
      const auto row = rows.row(u);
      out.edges_scanned += row.size();
      for (const auto entry : row) {
        const std::uint64_t v = entry;
        if (elected[v] != 0) continue;
        if (touched[v] == 0) {
          touched[v] = 1;
          touched_list.push_back(v);
        }
        votes[v] += ability[u];
      }
    }
    if (touched_list.empty()) break;

    std::uint64_t w = touched_list.front();
    for (std::size_t k = 1; k < touched_list.size(); ++k) {
      const std::uint64_t c = touched_list[k];
      // Equal (or unordered) votes go to the smaller key.
      if (votes[c] > votes[w] || (!(votes[c] < votes[w]) && names[c] <= names[w])) w = c;
    }
    if (!(votes[w] > 0.0)) break;

    out.value.push_back(w);
    elected[w] = 1;
    ability[w] = 0.0;
    for (const auto entry : rows.row(w)) {
      const std::uint64_t v = entry;
      if (elected[v] != 0) continue;
      const double d = ability[v] - step;
      ability[v] = d > 0.0 ? d : 0.0;
    }
    if (out.value.size() >= cap) break;

    for (const std::uint64_t v : touched_list) {
      votes[v] = 0.0;
      touched[v] = 0;
    }
    touched_list.clear();
  }
  return out;
}

}  // namespace

KernelOutput<std::vector<std::uint64_t>> voterank_kernel(const qvx_classes::Graph& g,
                                                         std::optional<std::uint64_t> limit) {
  return voterank(g, limit);
}

KernelOutput<std::vector<std::uint64_t>> voterank_kernel_directed(const qvx_classes::DiGraph& g,
                                                                  std::optional<std::uint64_t> limit) {
  return voterank(g, limit);
}

}  // namespace qvx::algo
