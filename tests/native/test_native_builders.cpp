// The integer-shape builders on the native store: node order of first appearance, edge orientation,
// batch records, and the refusals that come before any allocation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/fail_closed.hpp"
#include "generators/native_builders.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::gen;
using qvx::runtime::CompatibilityMode;
using qvx_classes::FailClosed;
using qvx_classes::Graph;

// Reads each built graph back as live node names, logged operation names and edges by name, all in
// stored order, so one vector comparison checks content and order together. The tests compare
// small graphs with lists written out in full, then feed in counts too large to build and check
// which error type and message comes back. The last test hands in its own policy, so the log can
// be read even when the call throws.
std::vector<std::string> names(const Graph& g) {
  std::vector<std::string> out;
  for (std::string_view s : g.node_table().live_names()) out.emplace_back(s);
  return out;
}

std::vector<std::string> ops(const Graph& g) {
  std::vector<std::string> out;
  for (const auto& r : g.runtime_policy().decision_log().records()) out.emplace_back(r.operation.view());
  return out;
}

// The indexes from edge_order are positions in the live name list, so an edge comes out as the two
// names in its stored orientation.
std::vector<std::pair<std::string, std::string>> edges(const Graph& g) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto all = g.node_table().live_names();
  for (const auto& [a, b] : g.edge_order()) out.emplace_back(std::string(all[a]), std::string(all[b]));
  return out;
}

TEST(NativeBuilders, LatticesKeepFirstAppearanceOrderAndDropCorners) {
  const Graph t = triangular_lattice_store(CompatibilityMode::strict, 1, 1);
  EXPECT_EQ(names(t), (std::vector<std::string>{"(0, 0)", "(1, 0)", "(0, 1)"}));
  // m = 1 has no odd row below m, so no third batch
  EXPECT_EQ(ops(t), std::vector<std::string>(3, "extend_edges_unrecorded"));
  const Graph h = hexagonal_lattice_store(CompatibilityMode::strict, 1, 1);
  EXPECT_EQ(names(h), (std::vector<std::string>{"(0, 0)", "(0, 1)", "(0, 2)", "(1, 0)", "(1, 1)", "(1, 2)"}));
  EXPECT_EQ(h.edge_count(), 6u);
  EXPECT_EQ(hexagonal_lattice_store(CompatibilityMode::strict, 0, 0).node_count(), 0u);
  // The closed form takes two dropped corners from a full block of (2m + 2)(n + 1) nodes: m = 2
  // and n = 3 give 6 * 4 - 2 = 22.
  for (std::uint64_t m : {1u, 2u, 5u})
    for (std::uint64_t n : {1u, 2u, 3u, 6u})
      EXPECT_EQ(hexagonal_lattice_store(CompatibilityMode::hardened, m, n).node_count(), (2 * m + 2) * (n + 1) - 2);
}

TEST(NativeBuilders, IntegerShapesInsertPairsInOrder) {
  const Graph c = caveman_store(CompatibilityMode::strict, 2, 3);
  EXPECT_EQ(edges(c), (std::vector<std::pair<std::string, std::string>>{
                          {"0", "1"}, {"0", "2"}, {"1", "2"}, {"3", "4"}, {"3", "5"}, {"4", "5"}}));
  EXPECT_EQ(ops(c), (std::vector<std::string>{"extend_nodes_unrecorded", "extend_edges_unrecorded"}));
  // Node i has children 2i + 1 and 2i + 2 while they stay below n, so with six nodes node 2 keeps
  // 5 and loses 6.
  const Graph t = full_rary_tree_store(CompatibilityMode::strict, 2, 6);
  EXPECT_EQ(edges(t), (std::vector<std::pair<std::string, std::string>>{
                          {"0", "1"}, {"0", "2"}, {"1", "3"}, {"1", "4"}, {"2", "5"}}));
  EXPECT_TRUE(ops(full_rary_tree_store(CompatibilityMode::strict, 3, 0)).empty());
}

TEST(NativeBuilders, CountsRefusedBeforeAllocation) {
  // A call that returns normally yields "no error", which then fails the comparison with the
  // expected message.
  auto value_text = [](auto&& f) {
    try {
      f();
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
      return e.message();
    }
    return std::string("no error");
  };
  // Zero cliques are asked for, yet the pair count of one clique of 2^40 nodes, about 2^79, is
  // already refused.
  EXPECT_EQ(value_text([] { caveman_store(CompatibilityMode::strict, 0, 1ull << 40); }),
            "edge count overflow for k=1099511627776");
  EXPECT_EQ(value_text([] { full_rary_tree_store(CompatibilityMode::strict, 2, 1ull << 63); }),
            "n 9223372036854775808 exceeds i64");
  EXPECT_EQ(value_text([] { hexagonal_lattice_store(CompatibilityMode::strict, ~0ull, 1); }),
            "node count overflow for m=18446744073709551615, n=1");
  // In hardened mode the same n meets the max_allowed limit, so the refusal is a FailClosed and
  // not a Value error.
  try {
    full_rary_tree_store(CompatibilityMode::hardened, 2, 1ull << 63);
    ADD_FAILURE();
  } catch (const FailClosed& e) {
    EXPECT_EQ(e.reason(), "n=9223372036854775808 exceeds max_allowed=100000");
  }
}

TEST(NativeBuilders, CircularLadderIsAGeneratorWithItsRecords) {
  RuntimePolicy p(CompatibilityMode::strict);
  const GraphReport r = circular_ladder_graph_kernel(p, 2);
  // With two nodes per rail the closing edge would repeat 0-1 or 2-3, so four edges remain.
  EXPECT_EQ(edges(r.graph), (std::vector<std::pair<std::string, std::string>>{
                                {"0", "1"}, {"2", "3"}, {"0", "2"}, {"1", "3"}}));
  EXPECT_EQ(ops(r.graph).back(), "circular_ladder_graph");
  RuntimePolicy q(CompatibilityMode::strict);
  EXPECT_THROW(circular_ladder_graph_kernel(q, 1), FailClosed);
  // The refusal is logged before the throw. The assert also guards the index on the next line.
  ASSERT_EQ(q.decision_log().records().size(), 1u);
  EXPECT_EQ(q.decision_log().records()[0].action, qvx::runtime::DecisionAction::fail_closed);
}

}  // namespace
