// The edge-list reader kernel.

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/huge_pages.hpp"
#include "classes/fail_closed.hpp"
#include "readwrite/line_formats.hpp"
#include "readwrite/staged_graph.hpp"
#include "readwrite/text_lines.hpp"
#include "readwrite/token_table.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::io {

namespace {

constexpr std::string_view kOp = "read_edgelist";

// The escape at s[i] (a '%' with two characters after it), or 0 when it is none of the table's.
char escape_at(std::string_view s, std::size_t i) noexcept {
  const char a = s[i + 1];
  const char b = s[i + 2];
  switch (a) {
    case '0':
      if (b == '9') return '\t';
      if (b == 'A' || b == 'a') return '\n';
      if (b == 'D' || b == 'd') return '\r';
      return 0;
    case '2':
      if (b == '0') return ' ';
      if (b == '3') return '#';
      if (b == '5') return '%';
      return 0;
    case '3':
      if (b == 'B' || b == 'b') return ';';
      if (b == 'D' || b == 'd') return '=';
      return 0;
    default: return 0;
  }
}

std::string line_message(std::size_t n) {
  return "line " + std::to_string(n) + " malformed: expected `left right [attrs]`";
}

bool is_ascii_blank(unsigned char c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The line starting at p cut as for_each_token(drop_comment(line)) cuts it: its first three tokens in
// `tokens`, the number of its tokens in `count`. Returns where the next line starts; `more` tells
// whether a line feed ended this one (else the text did). A sequence of bytes from 0x80 is read for
// white space up to the text's end: its continuation bytes are never a line feed or a '#'.
const char* scan_line(const char* p, const char* end, std::string_view* tokens, std::size_t& count, bool& more) noexcept {
  for (;;) {
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '\n') {
        more = true;
        return p + 1;
      }
      if (c == '#') {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        more = nl != nullptr;
        return more ? static_cast<const char*>(nl) + 1 : end;
      }
      if (is_ascii_blank(c)) {
        ++p;
        continue;
      }
      if (c >= 0x80) {
        if (const std::size_t w = white_space_at(p, end)) {
          p += w;
          continue;
        }
      }
      break;
    }
    if (p == end) {
      more = false;
      return end;
    }
    const char* const start = p;
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c > ' ' && c < 0x80 && c != '#') {  // the common case: printable ASCII is never white space
        ++p;
        continue;
      }
      if (c == '#' || (c < 0x80 && is_ascii_blank(c)) || (c >= 0x80 && white_space_at(p, end) != 0)) break;
      ++p;
    }
    if (count < 3) tokens[count] = std::string_view(start, static_cast<std::size_t>(p - start));
    ++count;
  }
}

// A non-empty piece of a data column, `eq` the position of its first '=' (its size when it has none),
// and whether its key or its value holds a '%'.
struct AttrPiece {
  std::string_view text;
  std::size_t eq = 0;
  bool key_escaped = false;
  bool value_escaped = false;
};

// The column's non-empty pieces between ';' in one pass, in `pieces`; returns the number of pieces
// the column splits into, empty ones included.
std::size_t cut_attr_pieces(std::string_view data, std::vector<AttrPiece>& pieces) {
  pieces.clear();
  std::size_t cut = 1;
  const char* const first = data.data();
  const char* const end = first + data.size();
  const char* start = first;
  AttrPiece piece;
  bool seen_eq = false;
  for (const char* q = first;; ++q) {
    if (q == end || *q == ';') {
      if (q != start) {
        piece.text = std::string_view(start, static_cast<std::size_t>(q - start));
        if (!seen_eq) piece.eq = piece.text.size();
        pieces.push_back(piece);
      }
      if (q == end) return cut;
      ++cut;
      start = q + 1;
      piece = AttrPiece();
      seen_eq = false;
    } else if (*q == '=' && !seen_eq) {
      seen_eq = true;
      piece.eq = static_cast<std::size_t>(q - start);
    } else if (*q == '%') {
      (seen_eq ? piece.value_escaped : piece.key_escaped) = true;
    }
  }
}

}  // namespace

std::string unescape_attr_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '%' && i + 2 < s.size()) {
      if (const char c = escape_at(s, i)) {
        out.push_back(c);
        i += 3;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

namespace {

ReadReport<qvx_classes::Graph> read_edgelist(ReadWriteEngine& engine, std::string_view text, bool keep_staged) {
  engine.request_backend(kOp, 0.08);
  const bool strict = engine.mode() == CompatibilityMode::strict;
  ReadReport<qvx_classes::Graph> report{qvx_classes::Graph(engine.mode()), AttrMap(), {}};
  std::size_t n = 0;
  std::string_view tokens[3];
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  // Each line's map entry count, taken while its map is at hand, for the store's records.
  std::vector<std::uint8_t> counts;
  TokenTable names;
  names.enable_decimal_slots(text.size());
  // The lines' maps are carved one after another from shared blocks: a weight per edge would
  // otherwise cost a heap allocation per edge, scattered over the heap.
  qvx::runtime::AttrBodyArena bodies;
  // Each edge goes in with its ends to come: they are interned some tokens later, in line order.
  LaggedInterner lagged(names, [&](const LaggedToken& t, std::uint64_t i) {
    auto& e = edges[t.at];
    (t.side == 0 ? std::get<0>(e) : std::get<1>(e)) = i;
  });
  // The kernel runs without the lock: a pending signal ends the read between lines.
  qvx::runtime::UnlockedInterruptTicker ticker;
  std::vector<AttrPiece> pieces;
  const auto on_line = [&](std::size_t count) {
    if (count == 0) return;
    if (count < 2 || count > 3) {
      std::string msg = line_message(n);
      if (strict) engine.fail_closed(kOp, msg);
      engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.7);
      report.warnings.push_back(std::move(msg));
      return;
    }
    AttrMap attrs;
    if (count == 3 && tokens[2] != "-") {
      const std::size_t cut = cut_attr_pieces(tokens[2], pieces);
      const AttrPiece* const one = cut == 1 ? &pieces[0] : nullptr;
      if (one != nullptr && one->eq != 0 && one->eq != one->text.size() && !one->key_escaped && !one->value_escaped) {
        // A column of one plain piece: its map made whole, with no key to look for.
        qvx::runtime::detail::CompactText key(one->text.substr(0, one->eq));
        qvx::runtime::CgseValue value = qvx::runtime::CgseValue::parse_text(one->text.substr(one->eq + 1));
        attrs.assign_distinct(&key, &value, 1, &bodies);
        pieces.clear();
      } else {
        // Room for every piece the column holds (a malformed or repeated one leaves a spare entry).
        attrs.reserve_in(bodies, cut);
      }
      for (const AttrPiece& piece : pieces) {
        if (piece.eq == 0 || piece.eq == piece.text.size()) {
          std::string msg = "line " + std::to_string(n) + " malformed attr pair `" + std::string(piece.text) + "`";
          if (strict) throw ReadWriteError::failed_closed(kOp, msg);
          report.warnings.push_back(std::move(msg));
          continue;
        }
        // Only a text with a '%' can change; the others are used in place.
        std::string_view key = piece.text.substr(0, piece.eq);
        std::string_view value = piece.text.substr(piece.eq + 1);
        std::string key_buf, value_buf;
        if (piece.key_escaped) key = key_buf = unescape_attr_text(key);
        if (piece.value_escaped) value = value_buf = unescape_attr_text(value);
        attrs.insert(key, qvx::runtime::CgseValue::parse_text(value));
      }
      // A column of malformed pieces alone leaves the map as one that never held an entry.
      if (attrs.empty()) attrs = AttrMap();
    }
    // The insertion of Graph::add_edge, batched: refused in both modes, else the endpoints are made
    // in line order (left first) and the edge goes in, or merges, when the batch is committed.
    if (report.store.would_refuse_edge(tokens[0], tokens[1], attrs))
      throw ReadWriteError::graph(qvx_classes::Refusal{"add_edge", "incompatible edge metadata"}.display());
    // Large reads grow the lines on huge pages: fewer faults for each doubling's fresh block.
    if (edges.size() == edges.capacity()) qvx_classes::detail::reserve_more_advised(edges, 1);
    if (keep_staged) counts.push_back(staged_map_count(attrs.size()));
    edges.emplace_back(0, 0, std::move(attrs));
    lagged.push(LaggedToken{tokens[0], edges.size() - 1, 1, 0});
    lagged.push(LaggedToken{tokens[1], edges.size() - 1, 1, 1});
  };
  // Each line is cut into its tokens in one pass over its bytes, up to its comment.
  const char* p = text.data();
  const char* const end = p + text.size();
  for (bool more = true; more;) {
    ticker.tick();
    ++n;
    std::size_t count = 0;
    p = scan_line(p, end, tokens, count, more);
    on_line(count);
  }
  lagged.drain();
  // The interned names are distinct: name i is node i of the fresh store.
  if (keep_staged) {
    StagedGraph& g = report.staged.emplace();
    g.names = std::move(names.tokens());
    g.node_attrs.resize(g.names.size());
    g.edges = undirected_walk_order(std::move(edges), g.names.size(), true, counts);
    g.edge_map_counts = std::move(counts);
    // Every line whose map held an incompatible key was refused above (a merge adds none).
    g.edge_maps_checked = true;
  } else {
    report.store.extend_nodes_unrecorded(std::span<const std::string_view>(names.tokens()));
    report.store.extend_index_attr_edges_unrecorded(std::move(edges));
  }
  engine.record_decision(kOp, DecisionAction::allow, "edgelist parse completed", 0.04);
  report.store.set_runtime_policy(engine.policy_copy());
  return report;
}

}  // namespace

ReadReport<qvx_classes::Graph> read_edgelist_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_edgelist(engine, text, false);
}

ReadReport<qvx_classes::Graph> read_edgelist_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_edgelist(engine, text, true);
}

}  // namespace qvx::io
