// The GML reader: directedness pre-pass, graph block, node and edge blocks. One kernel template
// over the two store kinds.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "readwrite/gml.hpp"
#include "readwrite/gml_text.hpp"
#include "runtime/float_text.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::io {

namespace rt = qvx::runtime;

namespace {

// Builds a graph or digraph store from GML text. The text is tokenized whole, then one forward
// pass over the graph block hands node and edge blocks to their parsers and keeps the other keys
// as graph attributes. Each block parser returns what it read plus the index of the token to
// resume at. The kernel's id and name tables tie the integer ids of the text to store names, so a
// node block has to come before the edges that use its id. Problems go through one defect handler,
// which decides between failing and warning.
constexpr std::string_view kOp = "read_gml";

using Tokens = std::vector<GmlToken>;

// The first k with tokens k, k + 1 being graph and "[", else none.
std::optional<std::size_t> find_graph_block(const Tokens& t) {
  // Written as k + 1 < size because size - 1 would wrap around on an empty token list.
  for (std::size_t k = 0; k + 1 < t.size(); ++k)
    if (t[k].text == "graph" && gml_opens(t[k + 1])) return k;
  return std::nullopt;
}

// Trimming matters for quoted values: " 1 " counts as 1, while 01 or an empty text gives none and
// becomes a defect in the callers.
std::optional<bool> directed_value(std::string_view text) {
  const std::string_view v = gml_detail::trim_white_space(text);
  if (v == "0") return false;
  if (v == "1") return true;
  return std::nullopt;
}

std::string directed_message(std::string_view text) {
  return "gml directed value '" + std::string(text) + "' must be 0 or 1";
}

// Defects of one read: strict fails at the first, hardened warns and records.
struct Defects {
  // Both references are borrowed: the engine and the report that owns the warnings must outlive
  // this object.
  ReadWriteEngine& engine;
  std::vector<std::string>& warnings;
  bool strict;

  // The message is moved into the warnings last, since the recorded decision still needs its text.
  void operator()(std::string msg, double p = 0.7) {
    if (strict) engine.fail_closed(kOp, msg);
    engine.record_decision(kOp, DecisionAction::full_validate, msg, p);
    warnings.push_back(std::move(msg));
  }
};

// A record is complete and may be stored; a skipped block is dropped and reading resumes at its
// next index; abort ends the whole read, and next is then not set.
enum class BlockKind : unsigned char { record, skipped, abort };

struct NodeBlock {
  BlockKind kind = BlockKind::skipped;
  std::size_t next = 0;
  std::int64_t id = 0;
  // An absent label differs from an empty one: without a label the node is named after its id.
  std::optional<std::string> label;
  AttrMap attrs;
};

struct EdgeBlock {
  BlockKind kind = BlockKind::skipped;
  std::size_t next = 0;
  std::int64_t source = 0;
  std::int64_t target = 0;
  AttrMap attrs;
};

// Gives texts such as Some(3) or None, so a defect shows which end of the edge was absent.
std::string optional_id_text(const std::optional<std::int64_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

// A key of a block other than its own: a scalar, a closed list, or the block's end. Returns
// false when the block must stop (`kind` and `next` set).
template <class Block>
bool block_attribute(const Tokens& t, std::size_t& i, Block& b, Defects& defect, std::string_view what) {
  const std::size_t n = t.size();
  const std::string& key = t[i].text;
  // A key without a value is dropped by a single step, which leaves the bracket to the caller. In
  // "[ id 1 flag ]" the index moves from flag to "]", and the block closes normally.
  if (i + 1 >= n || gml_closes(t[i + 1])) {
    i += 1;
    return true;
  }
  if (gml_opens(t[i + 1])) {
    // Block lists sit at level 3: the graph block is 1, the node or edge block 2.
    GmlList sub = parse_gml_list(t, i + 1, 3);
    // Tested before closed, because a list refused for its depth is unclosed too, and its next
    // index still points at the refused bracket, where reading can't resume.
    if (sub.too_deep) {
      defect(std::string(kGmlTooDeep));
      b.kind = BlockKind::abort;
      return false;
    }
    // A list is left unclosed only when the tokens run out, so next is the end of the stream and
    // the enclosing block is lost with it.
    if (!sub.closed) {
      defect("gml " + std::string(what) + " attribute '" + key + "' missing closing bracket");
      b.kind = BlockKind::skipped;
      b.next = sub.next;
      return false;
    }
    b.attrs.insert(key, rt::CgseValue::from_map(std::move(sub.map)));
    i = sub.next;
    return true;
  }
  b.attrs.insert(key, parse_gml_scalar(t[i + 1]));
  i += 2;
  return true;
}

// Starts just past the opening bracket and takes keys in any order; a repeated id or label
// replaces the earlier one. An id that fails to parse marks the block for good, even if a valid id
// follows.
NodeBlock parse_node_block(const Tokens& t, std::size_t i, Defects& defect) {
  NodeBlock b;
  std::optional<std::int64_t> id;
  bool invalid = false;
  const std::size_t n = t.size();
  while (i < n) {
    const std::string& key = t[i].text;
    if (key == "label" && i + 1 < n) {
      b.label = gml_unescape_string(t[i + 1].text);
      i += 2;
    } else if (gml_closes(t[i])) {
      b.next = i + 1;
      if (id && !invalid) {
        b.kind = BlockKind::record;
        b.id = *id;
      } else {
        if (!id) defect("gml node missing id");
        b.kind = BlockKind::skipped;
      }
      return b;
    } else if (key == "id" && i + 1 < n) {
      if (const auto v = rt::parse_int64_text(t[i + 1].text)) {
        id = *v;
      } else {
        defect("invalid node id '" + t[i + 1].text + "'");
        invalid = true;
      }
      i += 2;
    } else if (!block_attribute(t, i, b, defect, "node")) {
      return b;
    }
  }
  // Reached only when the tokens run out before the block's bracket, so next equals the token
  // count and the kernel then reports the end of the stream as well.
  defect("gml node missing closing bracket");
  b.kind = BlockKind::skipped;
  b.next = i;
  return b;
}

// Works like the node parser, but both ends must be present and valid before the block becomes a
// record.
EdgeBlock parse_edge_block(const Tokens& t, std::size_t i, Defects& defect) {
  EdgeBlock b;
  std::optional<std::int64_t> source, target;
  bool invalid = false;
  const std::size_t n = t.size();
  while (i < n) {
    const std::string& key = t[i].text;
    if ((key == "source" || key == "target") && i + 1 < n) {
      if (const auto v = rt::parse_int64_text(t[i + 1].text)) {
        (key == "source" ? source : target) = *v;
      } else {
        defect("invalid edge " + key + " id '" + t[i + 1].text + "'");
        invalid = true;
      }
      i += 2;
    } else if (gml_closes(t[i])) {
      b.next = i + 1;
      if (source && target && !invalid) {
        b.kind = BlockKind::record;
        b.source = *source;
        b.target = *target;
      } else {
        // An invalid end was reported when it was read: the block goes without a second defect.
        if (!invalid)
          defect("gml edge missing source/target: source=" + optional_id_text(source) +
                 " target=" + optional_id_text(target));
        b.kind = BlockKind::skipped;
      }
      return b;
    } else if (!block_attribute(t, i, b, defect, "edge")) {
      return b;
    }
  }
  defect("gml edge missing closing bracket");
  b.kind = BlockKind::skipped;
  b.next = i;
  return b;
}

// The flag must agree with the store type, as it drives the final direction check and the
// messages. In hardened mode the report may hold a graph from which faulty blocks were left out.
template <class Store>
ReadReport<Store> read_gml_kernel(ReadWriteEngine& engine, std::string_view text, bool directed_store) {
  ReadReport<Store> report{Store(engine.mode()), AttrMap(), {}};
  Store& store = report.store;
  Defects defect{engine, report.warnings, engine.mode() == CompatibilityMode::strict};
  const Tokens t = tokenize_gml(text);
  const std::size_t n = t.size();
  std::map<std::int64_t, std::string> ids;
  std::set<std::string, std::less<>> names;
  // Node attributes wait here by id until the graph block has been read.
  std::map<std::int64_t, AttrMap> deferred;
  bool declared = false;
  bool directed = false;

  const std::optional<std::size_t> k = find_graph_block(t);
  const std::size_t prologue_end = k ? *k : n;
  for (std::size_t i = 0; i < prologue_end; ++i)
    if (gml_closes(t[i])) defect("expected EOF, found ']' in GML prologue");

  // The id is checked before the label. A node dropped for a duplicate label never enters the id
  // table, so a later edge naming its id finds that end missing.
  const auto accept_node = [&](NodeBlock& b) {
    if (ids.count(b.id) != 0) return defect("node id " + std::to_string(b.id) + " is duplicated");
    std::string name;
    if (b.label) {
      name = std::move(*b.label);
    } else {
      defect("gml node " + std::to_string(b.id) + " missing label", 0.6);
      name = std::to_string(b.id);
    }
    if (names.count(name) != 0) return defect("gml node duplicate label '" + name + "'");
    names.insert(name);
    store.add_node(name, AttrMap());
    if (!b.attrs.empty()) deferred.emplace(b.id, std::move(b.attrs));
    // Comes last because it moves the name away.
    ids.emplace(b.id, std::move(name));
  };
  // An unknown id is reported and then stands for a node named after the id itself.
  const auto endpoint = [&](std::int64_t id, const char* which, bool& taken) -> std::string {
    if (auto it = ids.find(id); it != ids.end()) return it->second;
    defect("gml edge references missing " + std::string(which) + " " + std::to_string(id));
    std::string name = std::to_string(id);
    // The id's text may already name another node: with node id 1 labelled "7", an edge to the
    // unknown id 7 would attach to node 1. The edge is dropped instead.
    if (names.count(name) != 0) {
      taken = true;
    } else {
      names.insert(name);
      // Registering the id keeps later edges to it from being reported again; a later node block
      // with this id is then a duplicate.
      ids.emplace(id, name);
    }
    return name;
  };
  const auto accept_edge = [&](EdgeBlock& b) {
    bool taken = false;
    const std::string u = endpoint(b.source, "source", taken);
    const std::string v = endpoint(b.target, "target", taken);
    if (taken) return;
    // A refused edge would leave a partial graph reported as success: the read fails instead.
    if (store.would_refuse_edge(u, v, b.attrs))
      throw ReadWriteError::graph(qvx_classes::Refusal{"add_edge", "incompatible edge metadata"}.display());
    store.add_edge(u, v, std::move(b.attrs));
  };

  bool eof = !k || *k + 2 >= n;
  if (!eof) {
    std::size_t i = *k + 2;
    bool stop = false;
    qvx::runtime::UnlockedInterruptTicker ticker;
    while (!stop) {
      ticker.tick();
      if (i >= n) {
        eof = true;
        break;
      }
      const std::string& key = t[i].text;
      const bool has_next = i + 1 < n;
      const bool next_opens = has_next && gml_opens(t[i + 1]);
      // Without a bracket after it, node or edge is an ordinary graph attribute.
      if (key == "node" && next_opens) {
        NodeBlock b = parse_node_block(t, i + 2, defect);
        // Leaves eof false, so the depth defect isn't followed by one about a missing bracket.
        if (b.kind == BlockKind::abort) break;
        if (b.kind == BlockKind::record) accept_node(b);
        i = b.next;
      } else if (key == "edge" && next_opens) {
        EdgeBlock b = parse_edge_block(t, i + 2, defect);
        if (b.kind == BlockKind::abort) break;
        if (b.kind == BlockKind::record) accept_edge(b);
        i = b.next;
      } else if (key == "directed" && has_next) {
        if (const auto v = directed_value(t[i + 1].text)) {
          declared = true;
          directed = *v;
        } else {
          defect(directed_message(t[i + 1].text));
          // An unreadable value withdraws an earlier declaration, so the direction check at the
          // end is passed over.
          declared = false;
          directed = false;
        }
        i += 2;
      } else if (next_opens) {
        GmlList sub = parse_gml_list(t, i + 1, 2);
        if (sub.too_deep) {
          defect(std::string(kGmlTooDeep));
          break;
        }
        if (sub.closed) report.graph_attrs.insert(key, rt::CgseValue::from_map(std::move(sub.map)));
        else defect("gml graph attribute '" + key + "' missing closing bracket");
        i = sub.next;
      } else if (gml_closes(t[i])) {
        // What follows the graph block is ignored, except that each stray closing bracket is a
        // defect.
        for (std::size_t j = i + 1; j < n; ++j)
          if (gml_closes(t[j])) defect("expected EOF, found ']' after GML graph block");
        stop = true;
      } else if (!has_next || gml_closes(t[i + 1])) {
        i += 1;
      } else {
        report.graph_attrs.insert(key, parse_gml_scalar(t[i + 1]));
        i += 2;
      }
    }
  }
  if (eof) defect("expected ']', found EOF in GML stream");
  // The lookup can't fail, since a node with deferred attributes is entered in both maps under one
  // id.
  for (auto& [id, attrs] : deferred) store.add_node(ids.at(id), std::move(attrs));
  // Only a direction the text states is compared; without a directed key, either store kind is
  // accepted.
  if (declared && directed != directed_store)
    defect(directed_store ? "GML declares directed=0 but read into directed DiGraph"
                          : "GML declares directed=1 but read into undirected Graph");
  engine.record_decision(kOp, DecisionAction::allow, directed_store ? "digraph gml parse completed" : "gml parse completed",
                         0.04);
  store.set_runtime_policy(engine.policy_copy());
  return report;
}

}  // namespace

// The graph block's keys are paired with their values as the kernel pairs them, so a value that
// reads "directed" (a string attribute, a node's label) is never taken for the key; lists and the
// node and edge blocks are passed over whole.
bool detect_gml_directed(ReadWriteEngine& engine, std::string_view text) {
  const Tokens t = tokenize_gml(text);
  const std::optional<std::size_t> k = find_graph_block(t);
  if (!k) return false;
  const std::size_t n = t.size();
  std::size_t i = *k + 2;
  while (i < n) {
    if (gml_closes(t[i])) return false;
    if (i + 1 >= n) return false;
    if (t[i].text == "directed") {
      if (const auto v = directed_value(t[i + 1].text)) return *v;
      const std::string msg = directed_message(t[i + 1].text);
      if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
      // There is no report to hold a warning here; a kernel run on the same text meets the key
      // again and warns.
      engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.7);
      return false;
    }
    if (gml_opens(t[i + 1])) {
      // Scanning starts on the opening bracket, so depth is 1 before any closing bracket can lower
      // it. Counting needs no recursion and thus no depth limit.
      std::size_t depth = 0;
      for (++i; i < n; ++i) {
        if (gml_opens(t[i])) ++depth;
        else if (gml_closes(t[i]) && --depth == 0) break;
      }
      ++i;
      continue;
    }
    // A key without a value takes one step, so the next turn sees the closing bracket.
    i += gml_closes(t[i + 1]) ? 1 : 2;
  }
  return false;
}

ReadReport<qvx_classes::Graph> read_gml_graph_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_gml_kernel<qvx_classes::Graph>(engine, text, false);
}

ReadReport<qvx_classes::DiGraph> read_gml_digraph_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_gml_kernel<qvx_classes::DiGraph>(engine, text, true);
}

}  // namespace qvx::io
