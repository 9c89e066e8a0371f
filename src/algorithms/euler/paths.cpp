// Eulerian paths: the undirected walk from an odd end, and the directed walk backwards along
// predecessor lists, which hands the path out forwards without used flags.

#include <algorithm>

#include "algorithms/components/components.hpp"
#include "algorithms/euler/detail.hpp"
#include "algorithms/euler/euler.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kLinear = "O(|V| + |E|)";

// The reversed finishing sequence as consecutive pairs: the walk from its start.
EulerWalk forward_pairs(const std::vector<std::uint64_t>& finish) {
  // The last node finished is the walk's start, so the sequence is read from its back: {2, 1, 0}
  // becomes (0,1), (1,2).
  EulerWalk out;
  if (finish.size() < 2) return out;
  out.reserve(finish.size() - 1);
  for (std::size_t i = finish.size() - 1; i > 0; --i) out.emplace_back(finish[i], finish[i - 1]);
  return out;
}

// Returns a dense position, or nothing when all degrees are even; the callers then begin at
// position 0, since a closed walk may start anywhere.
std::optional<std::uint64_t> first_odd(const std::vector<std::uint64_t>& degrees) {
  for (std::uint64_t i = 0; i < degrees.size(); ++i)
    if ((degrees[i] & 1U) != 0) return i;
  return std::nullopt;
}

}  // namespace

KernelOutput<std::optional<EulerWalk>> hierholzer_path(const qvx_classes::Graph& g,
                                                       std::optional<std::uint64_t> start) {
  std::optional<EulerWalk> out;
  if (has_eulerian_path_kernel(g).value) {
    // The test has already passed, so no edges means an empty path and not a missing one.
    if (g.edge_count() == 0) {
      out = EulerWalk{};
    } else {
      const std::uint64_t from = start ? *start : first_odd(g.dense_degrees()).value_or(0);
      // No witness is recorded for paths, hence the empty callback.
      out = forward_pairs(euler_detail::undirected_walk(euler_detail::graph_incidence(g), from,
                                                        [](std::uint64_t, std::uint64_t) {}));
    }
  }
  return kernel_output(std::move(out), "hierholzer_path", kLinear);
}

std::optional<EulerWalk> multigraph_eulerian_path(const qvx_classes::MultiGraph& g,
                                                  std::optional<std::uint64_t> start) {
  const std::vector<std::uint64_t> degrees = multigraph_degrees(g);
  if (degrees.empty()) return std::nullopt;
  std::uint64_t odd = 0;
  for (const std::uint64_t d : degrees) {
    // An isolated node rules out a path, unless it is the only node.
    if (d == 0 && degrees.size() > 1) return std::nullopt;
    odd += d & 1U;
  }
  if (odd != 0 && odd != 2) return std::nullopt;
  // An open path can begin only at one of its two odd ends. The index is not checked here, so
  // start must be a valid dense position.
  if (start && odd == 2 && (degrees[*start] & 1U) == 0) return std::nullopt;
  if (degrees.size() > 1 && !multigraph_is_connected(*g.int_adj_rows())) return std::nullopt;
  // Only a lone node without self-loops gets this far with no keys, because the loop above rejects
  // zero degrees among several nodes.
  if (g.key_total() == 0) return EulerWalk{};
  const std::uint64_t from = start ? *start : first_odd(degrees).value_or(0);
  return forward_pairs(euler_detail::undirected_walk(euler_detail::multigraph_incidence(g), from,
                                                     [](std::uint64_t, std::uint64_t) {}));
}

KernelOutput<std::optional<EulerWalk>> hierholzer_directed_path(const qvx_classes::DiGraph& g,
                                                                std::optional<std::uint64_t> source) {
  const auto none = [] { return kernel_output(std::optional<EulerWalk>{}, "hierholzer_directed_path", kLinear); };
  const std::uint64_t n = g.node_table().live_count();
  const bool eulerian = is_eulerian_directed(g);
  // This value stands only for an Eulerian graph, where the walk is closed and ends where it
  // begins; otherwise it is replaced below.
  std::uint64_t begin = source.value_or(0);
  if (!eulerian) {
    // The source of an open path has one more edge out than in. Writing the test as a sum avoids
    // an unsigned difference that could wrap.
    if (source && g.out_degree_at(*source) != g.in_degree_at(*source) + 1) return none();
    if (!has_eulerian_path_directed(g)) return none();
    // The walk runs backwards, so it begins where the path ends.
    begin = 0;
    // In- and out-degrees have equal totals, so an open path has exactly one node with the extra
    // incoming edge. For 0->1->2 that is node 2.
    for (std::uint64_t i = 0; i < n; ++i)
      if (g.in_degree_at(i) == g.out_degree_at(i) + 1) {
        begin = i;
        break;
      }
  }
  if (g.edge_count() == 0) return kernel_output(std::optional<EulerWalk>{EulerWalk{}}, "hierholzer_directed_path", kLinear);
  // Predecessor lists in edge order: sources in node order, each source's successors in row order.
  const detail::IndexRows succ(g.node_table(), g.succ_rows());
  // A counting sort by target: the first pass sizes each predecessor list, the prefix sum places
  // it, and the second pass fills it with sources in ascending order.
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (std::uint64_t u = 0; u < n; ++u)
    for (const auto v : succ.row(u)) {
      // This check covers the second pass as well, which reads the same rows without testing v
      // again.
      if (v >= n) qvx::internal_failure("index out of bounds");
      ++offsets[v + 1];
    }
  for (std::uint64_t v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
  std::vector<std::uint64_t> preds(offsets[n]);
  std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
  for (std::uint64_t u = 0; u < n; ++u)
    for (const auto v : succ.row(u)) preds[fill[v]++] = u;
  // fill now stands at the end of each list, so the walk needs cursors of its own that begin at
  // the starts.
  std::vector<std::uint64_t> cursor(offsets.begin(), offsets.end() - 1);
  std::vector<std::uint64_t> stack{begin};
  EulerWalk out;
  out.reserve(preds.size());
  std::optional<std::uint64_t> previous;
  while (!stack.empty()) {
    // v is a copy because the push_back below may reallocate the stack.
    const std::uint64_t v = stack.back();
    if (cursor[v] < offsets[v + 1]) {
      stack.push_back(preds[cursor[v]++]);
      continue;
    }
    stack.pop_back();
    // A node is popped once its predecessor list is used up, so nodes come off in path order and
    // each joins the one popped before it. For 0->1->2 the stack grows 2, 1, 0 and the pops yield
    // (0,1), then (1,2).
    if (previous) out.emplace_back(*previous, v);
    previous = v;
  }
  return kernel_output(std::optional<EulerWalk>{std::move(out)}, "hierholzer_directed_path", kLinear);
}

}  // namespace qvx::algo
