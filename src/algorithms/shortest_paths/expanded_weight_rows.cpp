/*
 * Supplies the store-specific steps of the row verification: a size test that runs first, then the
 * folding of each edge's stored weight into a shared profile. Neither step decides about the
 * weights; the caller judges the finished profile.
 */
#include "algorithms/shortest_paths/expanded_weight_rows.hpp"

namespace qvx::algo {

namespace {

void fold_from_map(const qvx::runtime::AttrMap* m, std::string_view weight, WeightProfile& profile) {
  if (m == nullptr) return;
  auto pos = m->get_index_of(weight);
  if (pos) fold_stored_weight(m->entry(*pos).value(), profile);
}

}  // namespace

bool expanded_rows_within_budget(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& indices,
                                 std::uint64_t budget) {
  std::uint64_t sum = 0;
  for (std::uint64_t x : indices) {
    // Testing after each addition stops at the first excess: budget 256 with rows of 200 and 100
    // fails at the second. Repeated indices count again, so callers remove duplicates first.
    sum += g.neighbor_count_at(x);
    if (sum > budget) return false;
  }
  return true;
}

bool expanded_rows_within_budget(const qvx_classes::DiGraph& g, const std::vector<std::uint64_t>& indices,
                                 std::uint64_t budget) {
  std::uint64_t sum = 0;
  for (std::uint64_t x : indices) {
    // An edge between two listed nodes counts twice, once from each end.
    sum += g.out_degree_at(x) + g.in_degree_at(x);
    if (sum > budget) return false;
  }
  return true;
}

void fold_stored_edge_weight(const qvx_classes::Graph& g, std::uint64_t x, std::uint64_t y, std::string_view weight,
                             WeightProfile& profile) {
  fold_from_map(g.edge_attrs_at_positions(x, y), weight, profile);
}

// Order matters here: a predecessor y of x must be passed as (y, x).
void fold_stored_edge_weight(const qvx_classes::DiGraph& g, std::uint64_t x, std::uint64_t y, std::string_view weight,
                             WeightProfile& profile) {
  fold_from_map(g.edge_attrs_at_positions(x, y), weight, profile);
}

}  // namespace qvx::algo
