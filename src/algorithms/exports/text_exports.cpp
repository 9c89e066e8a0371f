/*
 * Turns graph stores into text lines, attribute texts, neighbour rows and a few yes-or-no or
 * counting answers. Attribute values pass through export_value_text, which handles NaN and maps
 * with non-finite numbers itself and leaves the rest to the value's own text form. The node scans
 * that read attribute maps or rows by slot skip dead slots, and neighbour rows also translate
 * slots into dense positions.
 */
#include "algorithms/exports/text_exports.hpp"

#include <cmath>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/float_text.hpp"
#include "runtime/json/json_writer.hpp"

namespace qvx::algo {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseKind;
using qvx::runtime::CgseValue;

namespace {

// Descends into nested maps, so one NaN or infinity at any depth is enough.
bool holds_nonfinite(const AttrMap& m) {
  for (const auto& e : m) {
    const CgseValue& v = e.value();
    if (v.kind() == CgseKind::Float && !std::isfinite(v.as_float())) return true;
    if (v.kind() == CgseKind::Map && holds_nonfinite(v.as_map())) return true;
  }
  return false;
}

// Writes nested maps by calling itself, keeping the entries in the map's iteration order.
void write_map(qvx::json::JsonWriter& w, const AttrMap& m) {
  w.begin_object();
  for (const auto& e : m) {
    w.key(e.key());
    const CgseValue& v = e.value();
    switch (v.kind()) {
      case CgseKind::Bool:
        w.bool_value(v.as_bool());
        break;
      case CgseKind::Int:
        w.i64_value(v.as_int());
        break;
      case CgseKind::Float: {
        const double f = v.as_float();
        if (!std::isfinite(f)) {
          // JSON has no number form for NaN or the infinities, so their text goes in raw, without
          // quotes. The output is therefore not strict JSON in that case.
          w.raw_value(qvx::runtime::float_to_repr(f));
        } else {
          std::string text;
          qvx::runtime::append_attr_json_float(text, f);
          w.raw_value(text);
        }
        break;
      }
      case CgseKind::String:
        w.string_value(v.as_string());
        break;
      case CgseKind::Map:
        write_map(w, v.as_map());
        break;
    }
  }
  w.end_object();
}

void append_items(std::string& line, const AttrMap& attrs) {
  bool first = true;
  for (const auto& e : attrs) {
    // The separator goes before each item but the first, so two items read as key=value;key=value
    // with nothing trailing.
    if (!first) line += ';';
    first = false;
    line.append(e.key());
    line += '=';
    line += export_value_text(e.value());
  }
}

template <class Store>
bool any_node_map(const Store& g) {
  const auto& nodes = g.node_table();
  const auto& maps = g.node_attr_maps();
  // Maps are indexed by slot, so a non-empty map counts only if its slot still holds a live node.
  for (std::uint64_t s = 0; s < maps.size(); ++s)
    if (!maps[s].empty() && nodes.is_live(s)) return true;
  return false;
}

template <class Store>
bool any_edge_map(const Store& g) {
  const auto& edges = g.edge_store();
  for (std::size_t pos = 0; pos < edges.size(); ++pos)
    if (!edges.at_position(pos).second.empty()) return true;
  return false;
}

template <class Store>
bool any_edge_holding(const Store& g, std::string_view name) {
  // Looks for the key alone: an edge counts whatever the value's kind, and the scan stops at the
  // first match.
  const auto& edges = g.edge_store();
  for (std::size_t pos = 0; pos < edges.size(); ++pos)
    if (edges.at_position(pos).second.get(name) != nullptr) return true;
  return false;
}

// Counts keys, not nodes: a node with three parallel self-loops adds 3.
template <class Multi>
std::uint64_t selfloop_keys(const Multi& g) {
  std::uint64_t n = 0;
  for (std::uint64_t i = 0; i < g.node_count(); ++i) n += g.pair_key_count_dense(i, i);
  return n;
}

}  // namespace

std::string export_value_text(const CgseValue& v) {
  // Only NaN is caught here; an infinite float goes on to to_text like any other scalar.
  if (v.kind() == CgseKind::Float && std::isnan(v.as_float())) return "nan";
  // The extra scan sends only maps that hold a non-finite number through write_map. Other maps
  // keep the form that to_text gives them.
  if (v.kind() == CgseKind::Map && holds_nonfinite(v.as_map())) {
    std::string out;
    qvx::json::JsonWriter w(out);
    write_map(w, v.as_map());
    return out;
  }
  return v.to_text();
}

namespace {

template <class Edges>
std::vector<std::string> lines_of(const Edges& edges, std::string_view delimiter) {
  std::vector<std::string> lines;
  lines.reserve(edges.size());
  for (const auto& e : edges) {
    std::string line;
    // The 8 is spare room in a size hint; a longer attribute text simply makes the string grow.
    line.reserve(e.u.size() + e.v.size() + delimiter.size() + 8);
    line.append(e.u).append(delimiter).append(e.v);
    // Without attributes the line ends after the second name, with no trailing delimiter: nodes 0
    // and 1 with a comma give 0,1.
    if (e.attrs != nullptr && !e.attrs->empty()) {
      line.append(delimiter);
      append_items(line, *e.attrs);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::vector<std::string> edgelist_lines(const qvx_classes::Graph& g, std::string_view delimiter) {
  return lines_of(g.edges_ordered(), delimiter);
}

std::vector<std::string> edgelist_lines(const qvx_classes::MultiGraph& g, std::string_view delimiter) {
  return lines_of(g.edges_ordered(), delimiter);
}

std::vector<std::string> edgelist_lines(const qvx_classes::MultiDiGraph& g, std::string_view delimiter) {
  return lines_of(g.edges_ordered(), delimiter);
}

std::vector<NamedEdgeText> edge_attribute_texts(const qvx_classes::Graph& g, std::string_view name) {
  std::vector<NamedEdgeText> out;
  for (const auto& e : g.edges_ordered()) {
    // An edge may come without a map, and one whose map lacks the name is left out as well, so the
    // result can be shorter than the edge list.
    if (e.attrs == nullptr) continue;
    if (const CgseValue* v = e.attrs->get(name)) out.push_back(NamedEdgeText{e.u, e.v, export_value_text(*v)});
  }
  return out;
}

std::vector<NamedNodeText> node_attribute_texts(const qvx_classes::Graph& g, std::string_view name) {
  std::vector<NamedNodeText> out;
  const auto& nodes = g.node_table();
  const auto& maps = g.node_attr_maps();
  for (std::uint64_t s = 0; s < maps.size(); ++s) {
    // The live test has to come before name_in_slot, whose result is dereferenced unchecked below.
    // Nodes come out in slot order.
    if (!nodes.is_live(s)) continue;
    if (const CgseValue* v = maps[s].get(name)) out.push_back(NamedNodeText{*nodes.name_in_slot(s), export_value_text(*v)});
  }
  return out;
}

DenseNeighbourRows dense_neighbour_rows(const qvx_classes::Graph& g) {
  DenseNeighbourRows out;
  const std::uint64_t n = g.node_count();
  out.offsets.reserve(n + 1);
  // The leading 0 makes row i span offsets[i] to offsets[i + 1], with n + 1 offsets for n live
  // nodes. The path 0-1-2 gives offsets 0, 1, 3, 4 and members 1, 0, 2, 1.
  out.offsets.push_back(0);
  out.members.reserve(2 * g.edge_count());
  const auto& nodes = g.node_table();
  const auto dense = nodes.slot_dense_map();  // none: slots are dense
  const auto& rows = g.adj_indices();
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    // A dead slot adds no offset, so the rows that follow close up and stay numbered by dense
    // position.
    if (!nodes.is_live(s)) continue;
    for (const auto t : rows[s]) out.members.push_back(dense ? (*dense)[t] : t);
    out.offsets.push_back(out.members.size());
  }
  return out;
}

// Asks once per node whether it is joined to itself, so a node adds at most 1, unlike the key
// counts of the multigraph versions below.
std::uint64_t count_selfloop_nodes(const qvx_classes::Graph& g) {
  std::uint64_t n = 0;
  for (std::uint64_t i = 0; i < g.node_count(); ++i)
    if (g.has_edge_dense(i, i)) ++n;
  return n;
}

std::uint64_t count_selfloop_edges(const qvx_classes::MultiGraph& g) { return selfloop_keys(g); }
std::uint64_t count_selfloop_edges(const qvx_classes::MultiDiGraph& g) { return selfloop_keys(g); }

bool any_node_attrs(const qvx_classes::Graph& g) { return any_node_map(g); }
bool any_node_attrs(const qvx_classes::DiGraph& g) { return any_node_map(g); }
// An edge whose map is present but empty does not count as having attributes.
bool any_edge_attrs(const qvx_classes::Graph& g) { return any_edge_map(g); }
bool any_edge_attrs(const qvx_classes::DiGraph& g) { return any_edge_map(g); }
bool any_edge_has_attr(const qvx_classes::Graph& g, std::string_view name) { return any_edge_holding(g, name); }
bool any_edge_has_attr(const qvx_classes::DiGraph& g, std::string_view name) { return any_edge_holding(g, name); }

}  // namespace qvx::algo
