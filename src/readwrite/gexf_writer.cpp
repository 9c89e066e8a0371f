// The GEXF writer, written once for Graph and DiGraph.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "readwrite/gexf.hpp"
#include "readwrite/text_lines.hpp"
#include "readwrite/xml/markup_writer.hpp"
#include "readwrite/xml/value_text.hpp"

namespace qvx::io {

namespace {

constexpr std::string_view kOp = "write_gexf";

using qvx::runtime::CgseKind;
using qvx::runtime::CgseValue;

// The values index kTypeText, so the two must keep the same order.
enum GexfType : std::uint8_t { kBoolean, kLong, kDouble, kString };
constexpr std::array<std::string_view, 4> kTypeText = {"boolean", "long", "double", "string"};

GexfType gexf_type_of(const CgseValue& v) noexcept {
  switch (v.kind()) {
    case CgseKind::Bool: return kBoolean;
    case CgseKind::Int: return kLong;
    case CgseKind::Float: return kDouble;
    // Every kind without its own GEXF type is declared as a string and written as its text.
    default: return kString;
  }
}

// The declared attributes of one element class: a name's type (string once two kinds met) and,
// once declared, its id. Graphs carry few names, so they are compared in turn while few and
// indexed from 16 on; the declarations are sorted by bytes when written.
class TypeTable {
 public:
  // Called for every value before anything is written, as the declared type depends on all of
  // them. Entries hold views of the names, so the graph's maps must outlive the table and stay
  // unchanged.
  void merge(std::string_view name, const CgseValue& value) {
    const GexfType t = gexf_type_of(value);
    if (Entry* e = find(name)) {
      // Mixed kinds do not widen to a number: 1 on one node and 2.5 on another make the name a
      // string, not a double. String is final, since a later long or double differs from it and
      // sets it again.
      if (e->type != t) e->type = kString;
      return;
    }
    entries_.push_back(Entry{name, t, {}});
    // While the index is empty, find() compares the names in turn. The 17th name builds it for all
    // entries, and later names are added one at a time.
    if (!index_.empty()) index_.emplace(name, entries_.size() - 1);
    else if (entries_.size() > 16)
      for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
  }
  bool empty() const noexcept { return entries_.empty(); }
  // Sorts by name (byte order) and gives the ids from `counter` on.
  void declare(xml::MarkupWriter& w, std::string_view cls, std::uint64_t& counter) {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Sorting moved the entries, so the stored positions no longer fit and the index is rebuilt
    // from the new order.
    index_.clear();
    if (entries_.size() > 16)
      for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
    w.start("attributes", {{"mode", "static"}, {"class", cls}});
    for (Entry& e : entries_) {
      // The reader refuses an attribute without a title.
      if (e.name.empty())
        throw ReadWriteError::failed_closed(kOp, "gexf attribute name must not be empty: class=" + std::string(cls));
      // The counter belongs to the caller and runs on across the tables: two node names and one
      // edge name get 0, 1 and 2. The reader keeps one map of ids for all classes, so a fresh
      // start at 0 would let an edge declaration replace a node's.
      e.id = std::to_string(counter++);
      w.empty("attribute", {{"id", e.id}, {"title", e.name}, {"type", kTypeText[e.type]}});
    }
    w.end("attributes");
  }
  const std::string* id(std::string_view name) const {
    // The cast only reuses the lookup, which changes nothing. An entry that declare() has not
    // reached has an empty id and counts as absent.
    const Entry* e = const_cast<TypeTable*>(this)->find(name);
    return e != nullptr && !e->id.empty() ? &e->id : nullptr;
  }

 private:
  struct Entry {
    std::string_view name;
    GexfType type;
    std::string id;
  };
  Entry* find(std::string_view name) {
    if (index_.empty()) {
      for (Entry& e : entries_)
        if (e.name == name) return &e;
      return nullptr;
    }
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
  }
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// name="TEXT" with the value's text escaped, inside an open tag.
void value_attr(xml::MarkupWriter& w, std::string_view name, const CgseValue& v) {
  // Writes to the buffer directly, so it may be called only between open_tag and the closing of
  // that tag. `name` goes in unescaped and has to be a literal XML name.
  std::string& out = w.raw();
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  xml::append_escaped_value_text(out, v);
  out.push_back('"');
}

// The element closed empty, or its attribute values (all but the special names) and its end tag.
template <class Special>
void close_with_attvalues(xml::MarkupWriter& w, std::string_view element, const AttrMap* attrs, const TypeTable& table,
                          Special special) {
  // A first look decides the form of the tag, so an element with no attributes beyond the special
  // ones gets no empty `attvalues`. If `any` becomes true, attrs was not null, which the second
  // loop relies on.
  bool any = false;
  if (attrs != nullptr)
    for (const auto& e : *attrs)
      if (!special(e.key())) {
        any = true;
        break;
      }
  if (!any) return w.close_empty();
  w.close_start();
  w.start("attvalues");
  for (const auto& e : *attrs) {
    if (special(e.key())) continue;
    // Found only if the same key went through merge() before, so `special` must be the very test
    // that was used while collecting the types.
    const std::string* id = table.id(e.key());
    if (id == nullptr)
      throw ReadWriteError::failed_closed(kOp, "gexf attribute id not declared: title=" + std::string(e.key()));
    w.open_tag("attvalue");
    w.attr("for", *id);
    value_attr(w, "value", e.value());
    w.close_empty();
  }
  w.end("attvalues");
  w.end(element);
}

template <class Store>
std::string write_kernel(ReadWriteEngine& engine, const Store& g, const AttrMap& graph_attrs) {
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  engine.request_backend(kOp, 0.08);
  // These keys are written as XML attributes of the element and stay out of the declarations. A
  // `label` on an edge is not among them and goes out as an attvalue.
  auto node_special = [](std::string_view k) { return k == "label"; };
  auto edge_special = [](std::string_view k) { return k == "weight" || k == "id"; };

  const std::vector<std::string_view> nodes = g.node_table().live_names();
  const auto edges = g.edges_ordered();
  std::vector<const AttrMap*> node_maps;
  node_maps.reserve(nodes.size());
  TypeTable node_types, edge_types;
  // A full pass over nodes and then edges, because the declarations come before the first node in
  // the output. The maps are kept by position to spare a second lookup by name.
  for (std::string_view n : nodes) {
    const AttrMap* m = g.node_attrs(n);
    node_maps.push_back(m);
    if (m != nullptr)
      for (const auto& e : *m)
        if (!node_special(e.key())) node_types.merge(e.key(), e.value());
  }
  for (const auto& e : edges)
    if (e.attrs != nullptr)
      for (const auto& a : *e.attrs)
        if (!edge_special(a.key())) edge_types.merge(a.key(), a.value());

  xml::MarkupWriter w;
  // An estimate to limit regrowth, not a bound: 10 nodes and 5 edges reserve 512 + 960 + 560 =
  // 2032 bytes.
  w.reserve(512 + 96 * nodes.size() + 112 * edges.size());
  w.declaration("1.0", "UTF-8");
  w.start("gexf", {{"xmlns", kGexfNamespace},
                   {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                   {"xsi:schemaLocation", kGexfSchemaLocation},
                   {"version", "1.2"}});
  w.start("meta");
  w.start("creator");
  w.text("Quorvex");
  w.end("creator");
  w.end("meta");
  w.open_tag("graph");
  w.attr("defaultedgetype", directed ? "directed" : "undirected");
  w.attr("mode", "static");
  if (const CgseValue* name = graph_attrs.get("name")) value_attr(w, "name", *name);
  else w.attr("name", "");
  w.close_start();
  std::uint64_t counter = 0;
  // A class without declared names writes no `attributes` element, and the edge ids go on where
  // the node ids stopped.
  if (!node_types.empty()) node_types.declare(w, "node", counter);
  if (!edge_types.empty()) edge_types.declare(w, "edge", counter);

  w.start("nodes");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const AttrMap* m = node_maps[i];
    w.open_tag("node");
    w.attr("id", nodes[i]);
    const CgseValue* label = m != nullptr ? m->get("label") : nullptr;
    // Without a label of its own, a node is labelled with its name, so a graph written and read
    // back has a label on every node.
    if (label != nullptr) value_attr(w, "label", *label);
    else w.attr("label", nodes[i]);
    close_with_attvalues(w, "node", m, node_types, node_special);
  }
  w.end("nodes");

  w.start("edges");
  std::string position;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto& e = edges[k];
    w.open_tag("edge");
    w.attr("source", e.u);
    w.attr("target", e.v);
    const CgseValue* id = e.attrs != nullptr ? e.attrs->get("id") : nullptr;
    if (id != nullptr) {
      value_attr(w, "id", *id);
    } else {
      // The position in the store's edge order stands in for a missing id. Reading the file back
      // turns it into an `id` attribute holding that text.
      position = std::to_string(k);
      w.attr("id", position);
    }
    const CgseValue* weight = e.attrs != nullptr ? e.attrs->get("weight") : nullptr;
    // No default is written for an edge without a weight, so it reads back without one.
    if (weight != nullptr) value_attr(w, "weight", *weight);
    close_with_attvalues(w, "edge", e.attrs, edge_types, edge_special);
  }
  w.end("edges");
  w.end("graph");
  w.end("gexf");
  std::string text = w.take();
  // Checked once over the finished text, which covers names and values alike. A fault throws
  // before the allow record below, so only a text that is really returned is logged as completed.
  if (auto fault = check_utf8(text)) throw ReadWriteError::failed_closed(kOp, "UTF-8 encoding error: " + fault->text());
  engine.record_decision(kOp, DecisionAction::allow, "gexf serialization completed", 0.04);
  return text;
}

}  // namespace

std::string write_gexf_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs) {
  return write_kernel(engine, g, graph_attrs);
}

std::string write_gexf_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g, const AttrMap& graph_attrs) {
  return write_kernel(engine, g, graph_attrs);
}

}  // namespace qvx::io
