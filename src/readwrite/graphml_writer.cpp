// The two GraphML writers: write_graphml through the markup writer, and the engine-free string
// writer from templates. Each is written once for Graph and DiGraph.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "readwrite/graphml.hpp"
#include "readwrite/text_lines.hpp"
#include "readwrite/xml/markup_writer.hpp"
#include "readwrite/xml/value_text.hpp"

namespace qvx::io {

namespace {

// Serializes a graph store and its graph attributes to GraphML in two independent ways. Both first
// walk all nodes and edges to learn which keys are needed, because the key elements come before
// the graph element, then write the keys, the nodes and the edges. The engine-backed writer
// declares one key per name and value type for nodes and edges, while the string writer declares
// one per name and scope and merges the types seen. The tables hold views into the store and the
// attribute maps, so neither may change until the text is complete. An empty attribute name is
// refused in both.
constexpr std::string_view kOp = "write_graphml";

using qvx::runtime::CgseKind;
using qvx::runtime::CgseValue;

// A map over the few attribute names a graph has, looked up once per value written: compared in
// turn while small (cheaper than hashing millions of times), indexed from 16 names on.
template <class K, class T, class H = std::hash<K>>
class FewKeys {
 public:
  // The index holds positions in items_, not pointers, since the vector may move its entries as it
  // grows. For the same reason a returned pointer is good only until the next new key is inserted.
  T* find(const K& k) {
    if (index_.empty()) {
      for (auto& [key, value] : items_)
        if (key == k) return &value;
      return nullptr;
    }
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  const T* find(const K& k) const { return const_cast<FewKeys*>(this)->find(k); }
  T& operator[](const K& k) {
    if (T* v = find(k)) return *v;
    items_.emplace_back(k, T{});
    if (!index_.empty()) {
      index_.emplace(k, items_.size() - 1);
    } else if (items_.size() > 16) {
      // The 17th entry builds the index over all entries so far; up to 16, find() scans. Once the
      // index is filled, each new key must be added to it too, or find() would miss that key.
      for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
    }
    return items_.back().second;
  }
  // In order of first insertion, which depends on the data; callers sort a copy to get a stable
  // output order.
  const std::vector<std::pair<K, T>>& items() const noexcept { return items_; }

 private:
  std::vector<std::pair<K, T>> items_;
  std::unordered_map<K, std::size_t, H> index_;
};

// ---------------------------------------------------------------- write_graphml

// Key types, numbered by their sort rank.
enum KeyType : std::uint8_t { kBoolean = 0, kInt = 1, kFloat = 2, kString = 3 };
// Indexed by KeyType, like the table below, so both must keep the order of the enum. These words
// go into attr.type; the other table is used in error messages.
constexpr std::array<std::string_view, 4> kTypeText = {"boolean", "int", "double", "string"};
constexpr std::array<std::string_view, 4> kTypeMessageName = {"Boolean", "Int", "Float", "String"};

// A value that is not a boolean, an integer or a float is declared as a string, maps included.
KeyType key_type_of(const CgseValue& v) noexcept {
  switch (v.kind()) {
    case CgseKind::Bool: return kBoolean;
    case CgseKind::Int: return kInt;
    case CgseKind::Float: return kFloat;
    default: return kString;
  }
}

// (name, type) pairs of one element class: the types seen per name, then the key ids.
class KeySet {
 public:
  // One bit per type: a name seen with an int (bit 1) and a string (bit 3) has mask 2 + 8 = 10,
  // and sorted() turns that into two pairs, int before string.
  void add(std::string_view name, KeyType t) { seen_[name] |= static_cast<std::uint8_t>(1u << t); }
  void add_all(const AttrMap& m) {
    for (const auto& e : m) add(e.key(), key_type_of(e.value()));
  }
  // Names byte by byte, a name's types by rank.
  std::vector<std::pair<std::string_view, KeyType>> sorted() const {
    std::vector<std::pair<std::string_view, KeyType>> out;
    for (const auto& [name, mask] : seen_.items())
      for (std::uint8_t t = 0; t < 4; ++t)
        if (mask & (1u << t)) out.emplace_back(name, static_cast<KeyType>(t));
    // Pairs compare by name and then by the enum's number, so key ids don't depend on the order in
    // which attributes were met.
    std::sort(out.begin(), out.end());
    return out;
  }
  void set_id(std::string_view name, KeyType t, std::string id) { ids_[name][t] = std::move(id); }
  // An empty slot means that this name was not declared with this type. That works because the ids
  // set by write_keys are a prefix and a number, so none is empty.
  const std::string* id(std::string_view name, KeyType t) const {
    const auto* ids = ids_.find(name);
    if (ids == nullptr || (*ids)[t].empty()) return nullptr;
    return &(*ids)[t];
  }

 private:
  FewKeys<std::string_view, std::uint8_t> seen_;
  FewKeys<std::string_view, std::array<std::string, 4>> ids_;
};

void write_data(xml::MarkupWriter& w, std::string_view key_id, const CgseValue& value) {
  w.open_tag("data");
  w.attr("key", key_id);
  w.close_start();
  // The text is appended straight to the writer's buffer, so the start tag has to be closed first,
  // and after_text() has to tell the writer about it before the end tag.
  xml::append_escaped_value_text(w.raw(), value);
  w.after_text();
  w.end("data");
}

// A bad default map: strict fails, hardened records it and writes no defaults.
AttrMap default_map(ReadWriteEngine& engine, const AttrMap& graph_attrs, std::string_view name) {
  // No entry means no defaults and is not a defect; only a value of another kind is reported.
  const CgseValue* v = graph_attrs.get(name);
  if (v == nullptr) return AttrMap();
  if (v->is_map()) return v->as_map();
  const std::string msg = "graphml " + std::string(name) + " must be a map: value=" + v->to_text();
  if (engine.mode() == CompatibilityMode::strict) throw ReadWriteError::failed_closed(kOp, msg);
  engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.6);
  return AttrMap();
}

// The reader refuses a key without attr.name: an attribute named '' is refused before writing.
void refuse_empty_name(std::string_view name, std::string_view scope) {
  if (name.empty())
    throw ReadWriteError::failed_closed(kOp, "graphml attribute name must not be empty: for=" + std::string(scope));
}

// Declares one key per name and type and stores its id in the key set, where write_element_data
// looks it up. The counter is the caller's and runs on through the scopes: after one graph key g0,
// two node keys get n1 and n2, and the first edge key gets e3.
void write_keys(xml::MarkupWriter& w, KeySet& keys, std::uint64_t& counter, char prefix, std::string_view scope,
                const AttrMap& defaults) {
  for (const auto& [name, type] : keys.sorted()) {
    refuse_empty_name(name, scope);
    std::string id = prefix + std::to_string(counter++);
    const CgseValue* d = defaults.get(name);
    w.open_tag("key");
    w.attr("id", id);
    w.attr("for", scope);
    w.attr("attr.name", name);
    w.attr("attr.type", kTypeText[type]);
    // Where a name has keys of several types, only the key of the default's own type carries the
    // default. With int and string values and a default of 1, the int key gets it and the string
    // key is written empty.
    if (d != nullptr && key_type_of(*d) == type) {
      w.close_start();
      w.start("default");
      xml::append_escaped_value_text(w.raw(), *d);
      w.after_text();
      w.end("default");
      w.end("key");
    } else {
      w.close_empty();
    }
    // This changes the stored ids only; the loop runs over the separate list that sorted()
    // returned.
    keys.set_id(name, type, std::move(id));
  }
}

// The key is chosen by the value's own type, so one attribute may refer to different keys on
// different elements. The collecting pass in write_kernel has to cover every map written here; a
// pair it did not see is thrown as an undeclared key.
void write_element_data(xml::MarkupWriter& w, const KeySet& keys, const AttrMap& attrs, const char* what) {
  for (const auto& e : attrs) {
    const KeyType t = key_type_of(e.value());
    const std::string* id = keys.id(e.key(), t);
    if (id == nullptr)
      throw ReadWriteError::failed_closed(kOp, std::string("graphml ") + what + " key not declared: name=" +
                                                   std::string(e.key()) + " type=" + std::string(kTypeMessageName[t]));
    write_data(w, *id, e.value());
  }
}

template <class Store>
std::string write_kernel(ReadWriteEngine& engine, const Store& g, const AttrMap& graph_attrs) {
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  const AttrMap node_defaults = default_map(engine, graph_attrs, "node_default");
  const AttrMap edge_defaults = default_map(engine, graph_attrs, "edge_default");
  // These two graph attributes hold the defaults written inside the key elements, so they are left
  // out of both the graph's keys and its data.
  auto is_default_name = [](std::string_view n) { return n == "node_default" || n == "edge_default"; };

  const std::vector<std::string_view> nodes = g.node_table().live_names();
  const auto edges = g.edges_ordered();
  std::vector<std::string_view> graph_keys;
  for (const auto& e : graph_attrs)
    if (!is_default_name(e.key())) graph_keys.push_back(e.key());
  std::sort(graph_keys.begin(), graph_keys.end());
  // Sorted above so that equal names lie side by side; one key is declared per name.
  graph_keys.erase(std::unique(graph_keys.begin(), graph_keys.end()), graph_keys.end());
  KeySet node_keys, edge_keys;
  std::vector<const AttrMap*> node_maps;
  node_maps.reserve(nodes.size());
  for (std::string_view n : nodes) {
    const AttrMap* m = g.node_attrs(n);
    // Null entries are kept too, so that node_maps[i] stays the map of nodes[i] when the nodes are
    // written.
    node_maps.push_back(m);
    if (m != nullptr) node_keys.add_all(*m);
  }
  // Defaults count as values seen, so a default whose type no node has still gets a key to carry
  // it.
  node_keys.add_all(node_defaults);
  for (const auto& e : edges)
    if (e.attrs != nullptr) edge_keys.add_all(*e.attrs);
  edge_keys.add_all(edge_defaults);

  xml::MarkupWriter w;
  // A size estimate to save regrowth; the text may turn out longer.
  w.reserve(512 + 64 * nodes.size() + 96 * edges.size());
  w.declaration("1.0", "UTF-8");
  w.start("graphml", {{"xmlns", kGraphmlNamespace},
                      {"xmlns:xsi", kXmlSchemaInstance},
                      {"xsi:schemaLocation", kGraphmlSchemaLocation}});
  std::uint64_t counter = 0;
  std::unordered_map<std::string_view, std::string> graph_ids;
  for (std::string_view name : graph_keys) {
    refuse_empty_name(name, "graph");
    std::string id = "g" + std::to_string(counter++);
    w.empty("key", {{"id", id},
                    {"for", "graph"},
                    {"attr.name", name},
                    {"attr.type", kTypeText[key_type_of(*graph_attrs.get(name))]}});
    graph_ids.emplace(name, std::move(id));
  }
  // Both calls must come before any node or edge data, since they assign the ids that the data
  // elements refer to.
  write_keys(w, node_keys, counter, 'n', "node", node_defaults);
  write_keys(w, edge_keys, counter, 'e', "edge", edge_defaults);
  w.start("graph", {{"id", "G"}, {"edgedefault", directed ? "directed" : "undirected"}});
  // Data follows the order of the attribute map, while the keys above were declared in sorted
  // order.
  for (const auto& e : graph_attrs)
    if (!is_default_name(e.key())) write_data(w, graph_ids.at(e.key()), e.value());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const AttrMap* m = node_maps[i];
    w.open_tag("node");
    w.attr("id", nodes[i]);
    // An element without attributes is written as a single empty tag.
    if (m == nullptr || m->empty()) {
      w.close_empty();
      continue;
    }
    w.close_start();
    write_element_data(w, node_keys, *m, "node");
    w.end("node");
  }
  for (const auto& e : edges) {
    w.open_tag("edge");
    w.attr("source", e.u);
    w.attr("target", e.v);
    if (e.attrs == nullptr || e.attrs->empty()) {
      w.close_empty();
      continue;
    }
    w.close_start();
    write_element_data(w, edge_keys, *e.attrs, "edge");
    w.end("edge");
  }
  w.end("graph");
  w.end("graphml");
  std::string text = w.take();
  // One check over the finished text covers every name and value at once. It throws in both modes,
  // and it runs before the record that reports success.
  if (auto fault = check_utf8(text)) throw ReadWriteError::failed_closed(kOp, "UTF-8 encoding error: " + fault->text());
  engine.record_decision(kOp, DecisionAction::allow, "graphml serialization completed", 0.02);
  return text;
}

template <class Store>
std::string dispatch(ReadWriteEngine& engine, const Store& g, const AttrMap& graph_attrs) {
  // The backend request is all that sets this path apart from calling write_kernel directly.
  engine.request_backend(kOp, 0.03);
  return write_kernel(engine, g, graph_attrs);
}

// ---------------------------------------------------------------- write_graphml_string_rust

enum Scope : std::uint8_t { kNode = 0, kEdge = 1, kGraph = 2 };
// Indexed by Scope, whose numbers also order keys that share a name: node, then edge, then graph.
constexpr std::array<std::string_view, 3> kScopeText = {"node", "edge", "graph"};
// Value kinds by their number; the mask of a key holds the kinds its values had.
enum Kind : std::uint8_t { kKBoolean = 0, kKInt = 1, kKLong = 2, kKFloat = 3, kKDouble = 4, kKString = 5 };
constexpr std::array<std::string_view, 6> kKindText = {"boolean", "int", "long", "float", "double", "string"};

// Without inference each value counts as a string. With it, integers count as long and floats as
// double.
Kind value_kind(const CgseValue& v, bool infer) noexcept {
  if (!infer) return kKString;
  switch (v.kind()) {
    case CgseKind::Bool: return kKBoolean;
    case CgseKind::Int: return kKLong;
    case CgseKind::Float: return kKDouble;
    default: return kKString;
  }
}

// Picks one type able to hold all the kinds in the mask. Long with double (4 + 16 = 20) gives
// double; boolean with long (1 + 4 = 5) gives string, as does boolean with double (1 + 16 = 17),
// because the boolean bit lies outside the numeric set. More than two kinds, or a string among
// them, also give string.
Kind infer_key_kind(std::uint8_t mask) noexcept {
  auto has = [&](Kind k) { return (mask & (1u << k)) != 0; };
  const int members = __builtin_popcount(mask);
  if (members == 0 || has(kKString) || members > 2) return kKString;
  if (has(kKDouble) || has(kKFloat)) {
    const std::uint8_t numeric = (1u << kKInt) | (1u << kKLong) | (1u << kKFloat) | (1u << kKDouble);
    return (mask & ~numeric) == 0 ? kKDouble : kKString;
  }
  if (has(kKLong) && has(kKInt)) return kKLong;
  // With one bit set, its position is the kind: mask 4 gives 2, which is long. The mask is not
  // zero here, as zero has already returned string.
  if (members == 1) return static_cast<Kind>(__builtin_ctz(mask));
  return kKString;
}

struct ScopedName {
  std::string_view name;
  Scope scope;
  bool operator==(const ScopedName&) const = default;
};
struct ScopedNameHash {
  std::size_t operator()(const ScopedName& k) const noexcept {
    // Times 3 plus a scope of 0 to 2 gives a name's three scopes different hashes.
    return std::hash<std::string_view>()(k.name) * 3 + k.scope;
  }
};

// The line break and the indents of the first three nesting levels. All are empty in compact
// output, so the same append calls serve both layouts.
struct StringLayout {
  std::string_view n, i1, i2, i3;
};

void append_data_line(std::string& out, std::string_view indent, std::string_view nl, std::string_view key_id,
                      const CgseValue& value) {
  out.append(indent);
  out.append("<data key=\"");
  xml::append_escaped(out, key_id);
  out.append("\">");
  xml::append_escaped_value_text(out, value);
  out.append("</data>");
  out.append(nl);
}

template <class Store>
std::string string_kernel(const Store& g, const AttrMap& graph_attrs, const GraphmlStringOptions& opt) {
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  const auto edges = g.edges_ordered();
  std::vector<const AttrMap*> node_maps;
  node_maps.reserve(nodes.size());
  for (std::string_view n : nodes) node_maps.push_back(g.node_attrs(n));

  FewKeys<ScopedName, std::uint8_t, ScopedNameHash> registry;
  auto register_all = [&](const AttrMap& m, Scope s) {
    // Gathers every kind a name has within one scope. The type can be settled only after the whole
    // graph has been walked, since a last string value turns a long key into a string key.
    for (const auto& e : m) registry[ScopedName{e.key(), s}] |= static_cast<std::uint8_t>(1u << value_kind(e.value(), opt.infer_numeric_types));
  };
  register_all(graph_attrs, kGraph);
  for (const AttrMap* m : node_maps)
    if (m != nullptr) register_all(*m, kNode);
  for (const auto& e : edges)
    if (e.attrs != nullptr) register_all(*e.attrs, kEdge);

  std::vector<std::pair<ScopedName, std::uint8_t>> keys = registry.items();
  // By name, then scope: "weight" on both nodes and edges, with no other attributes, gets d0 for
  // nodes and d1 for edges when ids are numbered.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (a.first.name != b.first.name) return a.first.name < b.first.name;
    return a.first.scope < b.first.scope;
  });
  struct KeyEntry {
    std::string id;
    Kind kind;
  };
  FewKeys<ScopedName, KeyEntry, ScopedNameHash> table;
  std::uint64_t counter = 0;
  for (const auto& [k, mask] : keys) {
    refuse_empty_name(k.name, kScopeText[k.scope]);
    const Kind kind = opt.infer_numeric_types ? infer_key_kind(mask) : kKString;
    table[k] = KeyEntry{opt.named_key_ids ? std::string(k.name) : "d" + std::to_string(counter++), kind};
  }

  const StringLayout L = opt.prettyprint ? StringLayout{"\n", "  ", "    ", "      "} : StringLayout{"", "", "", ""};
  std::string out;
  out.reserve(256 + 64 * nodes.size() + 96 * edges.size());
  out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").append(L.n);
  out.append("<graphml xmlns=\"").append(kGraphmlNamespace);
  out.append("\" xmlns:xsi=\"").append(kXmlSchemaInstance);
  out.append("\" xsi:schemaLocation=\"").append(kGraphmlSchemaLocation).append("\">").append(L.n);
  for (const auto& [k, mask] : keys) {
    // The loop above put each of these keys into the table, so the lookup finds an entry.
    const KeyEntry& e = *table.find(k);
    out.append(L.i1).append("<key id=\"");
    xml::append_escaped(out, e.id);
    out.append("\" for=\"").append(kScopeText[k.scope]).append("\" attr.name=\"");
    xml::append_escaped(out, k.name);
    out.append("\" attr.type=\"").append(kKindText[e.kind]).append("\"/>").append(L.n);
  }
  out.append(L.i1).append("<graph id=\"G\" edgedefault=\"").append(directed ? "directed" : "undirected");
  out.append("\">").append(L.n);
  auto data_lines = [&](const AttrMap& m, Scope s, std::string_view indent) {
    for (const auto& e : m) {
      if (const KeyEntry* k = table.find(ScopedName{e.key(), s})) append_data_line(out, indent, L.n, k->id, e.value());
    }
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const AttrMap* m = node_maps[i];
    out.append(L.i2).append("<node id=\"");
    xml::append_escaped(out, nodes[i]);
    if (m == nullptr || m->empty()) {
      out.append("\"/>").append(L.n);
      continue;
    }
    out.append("\">").append(L.n);
    data_lines(*m, kNode, L.i3);
    out.append(L.i2).append("</node>").append(L.n);
  }
  for (const auto& e : edges) {
    out.append(L.i2).append("<edge source=\"");
    xml::append_escaped(out, e.u);
    out.append("\" target=\"");
    xml::append_escaped(out, e.v);
    out.push_back('"');
    // The attribute is copied into the edge's id and is still written as data below. An edge that
    // lacks it gets no id.
    if (opt.edge_id_from_attribute && e.attrs != nullptr)
      if (const CgseValue* id = e.attrs->get(*opt.edge_id_from_attribute)) {
        out.append(" id=\"");
        xml::append_escaped_value_text(out, *id);
        out.push_back('"');
      }
    if (e.attrs == nullptr || e.attrs->empty()) {
      out.append("/>").append(L.n);
      continue;
    }
    out.append(">").append(L.n);
    data_lines(*e.attrs, kEdge, L.i3);
    out.append(L.i2).append("</edge>").append(L.n);
  }
  // Graph data follows the nodes and edges here, whereas write_kernel puts it before them.
  // Node_default and edge_default have no special role in this writer and are written like other
  // graph attributes.
  data_lines(graph_attrs, kGraph, L.i2);
  out.append(L.i1).append("</graph>").append(L.n).append("</graphml>").append(L.n);
  return out;
}

}  // namespace

// Leaves out the backend request that write_graphml_dispatch makes; the text and the success
// record are the same.
std::string write_graphml_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs) {
  return write_kernel(engine, g, graph_attrs);
}
std::string write_graphml_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g, const AttrMap& graph_attrs) {
  return write_kernel(engine, g, graph_attrs);
}
std::string write_graphml_dispatch(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs) {
  return dispatch(engine, g, graph_attrs);
}
std::string write_graphml_dispatch(ReadWriteEngine& engine, const qvx_classes::DiGraph& g,
                                   const AttrMap& graph_attrs) {
  return dispatch(engine, g, graph_attrs);
}
std::string write_graphml_string_kernel(const qvx_classes::Graph& g, const AttrMap& graph_attrs,
                                        const GraphmlStringOptions& options) {
  return string_kernel(g, graph_attrs, options);
}
std::string write_graphml_string_kernel(const qvx_classes::DiGraph& g, const AttrMap& graph_attrs,
                                        const GraphmlStringOptions& options) {
  return string_kernel(g, graph_attrs, options);
}

}  // namespace qvx::io
