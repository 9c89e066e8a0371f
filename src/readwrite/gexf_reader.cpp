// The GEXF direction pre-pass, value typing and the reader kernel, written once for Graph and
// DiGraph.
//
// As in the GraphML reader, nodes and edges are staged: names are interned in order of first
// appearance (so the fill gets them distinct), a node's collected attributes merge into its map as
// add_node would, and an edge goes in at its end tag. At the end the graph is handed over staged
// (or filled into the report's store at once).

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "readwrite/gexf.hpp"
#include "readwrite/pair_index.hpp"
#include "readwrite/staged_graph.hpp"
#include "readwrite/token_table.hpp"
#include "readwrite/xml/pull_reader.hpp"
#include "runtime/interrupt_unlocked.hpp"
#include "readwrite/xml/value_text.hpp"
#include "runtime/float_text.hpp"

namespace qvx::io {

namespace {

// Used both as the feature asked of the registry and as the operation in errors and records, so it
// must stay equal to the name the engine registers.
constexpr std::string_view kOp = "read_gexf";

using qvx::runtime::CgseValue;
using xml::Event;
using xml::EventKind;
using xml::RawAttribute;

// Faults of the document's bytes fail the read in both modes, with no decision record.
[[noreturn]] void fatal(std::string msg) { throw ReadWriteError::failed_closed(kOp, msg); }

// A recovery by mode: strict fails closed, hardened records it (and the caller goes on).
void recover(ReadWriteEngine& engine, const std::string& msg, double p) {
  // engine.fail_closed does not return, so in strict mode the callers' next statements, such as
  // pushing a warning, do not run. The probability p is used in hardened mode only; the strict
  // record carries 1.0.
  if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
  engine.record_decision(kOp, DecisionAction::full_validate, msg, p);
}

// One `attribute` declaration. An attvalue refers to it by id, but its value is stored under the
// title.
struct Decl {
  std::string class_text;
  std::string title;
  std::string type;
};

// Drives one read: run() takes events from the XML reader, start tags collect into the pending
// node_attrs_ or edge_attrs_, end tags move these into the staged vectors, and finish() hands the
// graph over. An object serves one document, since finish() moves the staged data out.
template <class Store>
class GexfReader {
  static constexpr bool kDirected = std::is_same_v<Store, qvx_classes::DiGraph>;

 public:
  GexfReader(ReadWriteEngine& engine, ReadReport<Store>& report, bool keep_staged)
      : engine_(engine), report_(report), keep_staged_(keep_staged) {}

  void run(std::string_view text) {
    xml::PullReader reader(text);
    names_.enable_decimal_slots(text.size());
    pairs_.expect_text_bytes(text.size());
    // The kernel runs without the lock: a pending signal ends the read between events.
    qvx::runtime::UnlockedInterruptTicker ticker;
    Event ev;
    for (;;) {
      ticker.tick();
      if (!reader.next(ev)) {
        // A parse error ends the loop but not the read: in hardened mode finish() still delivers
        // what was staged. A node whose end tag was not reached stays, without its pending
        // attributes; an edge still open is lost, because it is staged only at its end tag.
        std::string msg = "gexf xml parse error: " + reader.error();
        recover(engine_, msg, 0.8);
        report_.warnings.push_back(std::move(msg));
        break;
      }
      // A cut or padded document: strict fails, hardened keeps what it read.
      if (reader.structure_fault_pending()) {
        // Looked at before the eof test below, so that a fault noticed at the end of the text is
        // still reported. The event that came with it is handled as usual.
        std::string msg = "gexf xml parse error: " + reader.take_structure_fault();
        recover(engine_, msg, 0.8);
        report_.warnings.push_back(std::move(msg));
      }
      if (ev.kind == EventKind::eof) break;
      if (skip_to_) {
        // Inside an element skipped whole: only its own end tag matters.
        if (ev.kind == EventKind::end && reader.depth() == *skip_to_) skip_to_.reset();
        continue;
      }
      switch (ev.kind) {
        case EventKind::start:
        case EventKind::empty: {
          const std::string_view local = xml::local_name(ev.name);
          // An empty-element tag runs both halves here, so `<edge .../>` is staged just as `<edge
          // ...></edge>` is. If the start is refused, there is no content to skip and the end half
          // is left out.
          if (handle_start(local, ev)) {
            if (ev.kind == EventKind::empty) handle_end(local);
          } else if (ev.kind == EventKind::start) {
            // The depth outside the skipped element. If depth() is 4 after its start tag, 3 is
            // kept: the end of a child leaves 4 and is ignored, its own end leaves 3 and lifts the
            // skip.
            skip_to_ = reader.depth() - 1;
          }
          break;
        }
        case EventKind::end: handle_end(xml::local_name(ev.name)); break;
        default: break;  // texts, references, CDATA, comments, declarations, the DOCTYPE
      }
    }
    finish();
  }

 private:
  // The usual recovery for content that is well-formed XML but unusable as GEXF: a throw in strict
  // mode, a record and a warning in hardened mode, after which the caller drops the item.
  void defect(std::string msg) {
    recover(engine_, msg, 0.7);
    report_.warnings.push_back(std::move(msg));
  }

  // ---- attributes ----
  struct Value {
    // One decoded attribute. Pointers and texts taken from values_ last only until the next
    // attributes() call, which clears the vector.
    std::string_view local;
    std::string_view borrowed;
    std::string owned;
    bool decoded = false;
    // For a decoded value the view is made afresh from `owned`: values_ may grow and move its
    // elements, and a short string's characters move with it, so a stored view could dangle.
    std::string_view text() const noexcept { return decoded ? std::string_view(owned) : borrowed; }
    // Whether text() is a slice of the document (which outlives the read).
    bool from_document() const noexcept { return !decoded; }
  };
  // The element's attributes of the wanted local names, decoded, in document order. An attribute
  // list the XML reader rejects and a value that does not decode fail the read in both modes.
  void attributes(const Event& ev, std::string_view context, std::initializer_list<std::string_view> wanted) {
    if (auto fault = xml::read_attributes(ev, raw_attrs_)) fatal(std::string(context) + " parse error: " + *fault);
    decoded_attributes(wanted);
  }
  void decoded_attributes(std::initializer_list<std::string_view> wanted) {
    // Filters raw_attrs_ by local name, so a prefixed attribute matches too. Repeated local names
    // stay as separate entries, and value_of then picks the last.
    values_.clear();
    for (const RawAttribute& a : raw_attrs_) {
      const std::string_view local = xml::local_name(a.name);
      bool want = false;
      for (std::string_view w : wanted) want = want || w == local;
      if (!want) continue;
      Value& v = values_.emplace_back();
      v.local = local;
      std::string_view out;
      if (auto fault = xml::decode_attribute_value(a.value, v.owned, out))
        fatal("xml attribute decode error: " + *fault);
      // Decoding that changed nothing gives back the slice it was given, so comparing the start
      // addresses tells whether the text lies in the document or in `owned`.
      v.decoded = out.data() != a.value.data();
      v.borrowed = out;
    }
  }
  // The last value of that local name.
  const Value* value_of(std::string_view local) const {
    const Value* found = nullptr;
    for (const Value& v : values_)
      if (v.local == local) found = &v;
    return found;
  }
  std::string_view text_of(std::string_view local) const {
    // A missing attribute and an empty one look the same here; callers that must tell them apart
    // use value_of.
    const Value* v = value_of(local);
    return v != nullptr ? v->text() : std::string_view();
  }

  // ---- staging ----
  std::uint64_t intern(std::string_view name, bool from_document) {
    // Looked up before copying, so a decoded name met again adds no second string to the arena.
    if (auto i = names_.find(name)) return *i;
    // A decoded name lives in values_, which the next tag clears, so the table must be given a
    // view of a lasting copy.
    if (!from_document) name = arena_.emplace_back(name);
    const std::uint64_t i = names_.intern(name);
    // Grown together with names_, so that one index serves both the name and its map.
    node_maps_.emplace_back();
    return i;
  }
  // The key of an edge in pairs_. For Graph, 5-2 and 2-5 both give (2, 5) and count as the same
  // edge; for DiGraph they stay two keys.
  static std::uint64_t pair_a(std::uint64_t a, std::uint64_t b) noexcept { return kDirected ? a : std::min(a, b); }
  static std::uint64_t pair_b(std::uint64_t a, std::uint64_t b) noexcept { return kDirected ? b : std::max(a, b); }

  // ---- start tags: false when the element is skipped whole ----
  bool handle_start(std::string_view local, const Event& ev) {
    if (local == "node") return start_node(ev);
    if (local == "edge") start_edge(ev);
    else if (local == "attvalue") start_attvalue(ev);
    else if (local == "attribute") start_attribute(ev);
    else if (local == "attributes") {
      attributes(ev, "gexf attributes attribute", {"class"});
      // Without a class attribute this is the empty string, which gexf_class_allows accepts for
      // nodes, edges and the graph alike.
      current_class_ = std::string(text_of("class"));
    } else if (local == "graph") {
      attributes(ev, "gexf graph attribute", {"name"});
      const std::string_view name = text_of("name");
      // An empty name is dropped; the writer puts name="" when the graph has none, so such a file
      // reads back without a name attribute.
      if (!name.empty()) report_.graph_attrs.insert("name", CgseValue::from_string(name));
    }
    return true;
  }

  // Declarations are looked up as attvalues arrive, so a declaration serves only the attvalues
  // that come after it in the document.
  void start_attribute(const Event& ev) {
    attributes(ev, "gexf attribute attribute", {"id", "title", "type"});
    const Value* type = value_of("type");
    std::string id(text_of("id"));
    std::string title(text_of("title"));
    if (id.empty() || title.empty())
      return defect("gexf attribute missing id/title: id=" + xml::debug_quoted(id) +
                    " title=" + xml::debug_quoted(title));
    // Only a missing type becomes "string"; type="" is kept empty and is settled by
    // parse_gexf_value.
    std::string type_text = type != nullptr ? std::string(type->text()) : "string";
    // An id declared again replaces the earlier declaration, whatever the class of either.
    decls_[std::move(id)] = Decl{current_class_.value_or(std::string()), std::move(title), std::move(type_text)};
  }

  bool start_node(const Event& ev) {
    attributes(ev, "gexf node attribute", {"id", "label"});
    const Value* id = value_of("id");
    if (id == nullptr || id->text().empty()) {
      // Skipped with what it holds, so that nothing of it reaches a node that is open around it.
      defect("gexf node missing id attribute");
      return false;
    }
    // Interned at the start tag, so a node takes its place before anything nested in it. An id
    // seen before gives its old index, and end_node then merges the new attributes into the
    // existing map.
    current_node_ = intern(id->text(), id->from_document());
    node_attrs_.clear();
    if (const Value* label = value_of("label")) node_attrs_.insert("label", CgseValue::from_string(label->text()));
    return true;
  }

  // Checks and collects only. No endpoint is interned until end_edge, so an edge that is skipped
  // or refused creates no nodes.
  void start_edge(const Event& ev) {
    edge_attrs_.clear();
    edge_skipped_ = false;
    edge_known_.reset();
    attributes(ev, "gexf edge attribute", {"source", "target", "label", "id", "weight"});
    const Value* source = nullptr;
    const Value* target = nullptr;
    // In document order, so the last of several equal names decides. Of the wanted names only
    // `label` and `id` reach the final branch, and they are stored as strings.
    for (const Value& v : values_) {
      if (v.local == "source") source = &v;
      else if (v.local == "target") target = &v;
      else if (v.local == "weight") {
        // The text as written: a blank around it makes it a string.
        const std::optional<double> f = qvx::runtime::parse_float_text(v.text());
        edge_attrs_.insert("weight", f ? CgseValue::from_float(*f) : CgseValue::from_string(v.text()));
      } else {
        edge_attrs_.insert(v.local, CgseValue::from_string(v.text()));
      }
    }
    const std::string_view s = source != nullptr ? source->text() : std::string_view();
    const std::string_view t = target != nullptr ? target->text() : std::string_view();
    if (!s.empty() && !t.empty()) {
      // An edge can be a duplicate only if both names are known already, so t is not looked up
      // when s is new, and pairs_ is asked only when both have an index.
      const auto a = names_.find(s);
      const auto b = a ? names_.find(t) : std::nullopt;
      if (a && b && pairs_.find(pair_a(*a, *b), pair_b(*a, *b))) {
        defect("gexf multiedge not supported: source=" + xml::debug_quoted(s) + " target=" + xml::debug_quoted(t));
        // The first edge of a pair is kept and later ones are dropped with their attributes. For
        // Graph that includes the reversed pair.
        edge_skipped_ = true;
      } else if (a && b) {
        edge_known_ = KnownEdge{*a, *b, edges_.size()};
      }
    } else {
      defect("gexf edge missing source/target: source=" + xml::debug_quoted(s) + " target=" + xml::debug_quoted(t));
      edge_skipped_ = true;
    }
    // Decoded names are kept until the end tag; document slices need no copy.
    auto keep = [](const Value* v, std::string& own, std::string_view text) {
      if (v == nullptr || v->from_document()) return text;
      own.assign(text);
      return std::string_view(own);
    };
    // The attvalues inside the edge refill values_, so a decoded endpoint is copied to its own
    // member here. The document flags below are remembered for intern(), which must copy such a
    // name again, since these members are reused by the next edge.
    edge_source_ = keep(source, edge_source_own_, s);
    edge_target_ = keep(target, edge_target_own_, t);
    edge_source_doc_ = source == nullptr || source->from_document();
    edge_target_doc_ = target == nullptr || target->from_document();
    // Set for a skipped edge too: its attvalues then gather in edge_attrs_, to be thrown away at
    // the end tag, instead of falling through to an enclosing node or the graph.
    edge_open_ = true;
  }

  void start_attvalue(const Event& ev) {
    attributes(ev, "gexf attvalue attribute", {"for", "value"});
    const std::string_view id = text_of("for");
    auto it = decls_.find(std::string(id));
    if (it == decls_.end()) return defect("gexf attvalue key not declared: key=" + std::string(id));
    const Decl& decl = it->second;
    // The innermost open element takes the value: an edge before a node, a node before the graph.
    // The choice of `into` below tests the same conditions in the same order and must stay in step
    // with this one.
    const char* target = edge_open_ ? "edge" : current_node_ ? "node" : "graph";
    if (!gexf_class_allows(decl.class_text, target))
      return defect("gexf attvalue class mismatch: key=" + std::string(id) + " declared_for=" +
                    xml::debug_quoted(decl.class_text) + " target=" + target);
    // In hardened mode a text that does not fit its type still comes back, as a string, so it is
    // stored and not dropped.
    CgseValue value = parse_gexf_value(engine_, id, decl.type, text_of("value"), report_.warnings);
    AttrMap& into = edge_open_ ? edge_attrs_ : current_node_ ? node_attrs_ : report_.graph_attrs;
    into.insert(decl.title, std::move(value));
  }

  // ---- end tags ----
  void handle_end(std::string_view local) {
    if (local == "edge") end_edge();
    else if (local == "node") end_node();
    else if (local == "attributes") current_class_.reset();
  }

  void end_node() {
    // The test of current_node_ leaves an end tag without effect when its node was not opened. A
    // node without attributes keeps the empty map that intern() made.
    if (current_node_ && !node_attrs_.empty()) {
      AttrMap& stored = node_maps_[*current_node_];
      // The first appearance moves its map in whole; a repeated node extends what is there.
      if (stored.empty()) stored = std::move(node_attrs_);
      else stored.extend(std::move(node_attrs_));
    }
    current_node_.reset();
    node_attrs_ = AttrMap();
  }

  void end_edge() {
    if (edge_open_) {
      // Cleared first, so that the attvalues that follow go to the node or the graph again,
      // whichever way the edge ends.
      edge_open_ = false;
      if (edge_skipped_) {
        edge_skipped_ = false;
      } else if (report_.store.would_refuse_edge(edge_source_, edge_target_, edge_attrs_)) {
        // Asked before any interning, so a refused edge leaves neither endpoint behind. The store
        // is still unfilled at this point and lends only its rule about the edge.
        defect("gexf edge add failed: " + qvx_classes::Refusal{"add_edge", "incompatible edge metadata"}.display());
      } else {
        // add_edge's order: the source is made first. Endpoints known at the start tag keep their
        // indices, and their pair, absent then, still is while no edge has been added since.
        const bool known = edge_known_ && edge_known_->edges_then == edges_.size();
        const std::uint64_t a = known ? edge_known_->a : intern(edge_source_, edge_source_doc_);
        const std::uint64_t b = known ? edge_known_->b : intern(edge_target_, edge_target_doc_);
        const std::uint64_t pa = pair_a(a, b), pb = pair_b(a, b);
        if (auto pos = known ? std::nullopt : pairs_.find(pa, pb)) {
          std::get<2>(edges_[*pos]).extend(std::move(edge_attrs_));
        } else {
          // edges_.size() is read before the append, so it is the position the new edge is about
          // to take: with 7 edges staged, the pair maps to 7.
          pairs_.insert(pa, pb, edges_.size());
          // Keeps the orientation as written, while the pair key may be swapped; for Graph, an
          // edge from 5 to 2 is stored as (5, 2) under the key (2, 5).
          edges_.emplace_back(a, b, std::move(edge_attrs_));
        }
      }
    }
    edge_attrs_ = AttrMap();
  }

  // ---- the end of the document ----
  void finish() {
    // Interned, hence distinct: name i is node i of the fresh store; the pairs are distinct too.
    if (keep_staged_) {
      StagedGraph& g = report_.staged.emplace();
      g.names = std::move(names_.tokens());
      // Moving a deque keeps its strings where they are, so the views in g.names that point into
      // the arena stay valid.
      g.owned = std::move(arena_);
      g.node_attrs = std::move(node_maps_);
      // The node count comes from g.names, because the table's own tokens have been moved out
      // above.
      g.edges = kDirected ? directed_walk_order(std::move(edges_), g.names.size())
                          : undirected_walk_order(std::move(edges_), g.names.size(), false);
    } else {
      Store& store = report_.store;
      std::vector<std::pair<std::string, AttrMap>> nodes;
      nodes.reserve(names_.tokens().size());
      // names_ and node_maps_ are walked in parallel, and the order is kept, because the staged
      // edges name their endpoints by these positions.
      for (std::size_t i = 0; i < names_.tokens().size(); ++i)
        nodes.emplace_back(std::string(names_.tokens()[i]), std::move(node_maps_[i]));
      // Nodes go in before edges: the edge indices refer to nodes that must already exist.
      store.extend_nodes_with_attrs_unrecorded(std::move(nodes));
      store.extend_index_attr_edges_unrecorded(std::move(edges_));
    }
    // Recorded before the policy is copied below, so the copy that the store receives includes
    // this last entry.
    engine_.record_decision(kOp, DecisionAction::allow,
                            kDirected ? "digraph gexf parse completed" : "gexf parse completed", 0.05);
    report_.store.set_runtime_policy(engine_.policy_copy());
  }

  ReadWriteEngine& engine_;
  ReadReport<Store>& report_;
  const bool keep_staged_;

  std::vector<RawAttribute> raw_attrs_;
  std::vector<Value> values_;
  // Set while an element is skipped whole: the depth at which its end tag leaves the reader.
  std::optional<std::size_t> skip_to_;

  // Keyed by id alone, with node, edge and graph declarations together, so ids have to differ
  // across the classes of a document.
  std::unordered_map<std::string, Decl> decls_;
  std::optional<std::string> current_class_;
  // The index of the open node, empty outside one; start_attvalue relies on that to tell a node's
  // values from the graph's.
  std::optional<std::uint64_t> current_node_;
  AttrMap node_attrs_;
  bool edge_open_ = false;
  bool edge_skipped_ = false;
  std::string_view edge_source_, edge_target_;
  std::string edge_source_own_, edge_target_own_;
  bool edge_source_doc_ = true, edge_target_doc_ = true;
  AttrMap edge_attrs_;
  // The endpoints' indices found at the start tag, with the number of staged edges at that moment,
  // which end_edge compares to decide whether they can be used unchecked.
  struct KnownEdge {
    std::uint64_t a, b;
    std::size_t edges_then;
  };
  std::optional<KnownEdge> edge_known_;

  // The staged graph. Index i means the same node in names_, node_maps_ and the endpoints in
  // edges_, and pairs_ maps an endpoint pair to its position in edges_.
  TokenTable names_;
  // A deque because appending to it does not move the strings already held, which the views in
  // names_ point at.
  std::deque<std::string> arena_;
  std::vector<AttrMap> node_maps_;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges_;
  PairIndex pairs_;
};

template <class Store>
ReadReport<Store> read_kernel(ReadWriteEngine& engine, std::string_view text, bool keep_staged) {
  // Comes first, so a refused request throws before any of the text is parsed.
  engine.request_backend(kOp, 0.12);
  ReadReport<Store> report{Store(engine.mode()), AttrMap(), {}};
  const GexfDirection dir = detect_gexf_directed(engine, text);
  constexpr bool directed = std::is_same_v<Store, qvx_classes::DiGraph>;
  // The caller's store type wins: in hardened mode the mismatch is noted and the read goes on with
  // that type. A document that declares nothing is accepted by both.
  if (dir.declared && dir.directed != directed) {
    std::string msg = directed ? "GEXF declares undirected but read into directed DiGraph"
                               : "GEXF declares directed but read into undirected Graph";
    recover(engine, msg, 0.7);
    report.warnings.push_back(std::move(msg));
  }
  GexfReader<Store>(engine, report, keep_staged).run(text);
  return report;
}

}  // namespace

GexfDirection detect_gexf_directed(ReadWriteEngine& engine, std::string_view text) {
  std::string msg;
  xml::PullReader reader(text);
  xml::Event ev;
  qvx::runtime::UnlockedInterruptTicker ticker;
  // Reads only as far as the first `graph` element, with its own XML reader, so the main pass
  // starts again from the beginning of the text.
  for (;;) {
    ticker.tick();
    if (!reader.next(ev)) {
      msg = "gexf directed detection failed: " + reader.error();
      break;
    }
    if (ev.kind == EventKind::eof) return {};
    if ((ev.kind != EventKind::start && ev.kind != EventKind::empty) || xml::local_name(ev.name) != "graph") continue;
    std::vector<RawAttribute> attrs;
    // The attributes before a faulty one still count: the first defaultedgetype decides.
    const std::optional<std::string> fault = xml::read_attributes(ev, attrs);
    const RawAttribute* found = nullptr;
    for (const auto& a : attrs)
      if (xml::local_name(a.name) == "defaultedgetype") {
        found = &a;
        break;
      }
    if (found == nullptr) {
      // A first `graph` without the attribute settles the matter as undeclared; later ones are not
      // looked at.
      if (!fault) return {};
      msg = "gexf graph attribute parse error: " + *fault;
      break;
    }
    std::string scratch;
    std::string_view value;
    if (auto bad = xml::decode_attribute_value(found->value, scratch, value))
      fatal("xml attribute decode error: " + *bad);
    // Case and surrounding blanks do not count, so " Directed " is taken as directed. The message
    // below shows the value as written.
    const std::string v = xml::ascii_lower(xml::trim_unicode_space(value));
    if (v == "directed" || v == "mutual") return {true, true};
    if (v == "undirected") return {true, false};
    msg = "gexf defaultedgetype invalid: value=" + std::string(value);
    break;
  }
  // Reached only with msg set, from the breaks above. In hardened mode no warning is added, as
  // this function has no list to put it in.
  recover(engine, msg, 0.7);
  return {};
}

CgseValue parse_gexf_value(ReadWriteEngine& engine, std::string_view id, std::string_view type, std::string_view text,
                           std::vector<std::string>& warnings) {
  // Comes before the type is looked at, so an empty value declared long is an empty string without
  // a warning, not a failed number.
  if (text.empty()) return CgseValue::from_string("");
  // The type is compared trimmed and in lower case, so " Long " counts as long; the message keeps
  // the declared spelling.
  const std::string norm = xml::ascii_lower(xml::trim_unicode_space(type));
  xml::TypedValue read =
      xml::read_typed_value(norm, text, {"int", "long", "integer"}, "integer", {"string", "anyuri", "liststring"});
  if (read.value) return std::move(*read.value);
  const char* expected = read.expected;
  std::string msg = "gexf attr parse failed: key=" + std::string(id) + " type=" + std::string(type) +
                    " expected=" + expected + " value=" + std::string(text);
  if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
  engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.8);
  warnings.push_back(std::move(msg));
  // The text goes back untrimmed, exactly as the document gave it.
  return CgseValue::from_string(text);
}

bool gexf_class_allows(std::string_view class_text, std::string_view target) noexcept {
  const std::string_view t = xml::trim_unicode_space(class_text);
  // A declaration without a class fits every target.
  if (t.empty()) return true;
  if (t.size() != target.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Only the class text is folded, and only A to Z, so `target` must be given in lower case: "
    // Edge" matches "edge", "edges" fails on its length.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != target[i]) return false;
  }
  return true;
}

ReadReport<qvx_classes::Graph> read_gexf_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::Graph>(engine, text, false);
}

ReadReport<qvx_classes::DiGraph> read_gexf_digraph_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::DiGraph>(engine, text, false);
}

ReadReport<qvx_classes::Graph> read_gexf_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::Graph>(engine, text, true);
}

ReadReport<qvx_classes::DiGraph> read_gexf_digraph_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_kernel<qvx_classes::DiGraph>(engine, text, true);
}

}  // namespace qvx::io
