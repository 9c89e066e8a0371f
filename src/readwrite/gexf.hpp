#pragma once
// GEXF 1.2draft: the direction pre-pass, value typing, the reader kernels and the writer. The
// kernels touch no interpreter object, so the entry points run them without the lock.

#include <string>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/engine.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::io {

inline constexpr std::string_view kGexfNamespace = "http://www.gexf.net/1.2draft";
inline constexpr std::string_view kGexfSchemaLocation =
    "http://www.gexf.net/1.2draft http://www.gexf.net/1.2draft/gexf.xsd";

// What the first `graph` element's defaultedgetype says ("mutual" counts as directed). A hardened
// recovery leaves it undeclared and is only logged in the engine; strict throws instead.
struct GexfDirection {
  bool declared = false;
  bool directed = false;
};
GexfDirection detect_gexf_directed(ReadWriteEngine& engine, std::string_view text);

// An attvalue's text as a value of its declared type: long/int/integer, float/double and boolean
// from the trimmed text, string/anyuri/liststring (or no type) the text unchanged, other types
// guessed from the trimmed text; an empty text is the empty string. A bad text warns and stays a string (hardened)
// or fails closed (strict).
qvx::runtime::CgseValue parse_gexf_value(ReadWriteEngine& engine, std::string_view id, std::string_view type,
                                         std::string_view text, std::vector<std::string>& warnings);
// Whether a declaration of that class may be used on `target` ("node", "edge" or "graph").
bool gexf_class_allows(std::string_view class_text, std::string_view target) noexcept;

// A document into a new store. Node names are the ids as they read (references resolved); a
// node's place is its first `node` start tag or the end tag of the first edge naming it.
ReadReport<qvx_classes::Graph> read_gexf_kernel(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_gexf_digraph_kernel(ReadWriteEngine& engine, std::string_view text);
// The same reads with the graph left staged in the report (its names may borrow `text`).
ReadReport<qvx_classes::Graph> read_gexf_staged(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_gexf_digraph_staged(ReadWriteEngine& engine, std::string_view text);

// The backend request, then the document through the markup writer: declarations per element
// class in byte order of their names, node labels and edge ids and weights as XML attributes. Of
// the graph attributes only "name" is written. No final line feed.
std::string write_gexf_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs);
std::string write_gexf_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g, const AttrMap& graph_attrs);

}  // namespace qvx::io
