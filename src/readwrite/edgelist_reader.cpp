// The edge-list reader kernel.

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What the wide scan of a line saw of its third token: whether it holds a ';' or a '%', and the
// offset of its first '=' (its size when it has none).
struct ColumnMarks {
  bool plain = false;  // no ';' and no '%'
  std::size_t eq = 0;
};

#if defined(__SSE2__)
// The byte classes of 16 bytes at p, one bit a byte: line feeds, blanks other than the line feed
// (' ', '\t', '\v', '\f', '\r'), bytes that send a line to scan_line ('#', control bytes that are
// no blank, bytes from 0x80), and the ';', '=' and '%' of a data column.
struct WideMarks {
  std::uint64_t nl = 0, blank = 0, odd = 0, semi = 0, eq = 0, pct = 0;
  void add(const char* p, unsigned shift) noexcept {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto bits = [shift](__m128i m) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << shift; };
    const __m128i lf = _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'));
    const __m128i t = _mm_sub_epi8(b, _mm_set1_epi8(0x09));
    const __m128i ctl_blank = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(0x04)), t);  // 0x09 .. 0x0D
    const __m128i blank = _mm_or_si128(ctl_blank, _mm_cmpeq_epi8(b, _mm_set1_epi8(' ')));
    // Signed, bytes from 0x80 are below 0x21 too, with ' ' and the control bytes below it. DEL
    // (0x7F) is not: a token byte here, as in scan_line.
    const __m128i low = _mm_cmpgt_epi8(_mm_set1_epi8(0x21), b);
    const __m128i odd = _mm_or_si128(_mm_andnot_si128(blank, low), _mm_cmpeq_epi8(b, _mm_set1_epi8('#')));
    nl |= bits(lf);
    this->blank |= bits(_mm_andnot_si128(lf, blank));
    this->odd |= bits(_mm_andnot_si128(lf, odd));
    semi |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(';')));
    eq |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('=')));
    pct |= bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('%')));
  }
};

// scan_line for a line of printable ASCII and blanks that ends with a line feed within 64 bytes of
// p, with 64 bytes to read at p: its tokens cut from the bytes' classes, 16 at a time, and `column`
// set for its third token. Returns null, having cut nothing, for any other line.
const char* scan_line_wide(const char* p, std::string_view* tokens, std::size_t& count, ColumnMarks& column) noexcept {
  WideMarks w;
  w.add(p, 0);
  w.add(p + 16, 16);
  if (w.nl == 0) {
    w.add(p + 32, 32);
    w.add(p + 48, 48);
    if (w.nl == 0) return nullptr;
  }
  const unsigned len = static_cast<unsigned>(__builtin_ctzll(w.nl));
  const std::uint64_t in_line = (std::uint64_t{1} << len) - 1;  // len < 64
  if ((w.odd & in_line) != 0) return nullptr;
  const std::uint64_t tok = ~w.blank & in_line;
  std::uint64_t starts = tok & ~(tok << 1);
  std::uint64_t lasts = tok & ~(tok >> 1);
  std::size_t c = 0;
  while (starts != 0) {
    const unsigned s = static_cast<unsigned>(__builtin_ctzll(starts));
    const unsigned e = static_cast<unsigned>(__builtin_ctzll(lasts)) + 1;
    if (c < 3) {
      tokens[c] = std::string_view(p + s, e - s);
      if (c == 2) {
        const std::uint64_t span = (e == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << e) - 1) & ~((std::uint64_t{1} << s) - 1);
        column.plain = ((w.semi | w.pct) & span) == 0;
        const std::uint64_t eqs = w.eq & span;
        column.eq = eqs == 0 ? e - s : static_cast<unsigned>(__builtin_ctzll(eqs)) - s;
      }
    }
    ++c;
    starts &= starts - 1;
    lasts &= lasts - 1;
  }
  count = c;
  return p + len + 1;
}
#endif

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
  // `column`: what the wide scan saw of the third token, when it cut the line.
  const auto on_line = [&](std::size_t count, const ColumnMarks* column) {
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
      AttrPiece whole;
      const AttrPiece* one = nullptr;
      std::size_t cut = 1;
      if (column != nullptr && column->plain && column->eq != 0 && column->eq != tokens[2].size()) {
        // One plain piece, as the wide scan saw: no pieces to cut.
        whole.text = tokens[2];
        whole.eq = column->eq;
        one = &whole;
        pieces.clear();
      } else {
        cut = cut_attr_pieces(tokens[2], pieces);
        one = cut == 1 ? &pieces[0] : nullptr;
      }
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
#if defined(__SSE2__)
    if (end - p >= 64) {
      ColumnMarks column;
      if (const char* next = scan_line_wide(p, tokens, count, column)) {
        p = next;
        on_line(count, &column);
        continue;
      }
    }
#endif
    p = scan_line(p, end, tokens, count, more);
    on_line(count, nullptr);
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
