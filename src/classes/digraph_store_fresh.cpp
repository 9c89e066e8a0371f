// The DiGraph store's fresh build: a new store filled in one batch with what adding its nodes and
// then its edges one by one would give, records included (written as runs).

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/fresh_build_records.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

void DiGraph::install_fresh_nodes(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                  const std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges) {
  const std::uint64_t n = names.size();
  const bool node_counts_static = detail::admit_fresh_build(*this, runtime_policy_, n, attrs, edges);
  succ_.rows_mut().assign(n, Row());
  pred_.rows_mut().assign(n, Row());
  detail::install_fresh_node_table(nodes_, node_attr_maps_, runtime_policy_, std::move(names), std::move(attrs),
                                   node_counts_static, [&](std::uint64_t k) { advance(k); });
}

void DiGraph::add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                        std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges) {
  if (nodes_.slot_count() != 0 || !edge_store_.empty()) qvx::internal_failure("a fresh build needs an empty store");
  turn_pred_rows();
  install_fresh_nodes(std::move(names), std::move(attrs), edges);

  // The pairs are distinct by contract and nothing is looked up while they go in: the entries go
  // into the edge store in order without their index, which the first lookup builds in one pass
  // (and a repeat, a broken promise, fails there as a broken invariant).
  const std::size_t m = edges.size();
  edge_store_.reserve_entries(m);
  detail::reserve_row_growth(succ_.rows_mut(), m, [&](std::size_t i, auto&& add) { add(std::get<0>(edges[i])); });
  detail::reserve_row_growth(pred_.rows_mut(), m, [&](std::size_t i, auto&& add) { add(std::get<1>(edges[i])); });
  // Two stages of hints, as the index batches give them: the row headers far ahead, then through
  // them the cells the rows grow into.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + 2 * kAhead < m) prefetch_link(std::get<0>(edges[i + 2 * kAhead]), std::get<1>(edges[i + 2 * kAhead]));
    if (i + kAhead < m) {
      const Row& out = succ_.rows()[std::get<0>(edges[i + kAhead])];
      const Row& in = pred_.rows()[std::get<1>(edges[i + kAhead])];
      qvx::runtime::detail::prefetch_line(out.data() + out.size());
      qvx::runtime::detail::prefetch_line(in.data() + in.size());
    }
    auto& [s, t, a] = edges[i];
    edge_store_.append_new(SlotPair{s, t});
    edge_store_.value_at_position(i) = std::move(a);
    link_new_edge(s, t);
  }
  const std::uint64_t created = m;
  advance(created);
  static constexpr std::string_view kCreated[2] = {"source_autocreated", "target_autocreated"};
  detail::record_fresh_edges(
      runtime_policy_, m, [&](std::size_t i) noexcept { return std::get<0>(edges[i]) == std::get<1>(edges[i]); },
      [&](std::size_t i) noexcept { return edge_store_.at_position(i).second.size(); }, kCreated);
}

}  // namespace qvx_classes
