/*
 * Answers whether at least one edge of a store carries a weight of a given kind, by combining two
 * edge walkers with a handful of value tests. Each public scan picks the walker that fits its
 * store's layout, one for a single attribute map per edge and one for keyed cells of parallel
 * edges, and passes a test to it. The walkers look up the weight key, skip edges that lack it and
 * stop at the first value that passes. No state is kept between calls.
 */
#include "algorithms/shortest_paths/weight_scans.hpp"

#include <cmath>
#include <optional>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::CgseValue;

// The simple stores hold one attribute map per edge-store entry.
template <class Store, class Test>
bool any_simple_edge(const Store& g, std::string_view weight, Test test) {
  for (const auto entry : g.edge_store()) {
    const CgseValue* v = entry.second.get(weight);
    if (v != nullptr && test(*v)) return true;
  }
  return false;
}

// The multigraph stores hold a keyed cell per node pair; every key of it is an edge.
template <class Store, class Test>
bool any_keyed_edge(const Store& g, std::string_view weight, Test test) {
  // A cell's for_each callback has no way to end the walk, so once hit is set the remaining keys
  // return at once and the outer loop leaves after the cell. The early return also keeps a later
  // key from overwriting a hit with false.
  for (const auto& [pair, cell] : g.edge_store()) {
    bool hit = false;
    cell.for_each([&](std::uint64_t, const qvx::runtime::AttrMap& m) {
      if (hit) return;
      const CgseValue* v = m.get(weight);
      hit = v != nullptr && test(*v);
    });
    if (hit) return true;
  }
  return false;
}

}  // namespace

// The optional is tested before it is read, so a value without a number fails. NaN fails too,
// because its comparison with 0.0 is false.
bool weight_below_zero(const CgseValue& v) noexcept {
  auto x = qvx::runtime::number_of_value(v);
  return x && *x < 0.0;
}

// Differs from weight_below_zero only for negative infinity, which is rejected here: -2.5 passes
// both tests, -inf only the other.
bool weight_finite_negative(const CgseValue& v) noexcept {
  auto x = qvx::runtime::number_of_value(v);
  return x && *x < 0.0 && std::isfinite(*x);
}

// Unlike the two tests above, a value that yields no number passes here, so the missing optional
// must be checked before the dereference.
bool weight_nonfinite(const CgseValue& v) noexcept {
  auto x = qvx::runtime::number_of_value(v);
  return !x || !std::isfinite(*x);
}

// Looks at the stored kind alone, so a text such as "3" passes even though it spells a number.
bool weight_nonnumeric(const CgseValue& v) noexcept { return v.is_string() || v.is_map(); }

bool scan_negative_edge_weight(const qvx_classes::Graph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_finite_negative);
}
bool scan_negative_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_finite_negative);
}
bool scan_negative_edge_weight_multigraph(const qvx_classes::MultiGraph& g, std::string_view weight) {
  return any_keyed_edge(g, weight, weight_finite_negative);
}
bool scan_negative_edge_weight_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view weight) {
  return any_keyed_edge(g, weight, weight_finite_negative);
}

bool is_negatively_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_below_zero);
}
bool is_negatively_weighted_kernel(const qvx_classes::MultiGraph& g, std::string_view weight) {
  return any_keyed_edge(g, weight, weight_below_zero);
}

bool scan_nonfinite_edge_weight(const qvx_classes::Graph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_nonfinite);
}
bool scan_nonfinite_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_nonfinite);
}
bool scan_nonfinite_edge_weight_multigraph(const qvx_classes::MultiGraph& g, std::string_view weight) {
  return any_keyed_edge(g, weight, weight_nonfinite);
}
bool scan_nonfinite_edge_weight_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view weight) {
  return any_keyed_edge(g, weight, weight_nonfinite);
}

bool scan_nonnumeric_edge_weight(const qvx_classes::Graph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_nonnumeric);
}
bool scan_nonnumeric_edge_weight_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return any_simple_edge(g, weight, weight_nonnumeric);
}

}  // namespace qvx::algo
