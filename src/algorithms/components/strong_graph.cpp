// What is read off the component graph: attracting components, the condensation picture and
// semiconnectedness. Components come from the name-sorted search, with its witness.

#include <algorithm>

#include "algorithms/components/strong.hpp"
#include "algorithms/components/strong_detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

namespace {

detail::IndexRows succ_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.succ_rows()); }
detail::IndexRows pred_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.pred_rows()); }

// How many of the members a stack search from `start` reaches over `rows`, stepping only onto
// members.
template <class Rows>
std::uint64_t members_reached(const Rows& rows, std::uint64_t n, std::uint64_t start,
                              const std::vector<std::uint8_t>& member) {
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> stack{start};
  seen[start] = 1;
  std::uint64_t reached = 0;
  while (!stack.empty()) {
    const std::uint64_t u = stack.back();
    stack.pop_back();
    ++reached;
    for (const auto e : rows.row(u)) {
      const std::uint64_t w = strong_detail::checked_target(static_cast<std::uint64_t>(e), n);
      if (member[w] == 0 || seen[w] != 0) continue;
      seen[w] = 1;
      stack.push_back(w);
    }
  }
  return reached;
}

}  // namespace

Components<std::uint64_t> attracting_components_kernel(const qvx_classes::DiGraph& g) {
  Components<std::uint64_t> comps = tarjan_component_indices(g);
  const std::uint64_t n = g.node_table().live_count();
  const auto comp = strong_detail::component_numbers(comps, n);
  const auto leaves = strong_detail::leaving_flags(succ_of(g), n, comp, comps.size());
  Components<std::uint64_t> out;
  for (std::size_t c = 0; c < comps.size(); ++c)
    if (leaves[c] == 0) out.push_back(std::move(comps[c]));
  return out;
}

bool is_attracting_component_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> names) {
  if (names.empty()) return false;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::uint64_t> given;
  given.reserve(names.size());
  for (const auto& name : names) {
    auto i = nodes.index_of(name);
    // A name that is no node has no edges: it is never part of a component of the graph.
    if (!i) return false;
    given.push_back(*i);
  }
  std::vector<std::uint8_t> member(n, 0);
  std::uint64_t k = 0;
  for (const std::uint64_t i : given)
    if (member[i] == 0) {
      member[i] = 1;
      ++k;
    }
  const auto succ = succ_of(g);
  for (const std::uint64_t u : given)
    for (const auto e : succ.row(u))
      if (member[strong_detail::checked_target(static_cast<std::uint64_t>(e), n)] == 0) return false;
  if (members_reached(succ, n, given.front(), member) < k) return false;
  return members_reached(pred_of(g), n, given.front(), member) == k;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> condensation_edges(const qvx_classes::DiGraph& g,
                                                                        const Components<std::uint64_t>& comps) {
  const std::uint64_t n = g.node_table().live_count();
  return strong_detail::component_edges(succ_of(g), n, strong_detail::component_numbers(comps, n), comps.size());
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> multidigraph_condensation_edges(
    const qvx_classes::CsrSnapshot& s, std::uint64_t n, const Components<std::uint64_t>& comps) {
  return strong_detail::component_edges(detail::CsrRows(s.succ_offsets, s.succ_targets), n,
                                        strong_detail::component_numbers(comps, n), comps.size());
}

CondensedPicture condensation_kernel(const qvx_classes::DiGraph& g) {
  CondensedPicture out;
  out.components = tarjan_component_indices(g);
  out.edges = condensation_edges(g, out.components);
  return out;
}

bool is_semiconnected_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return true;
  std::uint64_t k = 0;
  const auto comp = strong_detail::tarjan_completion_numbers(g, k);
  if (k == 1) return true;
  // Completion order read backwards is a topological order of the component graph. The graph is
  // semiconnected exactly when that order is a path, so that it is the only one: every component
  // but the first completed has an edge into the one completed just before it.
  std::vector<std::uint8_t> joined(k - 1, 0);
  std::uint64_t missing = k - 1;
  const auto succ = succ_of(g);
  for (std::uint64_t u = 0; u < n && missing != 0; ++u)
    for (const auto e : succ.row(u)) {
      const std::uint64_t b = comp[strong_detail::checked_target(static_cast<std::uint64_t>(e), n)];
      if (comp[u] == b + 1 && joined[b] == 0) {
        joined[b] = 1;
        --missing;
      }
    }
  return missing == 0;
}

}  // namespace qvx::algo
