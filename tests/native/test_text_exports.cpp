/*
 * Checks the helpers that turn graphs into text and the scans that go with them: value texts, edge
 * list lines, attribute texts, neighbour rows, self-loop counts and tests for stored attributes.
 * Each test builds a small graph in strict mode and compares results with literals, so the order
 * of insertion is part of what is expected. Simple and multigraph stores, directed and undirected,
 * are covered, since they differ in which edges get a line and in which direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/exports/text_exports.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
namespace algo = qvx::algo;
constexpr auto kStrict = CompatibilityMode::strict;
// NaN equals nothing, itself included, so the cases below compare the exported text and not the
// value.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Wraps attributes as a single value, so that maps can be nested inside maps.
CgseValue map_of(std::initializer_list<std::pair<const char*, CgseValue>> kv) { return CgseValue::from_map(attrs(kv)); }

TEST(TextExports, ValueTexts) {
  // A whole float loses its fraction, so 1.0 reads like the integer 1. Strings are written bare,
  // even with a semicolon, which also separates attributes in edge lines. Maps look like JSON, but
  // inf and nan stay as bare words, which JSON does not allow.
  const std::vector<std::pair<CgseValue, std::string>> cases = {
      {CgseValue::from_bool(true), "true"},
      {CgseValue::from_int(-3), "-3"},
      {CgseValue::from_float(1.0), "1"},
      {CgseValue::from_float(0.5), "0.5"},
      {CgseValue::from_float(kNan), "nan"},
      {CgseValue::from_float(-kInf), "-inf"},
      {CgseValue::from_string("a;b"), "a;b"},
      {map_of({{"x", CgseValue::from_int(1)}}), R"({"x":1})"},
      {map_of({{"x", CgseValue::from_float(kInf)}, {"y", map_of({{"z", CgseValue::from_float(kNan)}})}}),
       R"({"x":inf,"y":{"z":nan}})"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(algo::export_value_text(v), text);
}

TEST(TextExports, LinesFollowEdgeOrderAndStoredAttributeOrder) {
  Graph g(kStrict);
  g.add_edge("c", "a", attrs({{"b", CgseValue::from_int(1)}, {"a", CgseValue::from_string("x")}}));
  g.add_edge("a", "a", {});
  g.add_edge("b", "c", {});
  // Lines go node by node in insertion order c, a, b, and each edge is written once, from the end
  // met first. So b - c, added last, appears as c,b before the loop on a. Attributes keep stored
  // order: b before a.
  EXPECT_EQ(algo::edgelist_lines(g, ","), (std::vector<std::string>{"c,a,b=1;a=x", "c,b", "a,a"}));
  // An empty delimiter also joins the attribute field directly to the node names.
  EXPECT_EQ(algo::edgelist_lines(g, ""), (std::vector<std::string>{"cab=1;a=x", "cb", "aa"}));
}

TEST(TextExports, AttributeTextsSkipHolesAndMissingNames) {
  Graph g(kStrict);
  g.add_node("x", attrs({{"c", CgseValue::from_int(1)}}));
  g.add_node("y", attrs({{"c", CgseValue::from_int(2)}}));
  g.add_node("z", attrs({{"c", CgseValue::from_int(3)}}));
  g.remove_node("y");
  g.add_edge("x", "z", attrs({{"w", CgseValue::from_float(2.5)}}));
  g.add_edge("z", "z", {});
  const auto nodes = algo::node_attribute_texts(g, "c");
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].node, "z");
  EXPECT_EQ(nodes[1].text, "3");
  const auto edges = algo::edge_attribute_texts(g, "w");
  // The loop on z has no "w", so it gives no entry at all and not an empty text.
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].text, "2.5");
  const auto rows = algo::dense_neighbour_rows(g);
  // Row i spans offsets[i] to offsets[i + 1]. With y gone, x is 0 and z is 1: row 0 holds 1, and
  // row 1 holds 0 and 1. The self-loop adds its node to the row once.
  EXPECT_EQ(rows.offsets, (std::vector<std::uint64_t>{0, 1, 3}));
  EXPECT_EQ(rows.members, (std::vector<std::uint64_t>{1, 0, 1}));
  EXPECT_EQ(algo::count_selfloop_nodes(g), 1u);
}

TEST(TextExports, SelfLoopEdgesCountEveryKey) {
  qvx_classes::MultiGraph m(kStrict);
  // No key is given, so each call adds another parallel edge, and the count is of edges and not of
  // nodes.
  for (int i = 0; i < 3; ++i) m.add_edge("a", "a", std::nullopt, {});
  m.add_edge("a", "b", std::nullopt, {});
  EXPECT_EQ(algo::count_selfloop_edges(m), 3u);
  qvx_classes::MultiDiGraph d(kStrict);
  d.add_edge("a", "a", std::nullopt, {});
  d.add_edge("a", "a", std::nullopt, {});
  d.add_edge("a", "b", std::nullopt, {});
  EXPECT_EQ(algo::count_selfloop_edges(d), 2u);
}

TEST(TextExports, KeyedLinesHoldEveryParallelEdgeWithItsOwnAttributes) {
  qvx_classes::MultiGraph m(kStrict);
  m.add_edge("a", "b", std::nullopt, attrs({{"w", CgseValue::from_int(5)}}));
  m.add_edge("b", "a", std::nullopt, attrs({{"w", CgseValue::from_int(1)}}));
  m.add_edge("b", "c", std::nullopt, {});
  // The edge added as b, a is written as a b, because a comes first in node order. The two
  // parallel edges keep the order in which they were added.
  EXPECT_EQ(algo::edgelist_lines(m, " "), (std::vector<std::string>{"a b w=5", "a b w=1", "b c"}));
  // Arcs as stored: a parallel arc and a reverse arc are lines of their own.
  qvx_classes::MultiDiGraph d(kStrict);
  d.add_edge("a", "b", std::nullopt, attrs({{"w", CgseValue::from_int(5)}}));
  d.add_edge("b", "a", std::nullopt, attrs({{"w", CgseValue::from_int(7)}}));
  d.add_edge("a", "b", std::nullopt, attrs({{"w", CgseValue::from_int(1)}}));
  d.add_edge("b", "c", std::nullopt, {});
  // Arcs are grouped by source and then by target, so the second a to b arc, though added third,
  // comes before b to a.
  EXPECT_EQ(algo::edgelist_lines(d, ","), (std::vector<std::string>{"a,b,w=5", "a,b,w=1", "b,a,w=7", "b,c"}));
}

TEST(TextExports, AttributeScans) {
  Graph g(kStrict);
  qvx_classes::DiGraph d(kStrict);
  EXPECT_FALSE(algo::any_node_attrs(g) || algo::any_edge_attrs(g) || algo::any_edge_has_attr(g, "w"));
  g.add_node("gone", attrs({{"c", CgseValue::from_int(1)}}));
  g.remove_node("gone");
  // Attributes of a removed node must not be found through the hole it leaves.
  EXPECT_FALSE(algo::any_node_attrs(g));
  g.add_edge("a", "b", attrs({{"v", CgseValue::from_int(1)}}));
  d.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_TRUE(algo::any_edge_attrs(g));
  EXPECT_FALSE(algo::any_edge_has_attr(g, "w"));
  EXPECT_TRUE(algo::any_edge_has_attr(d, "w"));
  // The nodes a and b were created by add_edge, and the edge's attributes do not count as theirs.
  EXPECT_FALSE(algo::any_node_attrs(d));
}

}  // namespace
