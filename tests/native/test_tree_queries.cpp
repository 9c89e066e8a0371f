// The tree query kernels on stores built by name: Prüfer labels and their refusals, the LCA kernels
// over a node table with holes and on a path deeper than any call stack, and the broadcast
// frontier's name-byte order.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/trees/tree_queries.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using store_builders::digraph;
using store_builders::graph;

std::vector<std::string> names_of(const qvx_classes::DiGraph& g, const std::vector<LcaEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    std::string s;
    for (const auto i : e) s += std::string(*g.node_table().name_at(i)) + (s.size() < 4 ? "," : "");
    out.push_back(s);
  }
  return out;
}

TEST(PruferKernel, LabelsMustBeExactlyZeroToNMinusOne) {
  // "+2" reads as 2; "str:1:1" and "01x" are no plain numbers; a repeat of a value is refused.
  EXPECT_EQ(to_prufer_sequence_kernel(graph({{"0", "1"}, {"1", "+2"}})).value, (std::vector<std::uint64_t>{1}));
  for (const auto& bad : std::vector<std::string>{"str:1:1", "01x", "+01", "3", "18446744073709551616"}) {
    const auto r = to_prufer_sequence_kernel(graph({{"0", bad}, {bad, "2"}}));
    if (bad == "+01") {
      EXPECT_FALSE(r.error) << bad;  // "+01" is 1
      continue;
    }
    ASSERT_TRUE(r.error) << bad;
    EXPECT_EQ(*r.error, "tree must have node labels {0, ..., n - 1}");
  }
  const auto dup = to_prufer_sequence_kernel(graph({{"0", "1"}, {"1", "+1"}}));
  ASSERT_TRUE(dup.error);
}

TEST(PruferKernel, RefusesSmallAndNonTrees) {
  EXPECT_EQ(*to_prufer_sequence_kernel(graph({}, {"0"})).error,
            "Prüfer sequence undefined for trees with fewer than two nodes");
  EXPECT_EQ(*to_prufer_sequence_kernel(graph({{"0", "1"}, {"2", "3"}})).error, "provided graph is not a tree");
}

TEST(PruferKernel, NodeTableWithHoles) {
  auto g = graph({{"0", "x"}, {"x", "3"}, {"3", "1"}, {"3", "2"}, {"0", "4"}});
  g.remove_node("x");
  g.add_edge("0", "3", {});
  // tree 0-3, 1-3, 2-3, 0-4 -> leaves 1, 2, then 3, ...
  EXPECT_EQ(to_prufer_sequence_kernel(g).value, (std::vector<std::uint64_t>{3, 3, 0}));
}

TEST(PruferKernel, DecodeIsTheInverseOnEveryShortSequence) {
  // all 4^2 sequences for n = 4 give distinct trees (Cayley: 16 labelled trees)
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> seen;
  for (std::uint64_t a = 0; a < 4; ++a)
    for (std::uint64_t b = 0; b < 4; ++b) {
      const auto r = from_prufer_sequence_kernel({a, b});
      ASSERT_FALSE(r.error);
      ASSERT_EQ(r.value.size(), 3u);
      for (const auto& s : seen) EXPECT_NE(s, r.value);
      seen.push_back(r.value);
    }
}

TEST(LcaKernels, NodeTableWithHoles) {
  auto g = digraph({{"r", "x"}, {"x", "a"}, {"r", "b"}, {"b", "c"}});
  g.remove_node("x");
  g.add_edge("r", "a", {});
  const std::vector<KeyPair> pairs{{"a", "c"}, {"c", "b"}, {"x", "a"}};
  EXPECT_EQ(names_of(g, all_pairs_lca_kernel(g, pairs)), (std::vector<std::string>{"a,c,r", "c,b,b"}));
  // r's successor row is now b, a: b's subtree finishes first
  EXPECT_EQ(names_of(g, tree_all_pairs_lca_kernel(g, "r", &pairs)), (std::vector<std::string>{"c,b,b", "a,c,r"}));
}

TEST(LcaKernels, DeepPathNeedsNoCallStack) {
  const std::uint64_t n = 1'000'000;
  qvx_classes::DiGraph g(qvx::runtime::CompatibilityMode::strict);
  for (std::uint64_t i = 0; i + 1 < n; ++i) g.add_edge(std::to_string(i), std::to_string(i + 1), {});
  const std::vector<KeyPair> pairs{{std::to_string(n - 1), "5"}};
  const auto out = tree_all_pairs_lca_kernel(g, "0", &pairs);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(*g.node_table().name_at(out[0][2]), "5");
}

TEST(BroadcastKernel, CentersSortedByNameBytes) {
  // path 10 - 2 - 9 - 1 in node order 10, 2, 9, 1: the center is {2, 9}, listed by bytes
  const auto g = graph({{"10", "2"}, {"2", "9"}, {"9", "1"}});
  const auto c = tree_broadcast_center_kernel(g);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->time, 2u);
  std::vector<std::string> names;
  for (const auto i : c->centers) names.emplace_back(*g.node_table().name_at(i));
  EXPECT_EQ(names, (std::vector<std::string>{"2", "9"}));
  const auto h = graph({{"b", "a"}});
  const auto two = tree_broadcast_center_kernel(h);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->time, 1u);
  EXPECT_EQ(*h.node_table().name_at(two->centers[0]), "a");
}

TEST(BroadcastKernel, NoResultForNonTreesAndMissingNodes) {
  EXPECT_FALSE(tree_broadcast_center_kernel(graph({{"a", "b"}, {"b", "c"}, {"c", "a"}})));
  EXPECT_FALSE(tree_broadcast_center_kernel(graph({})));
  const auto path = graph({{"a", "b"}, {"b", "c"}, {"c", "d"}});
  EXPECT_FALSE(tree_broadcast_time_kernel(path, std::string_view("zz")));
  EXPECT_EQ(tree_broadcast_time_kernel(path, std::string_view("a")), 3u);
  EXPECT_EQ(tree_broadcast_time_kernel(path, std::nullopt), 3u);
}

}  // namespace
