#pragma once
// GraphML: the direction pre-pass, value typing, the reader kernels and the two writers. The
// kernels touch no interpreter object, so the entry points run them without the lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/engine.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::io {

// The published GraphML 1.0 names, written in the root of every document.
inline constexpr std::string_view kGraphmlNamespace = "http://graphml.graphdrawing.org/xmlns";
inline constexpr std::string_view kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kGraphmlSchemaLocation =
    "http://graphml.graphdrawing.org/xmlns http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd";

// What the first `graph` element's edgedefault says. A hardened recovery leaves it undeclared
// with the message as the warning; strict throws the fail-closed error instead.
struct GraphmlDirection {
  bool declared = false;
  bool directed = false;
  std::optional<std::string> warning;
};
// Reads only up to the first `graph` element. Its edgedefault is decoded as every attribute value
// is, so a character reference in it counts as the character.
GraphmlDirection detect_graphml_directed(ReadWriteEngine& engine, std::string_view text);

// The text of a `data` or `default` element as a value of the key's type: int/long, float/double and
// boolean from the trimmed text, string (or no type) the text unchanged, other types guessed from
// the trimmed text. A bad text warns and stays a string (hardened) or fails closed (strict).
qvx::runtime::CgseValue parse_graphml_value(ReadWriteEngine& engine, std::string_view key_id,
                                            std::string_view type, std::string text,
                                            std::vector<std::string>& warnings);
// Whether a key declared `for` the text may be used on `target` ("node", "edge" or "graph").
bool key_scope_matches(std::string_view for_text, std::string_view target) noexcept;
// 1/true and 0/false (trimmed, any case); none for anything else or invalid UTF-8.
std::optional<bool> parse_xml_bool(std::string_view bytes) noexcept;

// A document into a new store. Node names are the ids as they read (references resolved); a
// node's place is its first `node` start tag or the end tag of the first edge naming it.
ReadReport<qvx_classes::Graph> read_graphml_kernel(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_graphml_digraph_kernel(ReadWriteEngine& engine, std::string_view text);
// The same reads with the graph left staged in the report (its names may borrow `text`).
ReadReport<qvx_classes::Graph> read_graphml_staged(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_graphml_digraph_staged(ReadWriteEngine& engine, std::string_view text);

// The backend request, then the document through the markup writer (keys by type per element
// class, node_default/edge_default as key defaults). No final line feed.
std::string write_graphml_dispatch(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs);
std::string write_graphml_dispatch(ReadWriteEngine& engine, const qvx_classes::DiGraph& g, const AttrMap& graph_attrs);
std::string write_graphml_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs);
std::string write_graphml_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g, const AttrMap& graph_attrs);

struct GraphmlStringOptions {
  std::optional<std::string> edge_id_from_attribute;
  bool prettyprint = true;
  bool infer_numeric_types = false;
  bool named_key_ids = false;
};
// The engine-free writer: one key per (name, element class), written from templates, pretty with
// a final line feed or compact with none. Cannot fail.
std::string write_graphml_string_kernel(const qvx_classes::Graph& g, const AttrMap& graph_attrs,
                                        const GraphmlStringOptions& options);
std::string write_graphml_string_kernel(const qvx_classes::DiGraph& g, const AttrMap& graph_attrs,
                                        const GraphmlStringOptions& options);

}  // namespace qvx::io
