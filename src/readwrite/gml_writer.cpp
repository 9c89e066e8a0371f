// The GML writers: the general kernel (integer names keep their value as id, the others take the
// smallest free ids) and the two integer fast paths (ids by position).

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classes/simple_graph_source.hpp"
#include "readwrite/gml.hpp"
#include "readwrite/gml_text.hpp"
#include "runtime/float_text.hpp"

namespace qvx::io {

namespace rt = qvx::runtime;

namespace {

// Writes a store as one GML string: the graph line and its attributes, the node blocks, then the
// edge blocks. The general kernel serves both store kinds and settles every node's id before
// writing, as edges refer to nodes by id. The two fast paths share one layout for undirected
// graphs whose names are integers, and differ in the checks they plug into it. Attribute names are
// checked before they are written. A refusal throws, so the text built so far is discarded and no
// completed write is recorded.
constexpr std::string_view kOp = "write_gml";

[[noreturn]] void refuse(std::string_view reason) { throw ReadWriteError::failed_closed(kOp, reason); }

std::string quoted_name_reason(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string s(prefix);
  s.append(name).append(suffix);
  return s;
}

// The words for NaN and the infinities go out unquoted, and since the scalar decoder takes none of
// them as a number, they read back as strings.
void append_gml_float(std::string& out, double f) {
  if (std::isnan(f)) {
    out.append("NAN");
    return;
  }
  if (std::isinf(f)) {
    out.append(f > 0 ? "+INF" : "-INF");
    return;
  }
  const std::string s = rt::float_to_positional(f);
  out.append(s);
  // Without a point, a text such as 3 would read back as an integer.
  if (s.find('.') == std::string::npos) out.append(".0");
}

// Descends into nested maps, because write_gml_value writes names at any depth without checking
// them.
void check_keys(const AttrMap& m) {
  for (const auto& e : m) {
    if (!gml_key_is_writable(e.key())) refuse(quoted_name_reason("'", e.key(), "' is not a valid key"));
    if (e.value().is_map()) check_keys(e.value().as_map());
  }
}

// The label is quoted even for an integer name; the reader takes its text as the node's name, so
// 05 and 5 stay apart.
void append_label_line(std::string& out, std::string_view name) {
  out.append("    label \"");
  append_gml_escaped(out, name);
  out.append("\"\n");
}

// Where an attribute line stands; the reader takes some keys there for the block's own.
enum class Owner : unsigned char { graph, node, edge };

// A key the reader would take for structure (a node's id or label, an edge's ends, the graph's
// direction, a graph attribute read as a node or edge block): written, it would change the graph.
bool is_structural_key(Owner owner, std::string_view key, const rt::CgseValue& v) noexcept {
  // Applies to the entries directly in a block; inside a nested list these names are ordinary
  // keys. For the graph, node and edge are reserved only with a map value, since the reader starts
  // a block only where a bracket follows.
  switch (owner) {
    case Owner::node: return key == "id" || key == "label";
    case Owner::edge: return key == "source" || key == "target";
    case Owner::graph: return key == "directed" || ((key == "node" || key == "edge") && v.is_map());
  }
  return false;
}

// Indexed by the Owner value, so the order must match the enum.
constexpr std::string_view kOwnerText[] = {"graph", "node", "edge"};

// A null map means no attributes. The whole map passes the key check before its first line is
// written.
void append_attrs(std::string& out, int indent, const AttrMap* attrs, Owner owner) {
  if (attrs == nullptr) return;
  check_keys(*attrs);
  for (const auto& e : *attrs) {
    if (is_structural_key(owner, e.key(), e.value()))
      refuse("gml " + std::string(kOwnerText[static_cast<int>(owner)]) + " attribute name '" + std::string(e.key()) +
             "' is reserved");
    write_gml_value(out, indent, e.key(), e.value());
  }
}

// Ids by dense index; an edge's endpoints are found through the store's own name index.
template <class Store>
std::string write_gml_kernel(ReadWriteEngine& engine, const Store& g, const AttrMap& graph_attrs, bool directed) {
  const qvx_classes::NodeTable& table = g.node_table();
  // The names are views into text held elsewhere, so the graph must not change while the document
  // is being built.
  const std::vector<std::string_view> nodes = table.live_names();
  const std::vector<qvx_classes::EdgeTriple> edges = g.edges_in_store_order();
  std::string out;
  out.reserve(48 * nodes.size() + 64 * edges.size() + 16);
  // Integer names keep their value; a value met again (names such as 05 beside 5) is not reused.
  std::vector<std::int64_t> ids(nodes.size());
  // A separate flag is needed because 0 is a valid id and can't mark a node without one.
  std::vector<bool> has_id(nodes.size(), false);
  std::unordered_set<std::int64_t> used;
  used.reserve(nodes.size());
  // Integer names claim their values before any free id is given out. For the names a, 0, 05, 5
  // this pass gives 0 the id 0 and 05 the id 5, and leaves a and 5 open. In a single pass, a would
  // have taken 0 first.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (const auto v = rt::parse_int64_text(nodes[i]); v && used.insert(*v).second) ids[i] = *v, has_id[i] = true;
  // The open nodes take the smallest unused ids in order: in that example a gets 1 and 5 gets 2.
  // The counter only rises, so used ids aren't searched again for each node.
  std::int64_t counter = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (has_id[i]) continue;
    while (used.count(counter) != 0) ++counter;
    ids[i] = counter;
    used.insert(counter++);
  }
  // The ids are stored by position in live_names, so this relies on the table's index being that
  // same position; an index beyond the list counts as missing.
  const auto id_of = [&](std::string_view name) -> std::optional<std::int64_t> {
    const auto d = table.index_of(name);
    if (!d || *d >= ids.size()) return std::nullopt;
    return ids[*d];
  };
  out.append("graph [\n");
  // Written only for digraphs, as the reader takes a missing key as undirected. The name is
  // reserved among graph attributes, so it can't appear twice.
  if (directed) out.append("  directed 1\n");
  append_attrs(out, 2, &graph_attrs, Owner::graph);
  // All nodes precede the edges because the reader resolves an edge's ends against the nodes it
  // has already read.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string_view name = nodes[i];
    out.append("  node [\n    id ").append(std::to_string(ids[i])).push_back('\n');
    append_label_line(out, name);
    append_attrs(out, 4, g.node_attrs(name), Owner::node);
    out.append("  ]\n");
  }
  for (const auto& e : edges) {
    const auto su = id_of(e.u);
    if (!su) refuse(quoted_name_reason("edge source node '", e.u, "' missing from node mapping"));
    const auto tv = id_of(e.v);
    if (!tv) refuse(quoted_name_reason("edge target node '", e.v, "' missing from node mapping"));
    out.append("  edge [\n    source ").append(std::to_string(*su));
    out.append("\n    target ").append(std::to_string(*tv)).push_back('\n');
    append_attrs(out, 4, e.attrs, Owner::edge);
    out.append("  ]\n");
  }
  out.append("]\n");
  engine.record_decision(kOp, DecisionAction::allow, "gml write completed", 0.04);
  return out;
}

// Narrower than gml_key_is_writable: an ASCII letter, then letters, digits or underscores. So w_1
// passes, while _w and 1w are refused.
bool is_fast_key(std::string_view k) noexcept {
  if (k.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(k[0])) return false;
  for (const char c : k)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// The fast paths' shared layout; `edge_lines` writes an edge's attributes (or refuses them).
template <class NodeCheck, class EdgeLines>
std::string write_int_document(const qvx_classes::Graph& g, std::size_t per_edge, NodeCheck&& node_check,
                               EdgeLines&& edge_lines) {
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  const std::vector<qvx_classes::EdgeTriple> edges = g.edges_ordered();
  std::string out;
  out.reserve(48 * nodes.size() + per_edge * edges.size() + 16);
  // Maps each name to its position; the keys are views, so the names must outlive the map.
  std::unordered_map<std::string_view, std::uint64_t> pos;
  pos.reserve(nodes.size());
  out.append("graph [\n");
  for (std::string_view name : nodes) {
    // The name only has to parse as an integer; its value is not used as the id. Nodes 10 and 20
    // get the ids 0 and 1 and keep their names as labels.
    if (!rt::parse_int64_text(name)) refuse(quoted_name_reason("node '", name, "' is not an integer label"));
    node_check(name);
    // The size before insertion is the node's position, counted from 0.
    const std::uint64_t p = pos.size();
    pos.emplace(name, p);
    out.append("  node [\n    id ").append(std::to_string(p)).push_back('\n');
    append_label_line(out, name);
    out.append("  ]\n");
  }
  for (const auto& e : edges) {
    const auto su = pos.find(e.u);
    if (su == pos.end()) refuse(quoted_name_reason("edge source node '", e.u, "' missing from node mapping"));
    const auto tv = pos.find(e.v);
    if (tv == pos.end()) refuse(quoted_name_reason("edge target node '", e.v, "' missing from node mapping"));
    out.append("  edge [\n    source ").append(std::to_string(su->second));
    out.append("\n    target ").append(std::to_string(tv->second)).push_back('\n');
    edge_lines(out, e.attrs);
    out.append("  ]\n");
  }
  out.append("]\n");
  return out;
}

}  // namespace

// Works on code points, so the output is plain ASCII: a line feed becomes &#10; and é becomes
// &#233;. A broken byte is written as &#65533; and doesn't come back as it was.
void append_gml_escaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, len] = gml_detail::decode_at(s, i);
    i += len;
    // The ampersand has to be escaped too: a literal &lt; is written as &#38;lt; and reads back
    // unchanged, where otherwise it would be decoded to <.
    if (cp >= 32 && cp <= 126 && cp != '"' && cp != '&' && cp != '\\') {
      out.push_back(static_cast<char>(cp));
    } else {
      out.append("&#").append(std::to_string(cp)).push_back(';');
    }
  }
}

std::string gml_escape_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_gml_escaped(out, s);
  return out;
}

// Mirrors the tokenizer's rules for bare tokens. A "#" matters only at the start, so a#b is
// accepted, and a backslash is allowed because escapes are resolved only inside quotes.
bool gml_key_is_writable(std::string_view name) noexcept {
  if (name.empty() || name[0] == '#') return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto [cp, len] = gml_detail::decode_at(name, i);
    if (cp == '"' || cp == '[' || cp == ']' || gml_detail::is_white_space(cp)) return false;
    i += len;
  }
  return true;
}

// Checks no names, so the caller must have done so. A map at indent 4 puts its entries at 6 and
// its closing bracket back at 4.
void write_gml_value(std::string& out, int indent, std::string_view name, const rt::CgseValue& v) {
  out.append(static_cast<std::size_t>(indent), ' ').append(name);
  switch (v.kind()) {
    // GML text has no boolean here: true is written as 1 and reads back as an integer.
    case rt::CgseKind::Bool: out.append(v.as_bool() ? " 1" : " 0"); break;
    case rt::CgseKind::Int: out.append(" ").append(std::to_string(v.as_int())); break;
    case rt::CgseKind::Float: out.push_back(' '); append_gml_float(out, v.as_float()); break;
    case rt::CgseKind::String:
      // The quotes keep a string such as 5 from being read back as a number.
      out.append(" \"");
      append_gml_escaped(out, v.as_string());
      out.push_back('"');
      break;
    case rt::CgseKind::Map:
      out.append(" [\n");
      for (const auto& e : v.as_map()) write_gml_value(out, indent + 2, e.key(), e.value());
      out.append(static_cast<std::size_t>(indent), ' ').push_back(']');
      break;
  }
  out.push_back('\n');
}

std::string write_gml_graph_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs) {
  return write_gml_kernel(engine, g, graph_attrs, false);
}

std::string write_gml_digraph_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g,
                                     const AttrMap& graph_attrs) {
  return write_gml_kernel(engine, g, graph_attrs, true);
}

std::string write_gml_int_noattr_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g) {
  std::string out = write_int_document(
      g, 48, [](std::string_view) {},
      [](std::string&, const AttrMap* attrs) {
        // A null map and an empty one both count as no attributes.
        if (attrs != nullptr && !attrs->empty()) refuse("edge attributes are not supported by int/noattr fast path");
      });
  engine.record_decision(kOp, DecisionAction::allow, "fastpath int/noattr gml write completed", 0.04);
  return out;
}

std::string write_gml_int_edge_attrs_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g) {
  std::string out = write_int_document(
      g, 72,
      [&](std::string_view name) {
        // This path writes no node attributes, so a node that has some is refused rather than
        // losing them.
        const AttrMap* a = g.node_attrs(name);
        if (a != nullptr && !a->empty()) refuse("node attributes are not supported by int edge-attr fast path");
      },
      [](std::string& o, const AttrMap* attrs) {
        if (attrs == nullptr) return;
        for (const auto& e : *attrs) {
          const std::string_view k = e.key();
          if (!is_fast_key(k)) refuse(quoted_name_reason("'", k, "' is not a valid key"));
          if (k == "label") refuse("label edge attributes are not supported by int edge-attr fast path");
          // Written, they would move the edge; passed over, they would be lost.
          if (k == "source" || k == "target")
            refuse(quoted_name_reason("", k, " edge attributes are not supported by int edge-attr fast path"));
          const rt::CgseValue& v = e.value();
          // The name goes out before the value's kind is known; a refusal further down throws, so
          // the half-written line is never returned.
          o.append("    ").append(k).push_back(' ');
          if (v.is_bool()) {
            o.push_back(v.as_bool() ? '1' : '0');
          } else if (v.is_int()) {
            const std::int64_t i = v.as_int();
            // Integers outside the signed 32-bit range are quoted: 2147483647 stays bare, while
            // 2147483648 goes out in quotes and reads back as a string.
            if (i >= -2147483648LL && i <= 2147483647LL) o.append(std::to_string(i));
            else o.append("\"").append(std::to_string(i)).push_back('"');
          } else if (v.is_string()) {
            o.push_back('"');
            append_gml_escaped(o, v.as_string());
            o.push_back('"');
          } else {
            // Floats and nested maps end here, as this path has no written form for them.
            refuse("edge attribute value is not supported by int edge-attr fast path");
          }
          o.push_back('\n');
        }
      });
  engine.record_decision(kOp, DecisionAction::allow, "fastpath int edge-attr gml write completed", 0.04);
  return out;
}

}  // namespace qvx::io
