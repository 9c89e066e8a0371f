/*
 * Turns a store and a weight name into a row reader and hands it to the shared settle loop, which
 * does the searching. Entries that take a node key go through one helper that looks the key up
 * first; the multi-source ones already hold dense indices and call the loop directly. The row type
 * alone decides which way edges are followed. Nothing is kept between calls, and a finished result
 * can be asked for exact lengths afterwards.
 */
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <type_traits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_settle.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using detail::collect;
using detail::settle_from;

// The span passed on points at the local `one`, which works because the search ends before this
// returns and the result keeps only a copy of the index.
template <class Rows, class Nodes>
std::optional<SingleSourceSettled> run(const Rows& rows, const Nodes& nodes, std::string_view source, double cutoff,
                                       bool has_cutoff) {
  const auto s = nodes.index_of(source);
  if (!s) return std::nullopt;
  const std::uint32_t one = static_cast<std::uint32_t>(*s);
  // With `has_cutoff` false the value of `cutoff` is ignored: no distance exceeds infinity, so
  // nothing is cut.
  return settle_from(rows, std::span<const std::uint32_t>(&one, 1),
                     has_cutoff ? cutoff : std::numeric_limits<double>::infinity(), std::nullopt);
}

// The bound is inclusive: with 5, a tentative distance of 5 is kept and 5.5 skipped.
double bound_of(std::optional<double> cutoff) { return cutoff ? *cutoff : std::numeric_limits<double>::infinity(); }

}  // namespace

std::optional<UnusableEdge> collect_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                 std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(GraphWeightRows(g, weight), node, row);
}

std::optional<UnusableEdge> collect_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                          std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(DiGraphWeightRows(g, weight), node, row);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances(const qvx_classes::Graph& g,
                                                                    std::string_view source, std::string_view weight,
                                                                    double cutoff, bool has_cutoff) {
  return run(GraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                                             std::string_view source,
                                                                             std::string_view weight, double cutoff,
                                                                             bool has_cutoff) {
  return run(DiGraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

// Throws std::out_of_range when `position` is past the entries.
PathLength settled_length(const SingleSourceSettled& settled, std::size_t position) {
  const SettledEntry& e = settled.entries.at(position);
  PathLength out;
  out.value = e.distance;
  out.integral = e.integral;
  if (!e.integral) return out;
  // The binary search relies on push_settled_entry, which records positions in ascending order. It
  // may land on a later entry: with records at 3 and 8, position 5 finds 8, hence the equality
  // test.
  const auto it = std::lower_bound(settled.exact.begin(), settled.exact.end(), position,
                                   [](const ExactSettledLength& x, std::size_t p) { return x.position < p; });
  // Weights 2^53 and 1 add up to 2^53 as a double, so the exact 2^53 + 1 comes from the record. A
  // length of 7.0 has no record and is cast. Distances of 2^128 or more are always recorded, so
  // the cast never meets one.
  if (it != settled.exact.end() && it->position == position)
    out.exact = it->exact;
  else
    out.exact = static_cast<WeightTotal>(e.distance);
  return out;
}

// The target takes the place of the source, so `source` in the result holds the target's index.
std::optional<SingleSourceSettled> single_target_dijkstra_distances(const qvx_classes::DiGraph& g,
                                                                    std::string_view target, std::string_view weight,
                                                                    double cutoff, bool has_cutoff) {
  return run(DiGraphPredWeightRows(g, weight), g.node_table(), target, cutoff, has_cutoff);
}

// Each node gets its distance from the nearest source. If sources 4 and 7 reach v by weights 5 and
// 2, v is first set to 5, then lowered to 2 with parent 7; the heap entry left at 5 is skipped.
SingleSourceSettled multi_source_dijkstra_distances(const qvx_classes::Graph& g, std::span<const std::uint32_t> sources,
                                                    std::optional<std::uint32_t> target, std::optional<double> cutoff,
                                                    std::string_view weight) {
  return settle_from(GraphWeightRows(g, weight), sources, bound_of(cutoff), target);
}

SingleSourceSettled multi_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                             std::span<const std::uint32_t> sources,
                                                             std::optional<std::uint32_t> target,
                                                             std::optional<double> cutoff, std::string_view weight) {
  return settle_from(DiGraphWeightRows(g, weight), sources, bound_of(cutoff), target);
}

}  // namespace qvx::algo
