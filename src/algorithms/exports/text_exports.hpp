#pragma once
// The text exports of a graph's store and the store scans that need no Python object: edge-list
// lines, one attribute's value texts by edge or by node, neighbour rows by dense index, self-loop
// counts, and whether any attribute (or one named attribute) is stored at all. Each reads the store
// only and runs without the interpreter lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::algo {

// The text of a stored value as the text exports write it: CgseValue::to_text, but a NaN or an
// infinity (also inside a nested map) as the interpreter writes it ("nan", "inf", "-inf"), since
// the JSON writer's null would not read back as the number. Complexity: O(size of the value).
std::string export_value_text(const qvx::runtime::CgseValue& v);

// One line per edge in the store's edge order: u, delimiter, v, and, when the edge has attributes,
// delimiter and name=text items joined by ";". Nothing is escaped. Complexity: O(n + m + text).
std::vector<std::string> edgelist_lines(const qvx_classes::Graph& g, std::string_view delimiter);
// The same for a MultiGraph: one line per keyed edge, with that edge's own attributes, in
// `MultiGraph::edges_ordered` order (a pair's parallel edges together, as its projection orders
// the pair). Complexity: O(n + keyed edges + text).
std::vector<std::string> edgelist_lines(const qvx_classes::MultiGraph& g, std::string_view delimiter);
// And for a MultiDiGraph: one line per keyed arc, source first, with that arc's own attributes, in
// `MultiDiGraph::edges_ordered` order. Complexity: O(n + keyed arcs + text).
std::vector<std::string> edgelist_lines(const qvx_classes::MultiDiGraph& g, std::string_view delimiter);

struct NamedEdgeText {
  std::string_view u;
  std::string_view v;
  std::string text;
};
// The edges (in edge order) whose map holds `name`, with the value text. Complexity: O(n + m).
std::vector<NamedEdgeText> edge_attribute_texts(const qvx_classes::Graph& g, std::string_view name);

struct NamedNodeText {
  std::string_view node;
  std::string text;
};
// The live nodes (in node order) whose map holds `name`, with the value text. Complexity: O(n).
std::vector<NamedNodeText> node_attribute_texts(const qvx_classes::Graph& g, std::string_view name);

// Each live node's neighbours by dense index, rows in node order: node i lists
// members[offsets[i], offsets[i + 1]) in row order. Complexity: O(n + m).
struct DenseNeighbourRows {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> members;
};
DenseNeighbourRows dense_neighbour_rows(const qvx_classes::Graph& g);

// The number of nodes with a self-loop. Complexity: O(n).
std::uint64_t count_selfloop_nodes(const qvx_classes::Graph& g);
// The number of self-loop edges, each parallel key counted. Complexity: O(n) expected.
std::uint64_t count_selfloop_edges(const qvx_classes::MultiGraph& g);
std::uint64_t count_selfloop_edges(const qvx_classes::MultiDiGraph& g);

// Whether some live node's map, some edge's map, or some edge's map holding `name` is non-empty.
// Complexity: O(n) or O(m), stopping at the first hit.
bool any_node_attrs(const qvx_classes::Graph& g);
bool any_node_attrs(const qvx_classes::DiGraph& g);
bool any_edge_attrs(const qvx_classes::Graph& g);
bool any_edge_attrs(const qvx_classes::DiGraph& g);
bool any_edge_has_attr(const qvx_classes::Graph& g, std::string_view name);
bool any_edge_has_attr(const qvx_classes::DiGraph& g, std::string_view name);

}  // namespace qvx::algo
