// The fresh index build of an empty Graph or DiGraph (the nodes named at once, then the edges by
// dense index) with the allocator refusing its n-th allocation, for every n until it succeeds: a
// build that ran short leaves either no node at all or every node with its rows (the edges all in or
// none), never nodes whose rows were not made, and the store takes the same build again as an
// untouched one does.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "refusing_allocator.hpp"
#include "store_pictures.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using Items = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;

struct Batch {
  std::vector<std::string> names;
  Items edges;
};

// Distinct pairs over n nodes (a self-loop now and then), every item bare or every third weighted.
Batch batch(std::uint32_t seed, bool weighted) {
  std::mt19937 rng(seed);
  Batch b;
  const std::uint64_t n = 20 + rng() % 40;
  for (std::uint64_t i = 0; i < n; ++i) b.names.push_back(std::to_string(i));
  for (std::uint64_t i = 0; i < 3 * n; ++i) {
    AttrMap m;
    if (weighted && i % 3 == 0) m.insert("w", CgseValue::from_int(static_cast<std::int64_t>(i)));
    b.edges.emplace_back(rng() % n, rng() % 7 == 0 ? n + 1 : rng() % n, std::move(m));  // some name no node
  }
  return b;
}

// Every node's row lengths read through the store's dense accessors (each checks its row is there).
template <class G>
std::vector<std::uint64_t> degrees(const G& g) {
  std::vector<std::uint64_t> out;
  if constexpr (requires { g.in_degree_at(0); }) {
    for (std::uint64_t i = 0; i < g.node_count(); ++i) out.push_back(g.out_degree_at(i) * 1000 + g.in_degree_at(i));
  } else {
    out = g.dense_degrees();
  }
  return out;
}

template <class G>
void sweep(bool weighted) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    G reference(CompatibilityMode::strict);
    {
      Batch b = batch(seed, weighted);
      reference.extend_fresh_index_edges_unrecorded(std::move(b.names), std::move(b.edges));
    }
    const qvx_test::Names nodes = qvx_test::store_nodes(reference);
    const auto rows = qvx_test::store_rows(reference, nodes);
    const auto degs = degrees(reference);
    ASSERT_GT(reference.edge_count(), 0u);
    qvx_test::sweep_budgets("fresh index build", [&](std::int64_t budget, bool& done) {
      G g(CompatibilityMode::strict);
      Batch b = batch(seed, weighted);
      const bool failed = qvx_test::runs_short(budget, [&] {
        g.extend_fresh_index_edges_unrecorded(std::move(b.names), std::move(b.edges));
      });
      if (!failed) {
        ASSERT_EQ(qvx_test::store_rows(g, nodes), rows) << "seed " << seed;
        done = true;
        return;
      }
      // Nothing, or every node with its rows and no edge.
      const std::uint64_t made = g.node_count();
      ASSERT_TRUE(made == 0 || made == nodes.size()) << "seed " << seed << " budget " << budget << ": " << made;
      ASSERT_EQ(g.edge_count(), 0u) << "seed " << seed << " budget " << budget;
      ASSERT_EQ(degrees(g), std::vector<std::uint64_t>(made, 0)) << "seed " << seed << " budget " << budget;
      if (made == 0) {
        Batch again = batch(seed, weighted);
        g.extend_fresh_index_edges_unrecorded(std::move(again.names), std::move(again.edges));
        ASSERT_EQ(qvx_test::store_rows(g, nodes), rows) << "seed " << seed << " budget " << budget;
        ASSERT_EQ(degrees(g), degs) << "seed " << seed << " budget " << budget;
      }
    });
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(FreshIndexBuildOutOfMemory, GraphLeavesNoNodeWithoutItsRow) {
  sweep<qvx_classes::Graph>(false);
  sweep<qvx_classes::Graph>(true);
}

TEST(FreshIndexBuildOutOfMemory, DiGraphLeavesNoNodeWithoutItsRows) {
  sweep<qvx_classes::DiGraph>(false);
  sweep<qvx_classes::DiGraph>(true);
}

}  // namespace
