// The set-operator plans against the kernels they stand in for: the undirected plan's nodes and
// edges must be the kernel store's nodes and canonical walk, the directed plan's the directed
// kernels' lists; on seeded stores with decimal and word names, holes, re-added names, loops, and
// integer tables in their own slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "algorithms/operators/set_plans.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;
using Pair = std::pair<std::uint64_t, std::uint64_t>;

// Nodes 0 .. n-1 in order (an integer table in its own slots) or a shuffled mix of decimal and
// word names, random edges with loops; some stores lose nodes (holes) and get a name back.
template <class Store>
Store random_store(std::mt19937& rng, int n, int shape) {
  Store g(kStrict);
  std::vector<std::string> names;
  // Shape 0 gives only decimal names in order; the other shapes turn every third name into a word,
  // as in w0, 1, 2, w3, and shape 2 also shuffles them.
  for (int i = 0; i < n; ++i) names.push_back(shape == 0 || i % 3 ? std::to_string(i) : "w" + std::to_string(i));
  if (shape == 2) std::shuffle(names.begin(), names.end(), rng);
  for (const auto& name : names) g.add_node(name, {});
  // Up to 3n edges are tried, and repeats and loops can be among them. With n = 0 the loop does
  // not run, which keeps rng() % n from dividing by zero.
  const int m = n == 0 ? 0 : static_cast<int>(rng() % (3 * n + 1));
  for (int k = 0; k < m; ++k) g.add_edge(names[rng() % n], names[rng() % n], {});
  if (n > 2 && rng() % 3 == 0) {
    g.remove_node(names[rng() % n]);
    g.remove_node(names[rng() % n]);  // perhaps the same name again: nothing happens
    // Drawn from all the names, removed or not, so a lost node comes back only when a draw hits
    // it.
    const std::string back = names[rng() % n];
    g.add_edge(back, names[rng() % n], {});
  }
  return g;
}

// The plans hold their names as views; owning strings make them comparable with the string lists
// of the directed kernels.
std::vector<std::string> as_strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

constexpr SetOperator kOps[] = {SetOperator::Union, SetOperator::Compose, SetOperator::Difference,
                                SetOperator::Intersection, SetOperator::SymmetricDifference};

// A value without its own case ends in the symmetric difference, so a new operator needs a case
// here and in directed_kernel, and an entry in kOps to be tested.
qvx_classes::Graph undirected_kernel(SetOperator op, const qvx_classes::Graph& g, const qvx_classes::Graph& h) {
  switch (op) {
    case SetOperator::Union: return union_kernel(g, h);
    case SetOperator::Compose: return compose_kernel(g, h);
    case SetOperator::Difference: return difference_kernel(g, h);
    case SetOperator::Intersection: return intersection_kernel(g, h);
    case SetOperator::SymmetricDifference: break;
  }
  return symmetric_difference_kernel(g, h);
}

// The directed kernels return name and arc lists instead of a store, so a plan can be compared
// with them directly.
DirectedSetResult directed_kernel(SetOperator op, const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h) {
  switch (op) {
    case SetOperator::Union: return union_directed(g, h);
    case SetOperator::Compose: return compose_directed(g, h);
    case SetOperator::Difference: return difference_directed(g, h);
    case SetOperator::Intersection: return intersection_directed(g, h);
    case SetOperator::SymmetricDifference: break;
  }
  return symmetric_difference_directed(g, h);
}

TEST(SetOperatorPlans, UndirectedPlanIsTheKernelStoresWalk) {
  std::mt19937 rng(134);
  for (int round = 0; round < 150; ++round) {
    const int shape = round % 3;
    // Sizes run from 0 to 13, so empty operands are possible. g cycles through the three shapes; h
    // shares g's shape in odd rounds and is plain decimal in even ones, so round 2 sets shuffled
    // names against ordered decimals.
    const auto g = random_store<qvx_classes::Graph>(rng, static_cast<int>(rng() % 14), shape);
    const auto h = random_store<qvx_classes::Graph>(rng, static_cast<int>(rng() % 14), round % 2 ? shape : 0);
    for (const SetOperator op : kOps) {
      const auto plan = undirected_set_plan(op, g, h);
      // ASSERT leaves the test here, before an empty optional could be dereferenced below.
      ASSERT_TRUE(plan.has_value());
      const qvx_classes::Graph r = undirected_kernel(op, g, h);
      const std::vector<std::string> names = as_strings(r.node_table().live_names());
      // Edges are pairs of positions in this list, so comparing them means something only once the
      // names agree in content and order.
      ASSERT_EQ(as_strings(plan->names), names) << round;
      std::vector<Pair> walk;
      for (const auto& e : r.dense_edge_pairs()) walk.emplace_back(e.u, e.v);
      std::vector<Pair> planned;
      // Pairs are compared in order and orientation, so (1, 2) does not match (2, 1).
      for (const auto& [u, v, a] : plan->edges) planned.emplace_back(u, v);
      ASSERT_EQ(planned, walk) << round << " op " << static_cast<int>(op);
      // g's object where g holds the node.
      for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(plan->in_g[i] != 0, g.node_table().slot_of(names[i]).has_value());
    }
  }
}

TEST(SetOperatorPlans, DirectedPlanIsTheDirectedKernelsLists) {
  std::mt19937 rng(137);
  for (int round = 0; round < 150; ++round) {
    const int shape = round % 3;
    const auto g = random_store<qvx_classes::DiGraph>(rng, static_cast<int>(rng() % 14), shape);
    const auto h = random_store<qvx_classes::DiGraph>(rng, static_cast<int>(rng() % 14), round % 2 ? shape : 0);
    for (const SetOperator op : kOps) {
      const auto plan = directed_set_plan(op, g, h);
      ASSERT_TRUE(plan.has_value());
      const DirectedSetResult r = directed_kernel(op, g, h);
      ASSERT_EQ(as_strings(plan->names), r.names) << round;
      ASSERT_EQ(plan->arcs, r.arcs) << round << " op " << static_cast<int>(op);
      // A result node that comes from h alone must have 0 here; slot_of is empty for a name that g
      // does not hold.
      for (std::size_t i = 0; i < r.names.size(); ++i)
        ASSERT_EQ(plan->in_g[i] != 0, g.node_table().slot_of(r.names[i]).has_value());
    }
  }
}

TEST(SetOperatorPlans, LargeIntegerOperandsPastTheBulkSizes) {
  std::mt19937 rng(7);
  const int n = 4000;
  qvx_classes::Graph g(kStrict), h(kStrict);
  g.extend_nodes_unrecorded(static_cast<std::uint64_t>(n));
  // The operands share the nodes 0 to 3999, and h alone has 4000 to 4299.
  h.extend_nodes_unrecorded(static_cast<std::uint64_t>(n + 300));
  std::vector<Pair> a, b;
  for (int k = 0; k < 12000; ++k) a.emplace_back(rng() % n, rng() % n);
  for (int k = 0; k < 12000; ++k) b.emplace_back(rng() % (n + 300), rng() % (n + 300));
  // Chance alone would give only about 16 common pairs among millions of possible ones. Offering
  // every third pair of a to h as well adds 4000 draws, so the intersection is large and the
  // differences drop many edges.
  for (int k = 0; k < 12000; k += 3) b.push_back(a[k]);
  g.extend_index_edges_unrecorded(a);
  h.extend_index_edges_unrecorded(b);
  for (const SetOperator op : kOps) {
    const auto plan = undirected_set_plan(op, g, h);
    ASSERT_TRUE(plan.has_value());
    const qvx_classes::Graph r = undirected_kernel(op, g, h);
    std::vector<Pair> walk, planned;
    for (const auto& e : r.dense_edge_pairs()) walk.emplace_back(e.u, e.v);
    for (const auto& [u, v, m] : plan->edges) planned.emplace_back(u, v);
    ASSERT_EQ(plan->names.size(), r.node_count());
    ASSERT_EQ(planned, walk) << static_cast<int>(op);
  }
}

}  // namespace
