// The GraphML reader kernel, written once for Graph and DiGraph.
//
// Nodes and edges are staged, not inserted one by one: names are interned in order of first
// appearance (so the fill gets them distinct), node attributes merge into their node's map as
// add_node would, and an edge goes in at its end tag, merged into an earlier one of the same pair
// as add_edge would. At the end the key defaults are applied and the graph is handed over staged
// (or filled into the report's store at once).

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/detail/simple_store_rules.hpp"
#include "classes/fail_closed.hpp"
#include "readwrite/graphml.hpp"
#include "readwrite/pair_index.hpp"
#include "readwrite/staged_graph.hpp"
#include "readwrite/token_table.hpp"
#include "readwrite/xml/pull_reader.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::io {

namespace {

constexpr std::string_view kOp = "read_graphml";

using qvx::runtime::CgseValue;
using xml::Event;
using xml::EventKind;
using xml::RawAttribute;

struct KeyDecl {
  std::string for_text;
  std::string name;
  std::string type;
  std::optional<CgseValue> default_value;
};

template <class Store>
class GraphmlReader {
  static constexpr bool kDirected = std::is_same_v<Store, qvx_classes::DiGraph>;

 public:
  GraphmlReader(ReadWriteEngine& engine, ReadReport<Store>& report, bool keep_staged)
      : engine_(engine), report_(report), strict_(engine.mode() == CompatibilityMode::strict), keep_staged_(keep_staged) {}

  void run(std::string_view text) {
    // Text runs are taken raw: a data or default element's runs and references are joined first,
    // and only its key's type parser trims.
    xml::PullReader reader(text, false);
    fill_limit_ = std::max<std::uint64_t>(std::uint64_t{1} << 22, 8 * static_cast<std::uint64_t>(text.size()));
    names_.enable_decimal_slots(text.size());
    pairs_.expect_text_bytes(text.size());
    // The kernel runs without the lock: a pending signal ends the read between events.
    qvx::runtime::UnlockedInterruptTicker ticker;
    Event ev;
    for (;;) {
      ticker.tick();
      if (!reader.next(ev)) {
        std::string msg = "graphml xml parse error: " + reader.error();
        if (strict_) engine_.fail_closed(kOp, msg);
        warn(std::move(msg), 0.8);
        break;
      }
      // A cut or padded document: strict fails, hardened keeps what it read.
      if (reader.structure_fault_pending()) {
        std::string msg = "graphml xml parse error: " + reader.take_structure_fault();
        if (strict_) engine_.fail_closed(kOp, msg);
        warn(std::move(msg), 0.8);
      }
      switch (ev.kind) {
        case EventKind::start:
        case EventKind::empty: {
          const std::string_view local = xml::local_name(ev.name);
          if (local == "data") {
            nested_ = false;
          } else if (current_data_) {
            nested_ = true;
            data_text_.clear();
          }
          handle_start(local, ev);
          if (ev.kind == EventKind::empty) handle_end(local);
          break;
        }
        case EventKind::end: handle_end(xml::local_name(ev.name)); break;
        case EventKind::text: route_text(ev.text, false); break;
        case EventKind::reference: route_text(ev.name, true); break;
        case EventKind::eof: finish(); return;
        default: break;  // CDATA, comments, declarations, instructions, the DOCTYPE
      }
    }
    finish();
  }

 private:
  // ---- decisions ----
  void warn(std::string msg, double p) {
    engine_.record_decision(kOp, DecisionAction::full_validate, msg, p);
    report_.warnings.push_back(std::move(msg));
  }
  // A recoverable defect: strict fails closed, hardened warns (0.7) and the caller goes on.
  void defect(std::string msg) {
    if (strict_) engine_.fail_closed(kOp, msg);
    warn(std::move(msg), 0.7);
  }

  // The element's attributes of the wanted local names, decoded, or false after the defect
  // "CONTEXT parse error: ...". The others are only checked for their syntax.
  bool attributes(const Event& ev, std::string_view context, std::initializer_list<std::string_view> wanted) {
    if (auto fault = xml::read_attributes(ev, raw_attrs_)) {
      defect(std::string(context) + " parse error: " + *fault);
      return false;
    }
    values_.clear();
    for (const RawAttribute& a : raw_attrs_) {
      const std::string_view local = xml::local_name(a.name);
      if (std::find(wanted.begin(), wanted.end(), local) == wanted.end()) continue;
      std::string scratch;
      std::string_view v;
      if (auto fault = xml::decode_attribute_value(a.value, scratch, v)) {
        defect(std::string(context) + " parse error: " + *fault);
        return false;
      }
      // A value that needed decoding owns its text; the others stay slices of the document.
      values_.push_back(Value{local, scratch.empty() ? v : std::string_view(), std::move(scratch)});
    }
    return true;
  }
  struct Value {
    std::string_view local;
    std::string_view borrowed;
    std::string owned;
    std::string_view text() const noexcept { return owned.empty() ? borrowed : std::string_view(owned); }
    // Whether text() is a slice of the document (which outlives the read).
    bool from_document() const noexcept { return owned.empty(); }
  };
  // The last value of that local name (an absent one counts as empty).
  const Value* value_of(std::string_view local) const {
    const Value* found = nullptr;
    for (const Value& v : values_)
      if (v.local == local) found = &v;
    return found;
  }
  std::string_view text_of(std::string_view local) const {
    const Value* v = value_of(local);
    return v != nullptr ? v->text() : std::string_view();
  }

  // Key defaults multiply: each reaches every node or edge. A small document declaring many
  // defaults over many elements would make a store of their product, so the values the defaults
  // would give are counted before they are made (the copies taken while reading, and the filling
  // at the end), each against a limit of eight per byte of the document (at least 2^22); a read
  // that would pass it fails in both modes.
  void check_default_fill(std::uint64_t total) {
    if (total > fill_limit_)
      engine_.fail_closed(kOp, "graphml key defaults would give more than " + std::to_string(fill_limit_) +
                                   " attribute values");
  }
  void plan_default_fill(std::uint64_t n) { check_default_fill(default_fill_ += n); }

  // ---- staging ----
  // The index of a name, interned when new; a decoded name is kept in the arena first.
  std::uint64_t intern(std::string_view name, bool from_document) {
    if (auto i = names_.find(name)) return *i;
    if (!from_document) name = arena_.emplace_back(name);
    const std::uint64_t i = names_.intern(name);
    node_maps_.emplace_back();
    return i;
  }
  // The open edge element; its endpoints' indices when they were known at its start tag, so
  // that its end tag does not look them up again.
  // `absent_at`: the edge count when the pair of a and b (both known) was looked up and absent; while
  // no edge has been added since, it is still absent.
  struct OpenEdge {
    std::string source, target;
    std::optional<std::uint64_t> a, b;
    std::optional<std::size_t> absent_at;
  };
  static std::uint64_t pair_a(std::uint64_t a, std::uint64_t b) noexcept { return kDirected ? a : std::min(a, b); }
  static std::uint64_t pair_b(std::uint64_t a, std::uint64_t b) noexcept { return kDirected ? b : std::max(a, b); }

  // ---- start tags ----
  void handle_start(std::string_view local, const Event& ev) {
    if (local == "key") start_key(ev);
    else if (local == "default") {
      if (current_key_) {
        current_default_ = current_key_;
        default_text_.clear();
      }
    } else if (local == "graph") {
      in_graph_ = true;
      graph_data_.clear();
    } else if (local == "node") {
      if (in_graph_) start_node(ev);
    } else if (local == "edge") {
      if (in_graph_) start_edge(ev);
    } else if (local == "data") {
      start_data(ev);
    } else if (local == "hyperedge") {
      defect("graphml reader does not support hyperedges");
    }
  }

  void start_key(const Event& ev) {
    if (!attributes(ev, "graphml key attribute", {"id", "for", "attr.name", "attr.type", "yfiles.type"})) return;
    std::string id(text_of("id"));
    std::string for_text(text_of("for"));
    std::string name(text_of("attr.name"));
    std::string type(text_of("attr.type"));
    const std::string_view yfiles = text_of("yfiles.type");
    if (name.empty() && !yfiles.empty()) {
      name = yfiles;
      if (type.empty()) type = "string";
    }
    if (id.empty()) return defect("graphml key missing id attribute");
    if (name.empty()) return defect("graphml key missing attr.name: id=" + id);
    if (xml::trim_unicode_space(type).empty()) {
      // A recovery in both modes: the key reads as a string key.
      warn("graphml key missing attr.type: id=" + id + " name=" + name, 0.6);
      type = "string";
    } else if (type != "int" && type != "long" && type != "float" && type != "double" && type != "string" &&
               type != "boolean" && type != "integer" && type != "yfiles") {
      defect("graphml key has unsupported attr.type `" + type + "`: id=" + id + " name=" + name);
      type = "string";
    }
    keys_[id] = KeyDecl{std::move(for_text), std::move(name), std::move(type), std::nullopt};
    current_key_ = std::move(id);
    current_default_.reset();
    default_text_.clear();
  }

  void start_node(const Event& ev) {
    if (!attributes(ev, "graphml node attribute", {"id"})) return;
    const Value* id = value_of("id");
    if (id == nullptr || id->text().empty()) return defect("graphml node missing id attribute");
    current_node_ = intern(id->text(), id->from_document());
    plan_default_fill(node_defaults_.size());
    node_attrs_ = node_defaults_;
  }

  void start_edge(const Event& ev) {
    edge_directed_.reset();
    edge_skipped_ = false;
    if (!attributes(ev, "graphml edge attribute", {"source", "target", "directed", "id"})) return;
    const Value* directed = value_of("directed");
    if (directed != nullptr) {
      edge_directed_ = parse_xml_bool(directed->text());
      if (!edge_directed_) defect("graphml edge directed attribute invalid: value=" + xml::debug_quoted(directed->text()));
    }
    const std::string_view source = text_of("source");
    const std::string_view target = text_of("target");
    if (source.empty() || target.empty())
      return defect("graphml edge missing source/target: source=" + xml::debug_quoted(source) +
                    " target=" + xml::debug_quoted(target));
    if (edge_directed_ && *edge_directed_ != kDirected) {
      defect(std::string("graphml edge directed mismatch: edge_directed=") + (*edge_directed_ ? "true" : "false") +
             " graph_directed=" + (kDirected ? "true" : "false"));
      edge_skipped_ = true;
    }
    OpenEdge open{std::string(source), std::string(target), names_.find(source), names_.find(target), std::nullopt};
    if (open.a && open.b) {
      if (pairs_.find(pair_a(*open.a, *open.b), pair_b(*open.a, *open.b))) {
        defect("graphml multiedge not supported: source=" + xml::debug_quoted(source) +
               " target=" + xml::debug_quoted(target));
        edge_skipped_ = true;
      } else {
        open.absent_at = edges_.size();
      }
    }
    current_edge_ = std::move(open);
    plan_default_fill(edge_defaults_.size());
    edge_attrs_ = edge_defaults_;
    if (const Value* id = value_of("id")) edge_attrs_.insert("id", CgseValue::parse_text(id->text()));
  }

  void start_data(const Event& ev) {
    data_text_.clear();
    current_data_.reset();
    if (!attributes(ev, "graphml data attribute", {"key"})) return;
    const Value* key = value_of("key");
    if (key == nullptr) return defect("graphml data missing key attribute");
    current_data_ = std::string(key->text());
  }

  // ---- end tags ----
  void handle_end(std::string_view local) {
    if (local == "key") {
      current_key_.reset();
      current_default_.reset();
      default_text_.clear();
    } else if (local == "default") {
      end_default();
    } else if (local == "graph") {
      graph_attrs_ = std::move(graph_data_);
      graph_data_ = AttrMap();
      in_graph_ = false;
    } else if (local == "node") {
      if (current_node_ && !node_attrs_.empty()) {
        // A node's first map is taken whole: a copy of the defaults that no data changed stays
        // shared with them.
        AttrMap& stored = node_maps_[*current_node_];
        if (stored.empty()) stored = std::move(node_attrs_);
        else stored.extend(std::move(node_attrs_));
      }
      current_node_.reset();
      node_attrs_ = AttrMap();
    } else if (local == "edge") {
      end_edge();
    } else if (local == "data") {
      end_data();
    }
  }

  void end_default() {
    if (!current_default_) return;
    const std::string owner = std::move(*current_default_);
    current_default_.reset();
    std::string text = std::move(default_text_);
    default_text_.clear();
    auto it = keys_.find(owner);
    if (it == keys_.end()) return;
    KeyDecl& decl = it->second;
    CgseValue value = parse_graphml_value(engine_, owner, decl.type, std::move(text), report_.warnings);
    decl.default_value = value;
    const std::string scope = xml::ascii_lower(xml::trim_unicode_space(decl.for_text));
    const bool all = scope.empty() || scope == "all";
    if (all || scope == "node") node_defaults_.insert(decl.name, value);
    if (all || scope == "edge") edge_defaults_.insert(decl.name, value);
    if (all || scope == "graph") graph_defaults_.insert(decl.name, value);
  }

  void end_edge() {
    if (current_edge_) {
      OpenEdge open = std::move(*current_edge_);
      current_edge_.reset();
      if (edge_skipped_) {
        edge_skipped_ = false;
      } else if (report_.store.would_refuse_edge(open.source, open.target, edge_attrs_)) {
        defect("graphml edge add failed: " +
               qvx_classes::Refusal{"add_edge", "incompatible edge metadata"}.display());
      } else {
        // add_edge's order: the source is made first.
        const std::uint64_t a = open.a ? *open.a : intern(open.source, false);
        const std::uint64_t b = open.b ? *open.b : intern(open.target, false);
        const std::uint64_t pa = pair_a(a, b), pb = pair_b(a, b);
        const bool known_absent = open.a && open.b && open.absent_at == edges_.size();
        if (auto pos = known_absent ? std::nullopt : pairs_.find(pa, pb)) {
          std::get<2>(edges_[*pos]).extend(std::move(edge_attrs_));
        } else {
          pairs_.insert(pa, pb, edges_.size());
          edges_.emplace_back(a, b, std::move(edge_attrs_));
        }
      }
    }
    edge_directed_.reset();
    edge_attrs_ = AttrMap();
  }

  void end_data() {
    if (nested_) {
      data_text_.clear();
      current_data_.reset();
      nested_ = false;
      return defect("graphml data contains nested elements (yfiles extensions not supported)");
    }
    if (!current_data_) {
      data_text_.clear();
      return;
    }
    const std::string key = std::move(*current_data_);
    current_data_.reset();
    std::string text = std::move(data_text_);
    data_text_.clear();
    auto it = keys_.find(key);
    if (it == keys_.end()) return defect("graphml data key not declared: key=" + key);
    const KeyDecl& decl = it->second;
    const char* target = current_edge_ ? "edge" : current_node_ ? "node" : "graph";
    if (!key_scope_matches(decl.for_text, target))
      return defect("graphml data key scope mismatch: key=" + key + " declared_for=" + xml::debug_quoted(decl.for_text) +
                    " target=" + target);
    CgseValue value = parse_graphml_value(engine_, key, decl.type, std::move(text), report_.warnings);
    AttrMap& into = current_edge_ ? edge_attrs_ : current_node_ ? node_attrs_ : graph_data_;
    into.insert(decl.name, std::move(value));
  }

  // ---- text ----
  void route_text(std::string_view run, bool reference) {
    const bool to_data = current_data_ && !nested_;
    if (!to_data && !current_default_) return;
    std::string& buf = to_data ? data_text_ : default_text_;
    auto fault = reference ? xml::resolve_general_ref(run, buf) : xml::unescape_text_event(run, buf);
    if (!fault) return;
    std::string msg = std::string(to_data ? "graphml data text unescape error: " : "graphml default text unescape error: ") +
                      *fault;
    if (strict_) engine_.fail_closed(kOp, msg);
    warn(std::move(msg), 0.8);
    buf.clear();
    if (to_data) current_data_.reset();
    else current_default_.reset();
  }

  // ---- the end of the document ----
  void finish() {
    check_default_fill(names_.tokens().size() * node_defaults_.size() + edges_.size() * edge_defaults_.size());
    // Interned, hence distinct: name i is node i of the fresh store; the pairs are distinct too.
    if (keep_staged_) {
      StagedGraph& g = report_.staged.emplace();
      g.names = std::move(names_.tokens());
      g.owned = std::move(arena_);
      g.node_attrs = std::move(node_maps_);
      if (!node_defaults_.empty())
        for (AttrMap& m : g.node_attrs) qvx_classes::detail::insert_missing_defaults(m, node_defaults_);
      if (!edge_defaults_.empty())
        for (auto& e : edges_) qvx_classes::detail::insert_missing_defaults(std::get<2>(e), edge_defaults_);
      g.edges = kDirected ? directed_walk_order(std::move(edges_), g.names.size())
                          : undirected_walk_order(std::move(edges_), g.names.size(), false);
    } else {
      Store& store = report_.store;
      std::vector<std::pair<std::string, AttrMap>> nodes;
      nodes.reserve(names_.tokens().size());
      for (std::size_t i = 0; i < names_.tokens().size(); ++i)
        nodes.emplace_back(std::string(names_.tokens()[i]), std::move(node_maps_[i]));
      store.extend_nodes_with_attrs_unrecorded(std::move(nodes));
      store.extend_index_attr_edges_unrecorded(std::move(edges_));
      store.apply_node_defaults(node_defaults_);
      store.apply_edge_defaults(edge_defaults_);
    }
    for (const auto& d : graph_defaults_)
      if (!graph_attrs_.get_index_of(d.key())) graph_attrs_.insert(d.key(), d.value());
    AttrMap out;
    out.insert("node_default", CgseValue::from_map(std::move(node_defaults_)));
    out.insert("edge_default", CgseValue::from_map(std::move(edge_defaults_)));
    out.set(std::move(graph_attrs_));
    report_.graph_attrs = std::move(out);
    engine_.record_decision(kOp, DecisionAction::allow,
                            kDirected ? "digraph graphml parse completed" : "graphml parse completed", 0.04);
    report_.store.set_runtime_policy(engine_.policy_copy());
  }

  ReadWriteEngine& engine_;
  ReadReport<Store>& report_;
  const bool strict_;
  const bool keep_staged_;

  std::vector<RawAttribute> raw_attrs_;
  std::vector<Value> values_;

  std::unordered_map<std::string, KeyDecl> keys_;
  bool in_graph_ = false;
  std::optional<std::string> current_key_;
  std::optional<std::string> current_default_;
  std::string default_text_;
  AttrMap node_defaults_, edge_defaults_, graph_defaults_;
  AttrMap graph_data_, graph_attrs_;
  std::optional<std::uint64_t> current_node_;
  AttrMap node_attrs_;
  std::optional<OpenEdge> current_edge_;
  AttrMap edge_attrs_;
  std::optional<bool> edge_directed_;
  bool edge_skipped_ = false;
  std::optional<std::string> current_data_;
  std::string data_text_;
  bool nested_ = false;
  std::uint64_t default_fill_ = 0;
  std::uint64_t fill_limit_ = 0;

  TokenTable names_;
  std::deque<std::string> arena_;
  std::vector<AttrMap> node_maps_;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges_;
  PairIndex pairs_;
};

template <class Store>
ReadReport<Store> read_kernel(ReadWriteEngine& engine, std::string_view text, bool keep_staged) {
  engine.request_backend(kOp, 0.1);
  ReadReport<Store> report{Store(engine.mode()), AttrMap(), {}};
  const GraphmlDirection dir = detect_graphml_directed(engine, text);
  if (dir.warning) report.warnings.push_back(*dir.warning);
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  if (dir.declared && dir.directed != directed) {
    std::string msg = directed ? "graphml declares undirected but read into directed DiGraph"
                               : "graphml declares directed but read into undirected Graph";
    if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
    engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.7);
    report.warnings.push_back(std::move(msg));
  }
  GraphmlReader<Store>(engine, report, keep_staged).run(text);
  return report;
}

}  // namespace

ReadReport<qvx_classes::Graph> read_graphml_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::Graph>(engine, text, false);
}

ReadReport<qvx_classes::DiGraph> read_graphml_digraph_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::DiGraph>(engine, text, false);
}

ReadReport<qvx_classes::Graph> read_graphml_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::Graph>(engine, text, true);
}

ReadReport<qvx_classes::DiGraph> read_graphml_digraph_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::DiGraph>(engine, text, true);
}

}  // namespace qvx::io
