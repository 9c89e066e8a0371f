#pragma once
// The edge-list and adjacency-list kernels. Each runs on data it owns (the text, the engine, the
// new store) and touches no interpreter object, so the entry points run them without the lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/engine.hpp"

namespace qvx::io {

// One edge per line: `left right [attrs]`, the attributes as `k=v;k=v` with %-escapes, or "-".
// Strict fails closed at the first defect; hardened warns and skips the line (a bad pair: the pair).
ReadReport<qvx_classes::Graph> read_edgelist_kernel(ReadWriteEngine& engine, std::string_view text);
// The same read with the graph left staged in the report (its names borrow `text`).
ReadReport<qvx_classes::Graph> read_edgelist_staged(ReadWriteEngine& engine, std::string_view text);

// An attribute key or value with its %-escapes resolved in one pass (an escape's output is not
// looked at again; an unknown or cut-short sequence stays as written).
std::string unescape_attr_text(std::string_view s);

// A node and its neighbours per line; no line content is an error.
ReadReport<qvx_classes::Graph> read_adjlist_kernel(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::Graph> read_adjlist_staged(ReadWriteEngine& engine, std::string_view text);

// One line per node in dense order: the node, then the neighbours it lists (undirected: those of
// index at least its own, so each edge is written once). No final line feed.
std::string write_adjlist_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g);
std::string write_adjlist_digraph(ReadWriteEngine& engine, const qvx_classes::DiGraph& g);

// The engine-free adjacency-list form: tokens in order of first appearance and the (line node,
// neighbour) index pairs in reading order; none when a line other than a "#" line holds no token
// (a blank line, white space before "#", an empty text).
struct SimpleAdjlist {
  std::vector<std::string_view> tokens;  // into the text
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
};
std::optional<SimpleAdjlist> parse_adjlist_simple(std::string_view text);

}  // namespace qvx::io
