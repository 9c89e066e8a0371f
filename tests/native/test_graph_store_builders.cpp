/*
 * Checks the static builders for complete graphs, grids and Kneser graphs against small results
 * worked out by hand. Each case looks at node order, edge order and orientation, neighbour rows,
 * or the revision, which comes to nodes plus edges. Several graphs also go through a shared
 * consistency check of the store's parallel lists. Empty and degenerate sizes are covered, as are
 * the sizes a builder must refuse with an error.
 */
#include <gtest/gtest.h>

#include "classes/fail_closed.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::FailClosed;

constexpr auto kStrict = CompatibilityMode::strict;

Pairs order_names(const Graph& g) { return store_order(g); }

// Every store invariant a builder must leave: parallel lists, keys (lo, hi), rows mirroring the store.
void expect_consistent(const Graph& g) {
  // A failed ASSERT here leaves only this helper, not the test that called it. It comes first
  // because the loop below indexes edge_order by positions of edge_store.
  ASSERT_EQ(g.edge_order().size(), g.edge_store().size());
  std::size_t entries = 0;
  for (const auto& r : g.adj_indices()) entries += r.size();
  std::size_t loops = 0;
  for (std::size_t i = 0; i < g.edge_store().size(); ++i) {
    const auto [lo, hi] = g.edge_store().at_position(i).first;
    // The store key has the lower slot first, while edge_order keeps the edge's orientation. An
    // edge oriented 3 to 1 has the key 1, 3, so the two agree only after min and max.
    const auto [p, q] = g.edge_order()[i];
    EXPECT_LE(lo, hi);
    EXPECT_EQ(std::min(p, q), lo);
    EXPECT_EQ(std::max(p, q), hi);
    loops += lo == hi;
  }
  // An edge stands in the rows of both its ends, but a self-loop stands in one row once. A store
  // with a single loop therefore has 2 * 1 - 1 = 1 entry.
  EXPECT_EQ(entries, 2 * g.edge_store().size() - loops);
  EXPECT_EQ(g.node_attr_maps().size(), g.node_table().slot_count());
  EXPECT_EQ(g.adj_indices().size(), g.node_table().slot_count());
}

TEST(GraphStoreBuilders, CompleteGraph) {
  // Even a graph of no nodes leaves its record, while the revision stays 0.
  Graph k0 = Graph::complete_graph(kStrict, 0);
  EXPECT_EQ(k0.revision(), 0u);
  EXPECT_EQ(last_record(k0).operation.view(), "complete_graph_bulk");
  EXPECT_EQ(evidence(last_record(k0)), (Pairs{{"nodes", "0"}}));
  EXPECT_EQ(Graph::complete_graph(kStrict, 1).revision(), 1u);

  Graph k4 = Graph::complete_graph(CompatibilityMode::hardened, 4);
  EXPECT_EQ(k4.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(order_names(k4), (Pairs{{"0", "1"}, {"0", "2"}, {"0", "3"}, {"1", "2"}, {"1", "3"}, {"2", "3"}}));
  EXPECT_EQ(row(k4, "2"), (Names{"0", "1", "3"}));
  // 4 nodes and 6 edges.
  EXPECT_EQ(k4.revision(), 10u);
  expect_consistent(k4);

  // Oriented by construction, not by name bytes.
  Graph k11 = Graph::complete_graph(kStrict, 11);
  EXPECT_TRUE(k11.has_edge("2", "10"));
  // Node 0 opens 10 edges and node 1 opens 9, so those of node 2 start at position 19 with 2-3,
  // and 2-10 is 7 further on.
  EXPECT_EQ(store_order(k11)[26], (std::pair<std::string, std::string>{"2", "10"}));
}

TEST(GraphStoreBuilders, Grid2d) {
  Graph g = Graph::grid_2d(kStrict, 2, 3);
  EXPECT_EQ(node_names(g), (Names{"(0, 0)", "(0, 1)", "(0, 2)", "(1, 0)", "(1, 1)", "(1, 2)"}));
  // The edges between the two grid rows come first, then those within a row, each from the later
  // node back to the earlier. That makes 3 + 4 = 7 edges, and with 6 nodes the revision is 13.
  EXPECT_EQ(order_names(g), (Pairs{{"(1, 0)", "(0, 0)"},
                                   {"(1, 1)", "(0, 1)"},
                                   {"(1, 2)", "(0, 2)"},
                                   {"(0, 1)", "(0, 0)"},
                                   {"(0, 2)", "(0, 1)"},
                                   {"(1, 1)", "(1, 0)"},
                                   {"(1, 2)", "(1, 1)"}}));
  // Neighbours follow the order in which the edges were made, so the one from the other grid row
  // comes first.
  EXPECT_EQ(row(g, "(0, 1)"), (Names{"(1, 1)", "(0, 0)", "(0, 2)"}));
  EXPECT_EQ(g.revision(), 13u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"nodes", "6"}}));
  expect_consistent(g);
  for (auto [m, n] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}}) {
    Graph e = Graph::grid_2d(kStrict, m, n);
    EXPECT_EQ(e.node_count(), 0u);
    EXPECT_EQ(evidence(last_record(e)), (Pairs{{"nodes", "0"}}));
  }
}

TEST(GraphStoreBuilders, GridNd) {
  // The first size belongs to the last coordinate: sizes 2 and 3 give a first coordinate up to 2
  // and a second up to 1.
  Graph g = Graph::grid_nd(kStrict, {2, 3}, {false, false});
  EXPECT_EQ(node_names(g), (Names{"(0, 0)", "(0, 1)", "(1, 0)", "(1, 1)", "(2, 0)", "(2, 1)"}));
  EXPECT_EQ(order_names(g), (Pairs{{"(0, 0)", "(1, 0)"},
                                   {"(0, 0)", "(0, 1)"},
                                   {"(0, 1)", "(1, 1)"},
                                   {"(1, 0)", "(2, 0)"},
                                   {"(1, 0)", "(1, 1)"},
                                   {"(1, 1)", "(2, 1)"},
                                   {"(2, 0)", "(2, 1)"}}));
  EXPECT_EQ(row(g, "(1, 0)"), (Names{"(0, 0)", "(2, 0)", "(1, 1)"}));
  EXPECT_EQ(g.revision(), 13u);
  EXPECT_EQ(last_record(g).operation.view(), "grid_nd_bulk");
  expect_consistent(g);

  // With one dimension the names are plain numbers, not tuples. The wrap edge is stored as 0-3,
  // right after 0-1.
  Graph c4 = Graph::grid_nd(kStrict, {4}, {true});
  EXPECT_EQ(order_names(c4), (Pairs{{"0", "1"}, {"0", "3"}, {"1", "2"}, {"2", "3"}}));
  EXPECT_EQ(row(c4, "3"), (Names{"0", "2"}));
  // In a ring of two, the step forward and the wrap back join the same nodes, so one edge is left.
  // A ring of one wraps onto itself as a self-loop.
  EXPECT_EQ(Graph::grid_nd(kStrict, {2}, {true}).edge_count(), 1u);
  Graph one = Graph::grid_nd(kStrict, {1}, {true});
  EXPECT_EQ(row(one, "0"), Names{"0"});

  // Self-loops from two size-1 periodic factors meet once.
  Graph loops = Graph::grid_nd(kStrict, {1, 1}, {true, true});
  EXPECT_EQ(order_names(loops), (Pairs{{"(0, 0)", "(0, 0)"}}));
  expect_consistent(loops);

  // No dimensions at all leaves no record, unlike a size of zero, which records 0 nodes.
  Graph none = Graph::grid_nd(kStrict, {}, {});
  EXPECT_EQ(record_count(none), 0u);
  Graph zero = Graph::grid_nd(kStrict, {3, 0, 5}, {false, false, false});
  EXPECT_EQ(zero.node_count(), 0u);
  EXPECT_EQ(evidence(last_record(zero)), (Pairs{{"nodes", "0"}}));
  // A zero before the huge sizes keeps the count at 0: no overflow.
  EXPECT_EQ(Graph::grid_nd(kStrict, {0, 1ull << 40, 1ull << 40}, {false, false, false}).node_count(), 0u);
}

TEST(GraphStoreBuilders, GridNdRefusals) {
  // One flag for two sizes is refused, and so is 2^33 times 2^33, since 2^66 does not fit in 64
  // bits.
  const std::vector<std::tuple<std::vector<std::uint64_t>, std::vector<bool>, const char*>> cases = {
      {{2, 3}, {false}, "operation `grid_nd` failed closed: periodic flag count 1 does not match dimension count 2"},
      {{1ull << 33, 1ull << 33}, {false, false}, "operation `grid_nd` failed closed: node count overflow during cartesian product"},
  };
  for (const auto& [sizes, flags, text] : cases) {
    try {
      (void)Graph::grid_nd(kStrict, sizes, flags);
      FAIL() << text;
    } catch (const FailClosed& e) {
      EXPECT_STREQ(e.what(), text);
      EXPECT_EQ(e.operation(), "grid_nd");
    }
  }
  // Too large to allocate: an error, not the end of the process.
  try {
    (void)Graph::grid_nd(kStrict, {1ull << 62}, {false});
    // 2^62 still fits in 64 bits, so the overflow check lets it pass and the failure has to come
    // from the allocation.
    FAIL();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

TEST(GraphStoreBuilders, Kneser) {
  // Two pairs out of three elements share at least one, so no nodes are joined. Without edges the
  // nodes are still counted in the revision, but no record is written.
  Graph k32 = Graph::kneser(kStrict, 3, 2);
  EXPECT_EQ(node_names(k32), (Names{"(0, 1)", "(0, 2)", "(1, 2)"}));
  EXPECT_EQ(k32.edge_count(), 0u);
  EXPECT_EQ(k32.revision(), 3u);
  EXPECT_EQ(record_count(k32), 0u);

  // Different single elements are disjoint, so this is the complete graph on 4 nodes: 4 + 6 = 10.
  // One-element names keep the trailing comma.
  Graph k41 = Graph::kneser(kStrict, 4, 1);
  EXPECT_EQ(node_names(k41), (Names{"(0,)", "(1,)", "(2,)", "(3,)"}));
  EXPECT_EQ(order_names(k41), (Pairs{{"(0,)", "(1,)"}, {"(0,)", "(2,)"}, {"(0,)", "(3,)"},
                                     {"(1,)", "(2,)"}, {"(1,)", "(3,)"}, {"(2,)", "(3,)"}}));
  EXPECT_EQ(k41.revision(), 10u);

  Graph p = Graph::kneser(kStrict, 5, 2);
  // Nodes are numbered as the edges first name them: (0, 1) is followed by the three pairs
  // disjoint from it, and then comes (0, 2). Each of the 10 nodes has 3 neighbours, which gives 15
  // edges and revision 25.
  EXPECT_EQ(node_names(p), (Names{"(0, 1)", "(2, 3)", "(2, 4)", "(3, 4)", "(0, 2)", "(1, 3)", "(1, 4)", "(0, 3)",
                                  "(1, 2)", "(0, 4)"}));
  const Pairs edges = order_names(p);
  ASSERT_EQ(edges.size(), 15u);
  EXPECT_EQ(Pairs(edges.begin(), edges.begin() + 4),
            (Pairs{{"(0, 1)", "(2, 3)"}, {"(0, 1)", "(2, 4)"}, {"(0, 1)", "(3, 4)"}, {"(0, 2)", "(1, 3)"}}));
  EXPECT_EQ(row(p, "(2, 3)"), (Names{"(0, 1)", "(0, 4)", "(1, 4)"}));
  EXPECT_EQ(p.revision(), 25u);
  expect_consistent(p);

  // The empty subset is disjoint from itself, so the single node gets a self-loop, and node plus
  // edge make revision 2. Subsets larger than the set, as in the last check, give no nodes.
  Graph k0 = Graph::kneser(kStrict, 3, 0);
  EXPECT_EQ(node_names(k0), Names{"()"});
  EXPECT_EQ(row(k0, "()"), Names{"()"});
  EXPECT_EQ(k0.revision(), 2u);
  EXPECT_EQ(Graph::kneser(kStrict, 2, 5).node_count(), 0u);
}

}  // namespace
