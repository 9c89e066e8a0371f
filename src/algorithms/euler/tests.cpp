// Degree and connectivity tests of the Euler family.

#include "algorithms/components/components.hpp"
#include "algorithms/components/strong.hpp"
#include "algorithms/euler/euler.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kLinear = "O(|V| + |E|)";

// Adds up the lowest bit of each degree, so {1, 2, 1} gives 2.
std::uint64_t odd_count(const std::vector<std::uint64_t>& degrees) {
  std::uint64_t odd = 0;
  for (const std::uint64_t d : degrees) odd += d & 1U;
  return odd;
}

}  // namespace

KernelOutput<bool> is_eulerian_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  // A graph without nodes is rejected first, so the steps below can assume at least one.
  if (n == 0) return kernel_output(false, "is_eulerian", kLinear);
  // The degree test comes before the search because a single odd degree settles the answer without
  // walking the graph.
  for (const std::uint64_t d : g.dense_degrees())
    if ((d & 1U) != 0) return kernel_output(false, "is_eulerian", kLinear);
  // A lone node is connected by definition and needs no search, whether or not it has a self-loop.
  if (n == 1) return kernel_output(true, "is_eulerian", kLinear);
  return kernel_output(bfs_is_connected(g).value, "is_eulerian", kLinear);
}

KernelOutput<bool> has_eulerian_path_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return kernel_output(false, "has_eulerian_path", kLinear);
  const std::uint64_t odd = odd_count(g.dense_degrees());
  // Zero odd degrees allow a closed walk and two an open one, whose ends are the odd nodes. Any
  // other count leaves some node that the walk could not leave as often as it enters.
  if (odd != 0 && odd != 2) return kernel_output(false, "has_eulerian_path", kLinear);
  if (n == 1) return kernel_output(true, "has_eulerian_path", kLinear);
  return kernel_output(bfs_is_connected(g).value, "has_eulerian_path", kLinear);
}

bool is_eulerian_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return false;
  for (std::uint64_t i = 0; i < n; ++i)
    if (g.in_degree_at(i) != g.out_degree_at(i)) return false;
  // The count covers isolated nodes too, so a cycle with a separate node beside it has two
  // components and fails.
  return count_strongly_connected_components(g) == 1;
}

bool has_eulerian_path_directed(const qvx_classes::DiGraph& g) {
  if (is_eulerian_directed(g)) return true;
  const std::uint64_t n = g.node_table().live_count();
  std::uint64_t ends = 0, starts = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t in = g.in_degree_at(i), out = g.out_degree_at(i);
    // Both comparisons add to the smaller side instead of subtracting, since an unsigned
    // difference would wrap. An imbalance of two or more falls through to the last branch and ends
    // the test.
    if (in == out + 1)
      ++ends;
    else if (out == in + 1)
      ++starts;
    else if (in != out)
      return false;
  }
  // For 0->1->2, node 0 counts as a start and node 2 as an end, so both counters are 1. Weak
  // connectivity is enough here because an open path need not lead back.
  return ends < 2 && starts < 2 && bfs_is_weakly_connected(g);
}

std::vector<std::uint64_t> multigraph_degrees(const qvx_classes::MultiGraph& g) {
  const auto& nodes = g.node_table();
  std::vector<std::uint64_t> out;
  out.reserve(nodes.live_count());
  for (const std::uint64_t s : nodes.order()) {
    // order() can hold kNoSlot entries. Skipping them makes the index in out the dense position,
    // which callers rely on when they index by start.
    if (s == qvx_classes::kNoSlot) continue;
    std::uint64_t d = 0;
    // b and s are both slots, so the comparison finds self-loops. Two keys to a neighbour and one
    // loop key give 2 + 2 = 4.
    for (const auto& [b, keys] : g.adjacency()[s]) d += b == s ? 2 * keys.size() : keys.size();
    out.push_back(d);
  }
  return out;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> multidigraph_degrees(const qvx_classes::MultiDiGraph& g) {
  const auto& nodes = g.node_table();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(nodes.live_count());
  // Goes through the slots in ascending order and leaves out dead ones. Each entry's keys are
  // counted, so parallel edges weigh in separately.
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    std::uint64_t out_d = 0, in_d = 0;
    for (const auto& entry : g.succ_rows()[s]) out_d += entry.second.size();
    for (const auto& entry : g.pred_rows()[s]) in_d += entry.second.size();
    out.emplace_back(out_d, in_d);
  }
  return out;
}

bool multigraph_is_eulerian(const qvx_classes::MultiGraph& g) {
  const std::vector<std::uint64_t> degrees = multigraph_degrees(g);
  if (degrees.empty()) return false;
  for (const std::uint64_t d : degrees)
    if ((d & 1U) != 0 || (d == 0 && degrees.size() > 1)) return false;
  return degrees.size() == 1 || multigraph_is_connected(*g.int_adj_rows());
}

bool multidigraph_is_eulerian(const qvx_classes::MultiDiGraph& g) {
  const auto degrees = multidigraph_degrees(g);
  if (degrees.empty()) return false;
  for (const auto& [out_d, in_d] : degrees)
    if (out_d != in_d) return false;
  // Isolated nodes need no test of their own: among several nodes each would be a component by
  // itself and push the count above one.
  return multidigraph_count_strongly_connected_components(*g.csr_snapshot(), degrees.size()) == 1;
}

}  // namespace qvx::algo
