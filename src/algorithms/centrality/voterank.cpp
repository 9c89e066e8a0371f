// VoteRank: ballots over the rows by dense index. Votes are reset through the touched list, never
// by a pass over all nodes, and key texts are compared only to break a tie.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The rows copied once into compressed form, which the ballots then narrow in place.
struct Rows {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
};

template <class Store>
KernelOutput<std::vector<std::uint64_t>> voterank(const Store& g, std::optional<std::uint64_t> limit,
                                                  std::optional<std::uint64_t> edges) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  KernelOutput<std::vector<std::uint64_t>> out = kernel_output(std::vector<std::uint64_t>{}, "voterank", "O(|V|^2)");
  const std::vector<std::string_view> names = nodes.live_names();
  const std::uint64_t n = names.size();
  if (n == 0) return out;
  out.nodes_touched = n;
  Rows rows;
  detail::walk_forward_rows(g, rows.offsets, rows.targets);
  const std::uint64_t m = edges.value_or(g.edge_count());
  const std::uint64_t cap = limit.value_or(n);
  if (cap == 0) return out;

  const double avg = static_cast<double>(2 * m) / static_cast<double>(n);
  const double step = avg > 0.0 ? 1.0 / avg : 0.0;
  std::vector<double> ability(n, 1.0);
  std::vector<double> votes(n, 0.0);
  std::vector<std::uint8_t> elected(n, 0);
  std::vector<std::uint8_t> touched(n, 0);
  std::vector<std::uint64_t> touched_list;
  // Elected nodes neither vote nor receive votes: each pass drops them from the rows it walks (in
  // place, keeping the order of the rest) and from the voters, so later ballots walk only what can
  // still count. The scan counter still counts every unelected voter's whole row.
  std::vector<std::uint64_t> ends(rows.offsets.begin() + 1, rows.offsets.end());
  std::vector<std::uint32_t> voters;
  std::uint64_t unelected_entries = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    if (rows.offsets[u + 1] == rows.offsets[u]) continue;
    voters.push_back(static_cast<std::uint32_t>(u));
    unelected_entries += rows.offsets[u + 1] - rows.offsets[u];
  }

  for (;;) {
    out.edges_scanned += unelected_entries;
    std::size_t kept_voters = 0;
    for (const std::uint32_t u : voters) {
      if (elected[u] != 0) continue;
      const double a = ability[u];
      std::uint64_t kept = rows.offsets[u];
      for (std::uint64_t k = rows.offsets[u]; k < ends[u]; ++k) {
        const std::uint32_t v = rows.targets[k];
        if (elected[v] != 0) continue;
        rows.targets[kept++] = v;
        if (touched[v] == 0) {
          touched[v] = 1;
          touched_list.push_back(v);
        }
        votes[v] += a;
      }
      ends[u] = kept;
      if (kept != rows.offsets[u]) voters[kept_voters++] = u;
    }
    voters.resize(kept_voters);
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
    unelected_entries -= rows.offsets[w + 1] - rows.offsets[w];
    for (std::uint64_t k = rows.offsets[w]; k < ends[w]; ++k) {
      const std::uint64_t v = rows.targets[k];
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
                                                         std::optional<std::uint64_t> limit,
                                                         std::optional<std::uint64_t> edges) {
  return voterank(g, limit, edges);
}

KernelOutput<std::vector<std::uint64_t>> voterank_kernel_directed(const qvx_classes::DiGraph& g,
                                                                  std::optional<std::uint64_t> limit,
                                                                  std::optional<std::uint64_t> edges) {
  return voterank(g, limit, edges);
}

}  // namespace qvx::algo
