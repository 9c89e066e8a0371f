// Node-link JSON records, the reader kernel of both store kinds and the laid-out writer, on the
// shared JSON core (one reader, one writer, one attribute-value form).

#include "readwrite/node_link.hpp"

#include <array>
#include <span>
#include <tuple>

#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/token_table.hpp"
#include "runtime/attr_json.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_reader.hpp"
#include "runtime/json/json_writer.hpp"

namespace qvx::io {

namespace {

using json::JsonKind;
using json::JsonReader;

// Reads and writes node-link JSON for directed and undirected stores. Reading decodes the whole
// text into a NodeLinkDocument first, trying the payload form and then the snapshot form, and only
// then fills a store, with nodes before edges. The text entry point scans the top-level flags
// beforehand to choose the store kind. Both parsers share one record decoder, driven by member
// tables whose order must agree with the index each decoder switches on. Writing produces the
// payload form in its object shape.
constexpr std::string_view kReadOp = "read_json_graph";
constexpr std::string_view kWriteOp = "write_json_graph";

// ---- member decoders ----

CompatibilityMode read_mode(JsonReader& r) {
  // Both spellings of a mode end here, the plain string and the member name of the object form;
  // another word fails with the two accepted ones in the message.
  const auto variant = [&](const std::string& text) {
    if (text == "strict") return CompatibilityMode::strict;
    if (text == "hardened") return CompatibilityMode::hardened;
    r.fail("unknown variant `" + text + "`, expected `strict` or `hardened`");
  };
  const int c = r.peek_byte();
  if (c == '"') return variant(r.read_string());
  if (c != '{') r.fail_at_next("expected value");
  // The object form: exactly one member, named after the mode, holding null.
  r.begin_object();
  std::string key;
  if (!r.object_next_key(true, key)) r.fail("expected value");
  const CompatibilityMode mode = variant(key);
  r.expect_colon();
  if (r.next_kind() != JsonKind::Null) r.invalid_type("unit");
  r.read_null();
  // After the null only a closing brace is accepted, so a second member fails at its comma. The
  // brace is only peeked at here; the last object_next_key call consumes it.
  const int end = r.peek_byte();
  if (end == -1) r.fail("EOF while parsing an object");
  if (end != '}') r.fail_at_next("expected value");
  r.object_next_key(false, key);
  return mode;
}

std::optional<bool> read_directed(JsonReader& r) {
  switch (r.next_kind()) {
    // Null reads as if the member were absent: the document states no direction, so the reader has
    // no mismatch to report.
    case JsonKind::Null: r.read_null(); return std::nullopt;
    case JsonKind::Bool: return r.read_bool();
    default: r.invalid_type("a boolean");
  }
}

std::string read_name(JsonReader& r) {
  if (r.next_kind() != JsonKind::String) r.invalid_type("a string");
  return r.read_string();
}

// An attribute map; a value no kind accepts fails where its text ends.
AttrMap read_attrs(JsonReader& r) {
  if (r.next_kind() != JsonKind::Object) r.invalid_type("a map of attribute names to values");
  try {
    return qvx::runtime::read_attr_map(r);
  } catch (const json::JsonError& e) {
    // Raised again through the reader, so that the error carries the position reached by now.
    // Other faults pass through unchanged.
    if (e.message() == qvx::runtime::kCgseValueMismatch) r.fail(qvx::runtime::kCgseValueMismatch);
    throw;
  }
}

// The callback must read exactly one value per call, or the next array_has_next would start in the
// wrong place.
template <class Element>
void read_sequence(JsonReader& r, Element&& element) {
  if (r.next_kind() != JsonKind::Array) r.invalid_type("a sequence");
  r.begin_array();
  for (bool first = true; r.array_has_next(first); first = false) element();
}

// ---- records ----

// A record's members in order, each with its decoder and whether it has a default.
struct Member {
  std::string_view name;
  bool required;
};

// Decodes one record in object or positional form; `read(i)` reads member i's value.
template <std::size_t N, class Read>
void read_record(JsonReader& r, std::string_view record, const std::array<Member, N>& members, Read&& read) {
  const JsonKind kind = r.next_kind();
  if (kind == JsonKind::Object) {
    // In object form the members may come in any order. A known member may occur once, an unknown
    // one is skipped with its value, and what is missing is checked after the closing brace.
    std::array<bool, N> seen{};
    r.begin_object();
    std::string key;
    for (bool first = true; r.object_next_key(first, key); first = false) {
      std::size_t i = 0;
      while (i < N && members[i].name != key) ++i;
      if (i == N) {
        r.expect_colon();
        r.skip_value();
        continue;
      }
      if (seen[i]) r.fail("duplicate field `" + key + "`");
      seen[i] = true;
      r.expect_colon();
      read(i);
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!seen[i] && members[i].required) r.fail("missing field `" + std::string(members[i].name) + "`");
    return;
  }
  if (kind != JsonKind::Array) r.invalid_type("struct " + std::string(record));
  r.begin_array();
  // Cleared once the array has ended, so the reader is not asked again while the remaining members
  // are checked. For the payload, ["strict"] passes over the optional members 1 and 2 and fails at
  // nodes with "invalid length 3": the number is the index of the first missing required member,
  // not the array's length.
  bool open = true;
  for (std::size_t i = 0; i < N; ++i) {
    if (open && r.array_has_next(i == 0)) {
      read(i);
      continue;
    }
    open = false;
    if (members[i].required)
      r.fail("invalid length " + std::to_string(i) + ", expected struct " + std::string(record) + " with " +
             std::to_string(N) + " elements");
  }
  // Still open after N members means that the end has not been seen; one more element is an error.
  if (open && r.array_has_next(false)) r.fail_at_next("trailing characters");
}

// The position in this table is the index passed to read_edge's callback and also the order of the
// positional form, so a reordering has to change both places.
constexpr std::array<Member, 3> kEdgeMembers{{{"left", true}, {"right", true}, {"attrs", true}}};

EdgeRecord read_edge(JsonReader& r) {
  EdgeRecord e;
  read_record(r, "EdgeSnapshot", kEdgeMembers, [&](std::size_t i) {
    if (i == 0) e.left = read_name(r);
    else if (i == 1) e.right = read_name(r);
    else e.attrs = read_attrs(r);
  });
  return e;
}

void read_nodes(JsonReader& r, NodeLinkDocument& d) {
  read_sequence(r, [&] { d.nodes.push_back(read_name(r)); });
}

void read_edges(JsonReader& r, NodeLinkDocument& d) {
  read_sequence(r, [&] { d.edges.push_back(read_edge(r)); });
}

// The index into each table selects the case in its parser's switch. The tables differ from index
// 1 on, so their cases cannot be shared.
constexpr std::array<Member, 5> kPayloadMembers{
    {{"mode", true}, {"directed", false}, {"graph_attrs", false}, {"nodes", true}, {"edges", true}}};
constexpr std::array<Member, 4> kSnapshotMembers{
    {{"mode", true}, {"nodes", true}, {"node_attrs", false}, {"edges", true}}};

// Decodes one document and then calls finish(), so text left over after the value is a fault even
// when the record itself was good. The ticker is attached before the first read, which lets a long
// parse be interrupted.
template <class Decode>
NodeLinkDocument whole_text(std::string_view text, qvx::runtime::InterruptTicker* ticker, Decode&& decode) {
  JsonReader r(text);
  r.set_interrupt_ticker(ticker);
  NodeLinkDocument d;
  decode(r, d);
  r.finish();
  return d;
}

}  // namespace

NodeLinkDocument parse_json_graph_payload(std::string_view text, qvx::runtime::InterruptTicker* ticker) {
  return whole_text(text, ticker, [](JsonReader& r, NodeLinkDocument& d) {
    read_record(r, "JsonGraphPayload", kPayloadMembers, [&](std::size_t i) {
      switch (i) {
        case 0: d.mode = read_mode(r); break;
        case 1: d.directed = read_directed(r); break;
        case 2: d.graph_attrs = read_attrs(r); break;
        case 3: read_nodes(r, d); break;
        default: read_edges(r, d); break;
      }
    });
  });
}

NodeLinkDocument parse_graph_snapshot(std::string_view text, bool directed, qvx::runtime::InterruptTicker* ticker) {
  return whole_text(text, ticker, [directed](JsonReader& r, NodeLinkDocument& d) {
    read_record(r, directed ? "DiGraphSnapshot" : "GraphSnapshot", kSnapshotMembers, [&](std::size_t i) {
      switch (i) {
        case 0: d.mode = read_mode(r); break;
        case 1: read_nodes(r, d); break;
        case 2: {
          if (r.next_kind() != JsonKind::Object) r.invalid_type("a map");
          r.begin_object();
          std::string key;
          for (bool first = true; r.object_next_key(first, key); first = false) {
            r.expect_colon();
            // A node name that occurs twice keeps the later map; this object has no duplicate
            // check like the one for record members.
            d.node_attrs.insert_or_assign(key, read_attrs(r));
          }
          break;
        }
        default: read_edges(r, d); break;
      }
    });
    // A snapshot states no direction of its own, so it takes the one the caller asked for, and the
    // mismatch check in read_kernel cannot fire for it.
    d.directed = directed;
  });
}

namespace {

// Decodes the text, collects names and edges into local tables, and only then fills the store in
// two bulk calls. Defects go through one handler, so strict mode fails at the first while hardened
// mode warns and carries on, leaving out what it cannot use.
template <class Store>
ReadReport<Store> read_kernel(ReadWriteEngine& engine, std::string_view text, bool directed,
                              qvx::runtime::InterruptTicker& ticker) {
  engine.request_backend(kReadOp, 0.09);
  const bool strict = engine.mode() == CompatibilityMode::strict;
  ReadReport<Store> report{Store(engine.mode()), AttrMap(), {}};
  // A defect: fails closed in strict mode, else a warning and a full_validate record.
  const auto defect = [&](std::string msg, double p) {
    if (strict) engine.fail_closed(kReadOp, msg);
    engine.record_decision(kReadOp, DecisionAction::full_validate, msg, p);
    report.warnings.push_back(std::move(msg));
  };
  NodeLinkDocument d;
  try {
    d = parse_json_graph_payload(text, &ticker);
  } catch (const json::JsonError& payload_fault) {
    // The snapshot form is tried only after the payload form has failed. If both fail, the
    // payload's message is the one reported, and hardened mode returns an empty graph with that
    // warning.
    try {
      d = parse_graph_snapshot(text, directed, &ticker);
      d.node_attrs.clear();
    } catch (const json::JsonError&) {
      defect("json parse error: " + payload_fault.message(), 0.8);
      // Copied after the defect was recorded, so that the store's policy comes from the engine's
      // state at the end of the read.
      report.store.set_runtime_policy(engine.policy_copy());
      return report;
    }
  }
  // Only a stated direction can disagree. Hardened mode keeps the store kind the caller asked for
  // and reads on.
  if (d.directed && *d.directed != directed)
    defect(directed ? "json graph directed=false but read into directed DiGraph"
                    : "json graph directed=true but read into undirected Graph",
           0.7);
  // Nodes in list order, then endpoints by first appearance; every name once, for the fill.
  TokenTable names;
  for (const std::string& n : d.nodes) {
    ticker.tick();
    if (n.empty()) {
      defect("empty node id in json graph", 0.7);
      continue;
    }
    names.intern(n);
  }
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(d.edges.size());
  for (EdgeRecord& e : d.edges) {
    ticker.tick();
    if (e.left.empty() || e.right.empty()) {
      defect("empty edge endpoint in json graph", 0.7);
      continue;
    }
    // Asked while the edge still owns its attributes, which are moved away below. A refusal throws
    // in hardened mode too; it is not one of the defects that lead to a skipped edge.
    if (report.store.would_refuse_edge(e.left, e.right, e.attrs))
      throw ReadWriteError::graph(qvx_classes::Refusal{"add_edge", "incompatible edge metadata"}.display());
    // Two statements fix the order, left before right. After the nodes a and b, the edge (c, a)
    // adds c as the third name and finds a as the first.
    const std::uint64_t a = names.intern(e.left);
    const std::uint64_t b = names.intern(e.right);
    edges.emplace_back(a, b, std::move(e.attrs));
  }
  // Names go in before edges, because the edges refer to them by their index in this list.
  report.store.extend_nodes_unrecorded(std::span<const std::string_view>(names.tokens()));
  report.store.extend_index_attr_edges_unrecorded(std::move(edges));
  report.graph_attrs = std::move(d.graph_attrs);
  engine.record_decision(kReadOp, DecisionAction::allow,
                         directed ? "digraph json graph parse completed" : "json graph parse completed", 0.04);
  // Set last, after the fill and the closing record, so the copy includes that record's effect on
  // the engine.
  report.store.set_runtime_policy(engine.policy_copy());
  return report;
}

}  // namespace

ReadReport<qvx_classes::Graph> read_json_graph_kernel(ReadWriteEngine& engine, std::string_view text) {
  qvx::runtime::InterruptTicker ticker;
  return read_kernel<qvx_classes::Graph>(engine, text, false, ticker);
}

ReadReport<qvx_classes::DiGraph> read_json_graph_digraph_kernel(ReadWriteEngine& engine, std::string_view text) {
  qvx::runtime::InterruptTicker ticker;
  return read_kernel<qvx_classes::DiGraph>(engine, text, true, ticker);
}

// Looks at the two flags first, then lets the kernel read the text from its start. Multigraph is
// judged before directed: true gives MultigraphDocument, and a value that is not a boolean gives
// WrongFlagType. Null counts as such a value here, although the payload decoder accepts it for
// directed.
JsonGraphOutcome read_json_graph_text(std::string_view text, CompatibilityMode mode) {
  // A byte-order mark some editors put before the document is not part of it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The two flags of a top-level object; their last occurrence counts.
  enum class Flag { absent, yes, no, other };
  Flag multigraph = Flag::absent, directed = Flag::absent;
  bool object = false;
  // The whole text is read here and again by the kernel: both ask the signal poll as they go.
  qvx::runtime::InterruptTicker ticker;
  try {
    JsonReader r(text);
    r.set_interrupt_ticker(&ticker);
    if (r.next_kind() == JsonKind::Object) {
      r.begin_object();
      std::string key;
      for (bool first = true; r.object_next_key(first, key); first = false) {
        object = true;
        r.expect_colon();
        if (key != "multigraph" && key != "directed") {
          r.skip_value();
          continue;
        }
        // Assigned at each occurrence, which is how the last one comes to count.
        Flag& f = key == "multigraph" ? multigraph : directed;
        if (r.next_kind() == JsonKind::Bool) {
          f = r.read_bool() ? Flag::yes : Flag::no;
        } else {
          r.skip_value();
          f = Flag::other;
        }
      }
    } else {
      // Other top-level values are only checked for syntax and carry no flags. The positional
      // payload ["strict", true, {}, [], []] therefore goes to the undirected kernel, which
      // reports the direction mismatch.
      r.skip_value();
    }
    r.finish();
  } catch (const json::JsonError&) {
    object = false;  // the kernel meets and reports the fault itself
  }
  // Flags met before a syntax fault are dropped. A broken text that begins with multigraph true is
  // thus reported as a parse error and not as a multigraph.
  if (!object) multigraph = directed = Flag::absent;
  if (multigraph == Flag::yes) return MultigraphDocument{};
  if (multigraph == Flag::other) return WrongFlagType{"multigraph"};
  if (directed == Flag::other) return WrongFlagType{"directed"};
  ReadWriteEngine engine(mode);
  // An absent flag reads as undirected, the same as false.
  if (directed == Flag::yes) return read_json_graph_digraph_kernel(engine, text);
  return read_json_graph_kernel(engine, text);
}

namespace {

// Writes all five payload members, so the parser above finds every required one. A JSON fault is
// rethrown as a failed-closed write error whatever the mode, and success is recorded only once the
// text is complete.
template <class Edges>
std::string write_document(ReadWriteEngine& engine, CompatibilityMode mode, bool directed, const AttrMap& graph_attrs,
                           std::span<const std::string_view> nodes, const Edges& edges, std::string_view done) {
  engine.request_backend(kWriteOp, 0.03);
  std::string out;
  out.reserve(128);
  try {
    json::JsonWriter w(out, 2);
    w.begin_object();
    w.key("mode");
    w.string_value(qvx::runtime::mode_text(mode));
    w.key("directed");
    w.bool_value(directed);
    w.key("graph_attrs");
    qvx::runtime::write_attr_map(w, graph_attrs);
    w.key("nodes");
    w.begin_array();
    for (std::string_view n : nodes) w.string_value(n);
    w.end_array();
    w.key("edges");
    w.begin_array();
    // The reader requires attrs on each edge, so an edge without a map is written with this shared
    // empty one.
    static const AttrMap kNone;
    for (const auto& e : edges) {
      w.begin_object();
      w.key("left");
      w.string_value(e.u);
      w.key("right");
      w.string_value(e.v);
      w.key("attrs");
      qvx::runtime::write_attr_map(w, e.attrs != nullptr ? *e.attrs : kNone);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  } catch (const json::JsonError& e) {
    throw ReadWriteError::failed_closed(kWriteOp, "json serialization failed: " + e.message());
  }
  engine.record_decision(kWriteOp, DecisionAction::allow, done, 0.02);
  return out;
}

}  // namespace

std::string write_json_graph_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g, const AttrMap& graph_attrs) {
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  // The mode written is the graph's own, which need not be the engine's.
  return write_document(engine, g.mode(), false, graph_attrs, nodes, g.edges_ordered(),
                        "json graph serialization completed");
}

std::string write_json_graph_kernel(ReadWriteEngine& engine, const qvx_classes::DiGraph& g,
                                    const AttrMap& graph_attrs) {
  const std::vector<std::string_view> nodes = g.node_table().live_names();
  return write_document(engine, g.mode(), true, graph_attrs, nodes, g.edges_ordered(),
                        "digraph json graph serialization completed");
}

}  // namespace qvx::io
