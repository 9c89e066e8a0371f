#pragma once
// GML: the tokenizer and value decoder, the reader kernels (one per store kind) with their
// directedness pre-pass, and the writer kernels. All run on data they own and touch no interpreter
// object, so the entry points may run them without the lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/engine.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::io {

struct GmlToken {
  std::string text;
  bool quoted = false;
};

// Structure is told by bare brackets only: a quoted "[" or "]" is a string value like any other.
inline bool gml_opens(const GmlToken& t) noexcept { return !t.quoted && t.text.size() == 1 && t.text[0] == '['; }
inline bool gml_closes(const GmlToken& t) noexcept { return !t.quoted && t.text.size() == 1 && t.text[0] == ']'; }

// White space, quoted strings (backslash takes the next character literally), "#" comments at a
// token's start, "[" and "]", bare tokens; a UTF-8 byte-order mark at the start is skipped. Never
// fails.
std::vector<GmlToken> tokenize_gml(std::string_view text);

// &#N; &#xN; and the five XML names decoded; anything else left as written. Never fails.
std::string gml_unescape_string(std::string_view s);

// An unquoted number-looking token as an integer or a finite float, else the decoded string.
qvx::runtime::CgseValue parse_gml_scalar(const GmlToken& t);

// Lists deeper than this (the graph block being the first level) are refused: the text is untrusted.
inline constexpr int kGmlMaxDepth = 127;
inline constexpr std::string_view kGmlTooDeep = "gml list nesting exceeds 127 levels";

struct GmlList {
  AttrMap map;
  std::size_t next = 0;
  bool closed = false;
  bool too_deep = false;  // a nested list would open past kGmlMaxDepth; reading stopped there
};

// The list "[" key value ... "]" whose "[" is token i, itself at nesting level `level`.
GmlList parse_gml_list(const std::vector<GmlToken>& tokens, std::size_t i, int level = 2);

// Whether the document's first directed key of the graph block says 1.
bool detect_gml_directed(ReadWriteEngine& engine, std::string_view text);

ReadReport<qvx_classes::Graph> read_gml_graph_kernel(ReadWriteEngine& engine, std::string_view text);
ReadReport<qvx_classes::DiGraph> read_gml_digraph_kernel(ReadWriteEngine& engine, std::string_view text);

// Code points 32..126 but '"', '&' and '\\' as themselves, every other as "&#N;" (a backslash would
// be taken as an escape by the tokenizer).
std::string gml_escape_string(std::string_view s);
void append_gml_escaped(std::string& out, std::string_view s);

// A name the tokenizer reads back as one bare key: not empty, no white space, '"', '[' or ']', and
// not starting with '#'.
bool gml_key_is_writable(std::string_view name) noexcept;

// One attribute line (a nested map: its block) at `indent` spaces.
void write_gml_value(std::string& out, int indent, std::string_view name, const qvx::runtime::CgseValue& v);

// The whole document; fails closed on an attribute name that would not read back as one key.
std::string write_gml_graph_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs);
std::string write_gml_digraph_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g,
                                     const AttrMap& graph_attrs);

// The integer fast paths: ids by position, edges in canonical order, no graph attributes.
std::string write_gml_int_noattr_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g);
std::string write_gml_int_edge_attrs_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g);

}  // namespace qvx::io
