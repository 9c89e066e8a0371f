// The k-core family: nodes chosen by their core numbers and the edges among them.

#include <algorithm>

#include "algorithms/cores/cores.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

const char* family_name(CoreRule rule) {
  switch (rule) {
    case CoreRule::Core: return "k_core";
    case CoreRule::Crust: return "k_crust";
    case CoreRule::Shell: return "k_shell";
    case CoreRule::Corona: return "k_corona";
  }
  return "k_core";
}

}  // namespace

// Runs the core number kernel first, then selects nodes in one pass and edges in a second.
KernelOutput<SubgraphSelection> k_core_family_kernel(const qvx_classes::Graph& g, CoreRule rule,
                                                     std::optional<std::uint64_t> k) {
  const KernelOutput<std::vector<std::uint64_t>> cores = core_number_kernel(g);
  const std::vector<std::uint64_t>& core = cores.value;
  const std::uint64_t n = core.size();
  auto out = kernel_output(SubgraphSelection{}, family_name(rule), "O(|V| + |E|)");
  out.nodes_touched = n;
  out.edges_scanned = cores.edges_scanned;
  // max_element on an empty range gives the end iterator, which must not be read, so an empty
  // graph takes 0.
  const std::uint64_t top = n == 0 ? 0 : *std::max_element(core.begin(), core.end());
  // Without this return, top - 1 would wrap to the largest value and the crust would keep every
  // node.
  if (rule == CoreRule::Crust && !k && top == 0) return out;
  // With a largest core number of 3 and no k, the crust uses 2 and the other rules 3.
  const std::uint64_t t = k ? *k : (rule == CoreRule::Crust ? top - 1 : top);
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> chosen(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t c = core[i];
    bool keep = false;
    switch (rule) {
      case CoreRule::Core: keep = c >= t; break;
      case CoreRule::Crust: keep = c <= t; break;
      case CoreRule::Shell: keep = c == t; break;
      case CoreRule::Corona:
        if (c == t) {
          std::uint64_t inside = 0;
          // With t = 2, a node of core number 2 stays if exactly two of its row entries have core
          // number 2 or more; a third such entry drops it.
          for (const auto j : rows.row(i)) inside += core[j] >= t ? 1 : 0;
          keep = inside == t;
        }
        break;
    }
    if (!keep) continue;
    // The flags must be complete before edges are collected, since a row can name nodes of higher
    // index.
    chosen[i] = 1;
    out.value.nodes.push_back(i);
  }
  // An edge between chosen nodes is met first in the row of its smaller endpoint.
  for (const std::uint64_t i : out.value.nodes)
    for (const auto j : rows.row(i))
      if (j >= i && chosen[j] != 0) out.value.edges.emplace_back(i, j);
  return out;
}

}  // namespace qvx::algo
