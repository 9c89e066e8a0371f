// The adjacency-list reader and writer kernels and the engine-free parse of the simple reader.

#include <string>
#include <utility>

#include "readwrite/line_formats.hpp"
#include "readwrite/staged_graph.hpp"
#include "readwrite/text_lines.hpp"
#include "readwrite/token_table.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::io {

namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The interner of a line reader: a head's index goes into the first ends of its line's pairs, each
// other token's into the second end of its own pair.
auto pair_interner(TokenTable& table, Pairs& pairs) {
  return LaggedInterner(table, [&pairs](const LaggedToken& t, std::uint64_t i) {
    if (t.side == 0) {
      for (std::size_t k = t.at; k < t.at + t.count; ++k) pairs[k].first = i;
    } else {
      pairs[t.at].second = i;
    }
  });
}

// Reads one line's tokens into the interner and the pairs (their ends written as the interner
// reaches them); false when the line has none. `line_tokens` is room reused from line to line.
template <class Interner>
bool read_line(std::string_view line, Interner& interner, Pairs& pairs, std::vector<std::string_view>& line_tokens) {
  line_tokens.clear();
  for_each_token(drop_comment(line), [&](std::string_view t) { line_tokens.push_back(t); });
  if (line_tokens.empty()) return false;
  const std::size_t first = pairs.size();
  const std::size_t count = line_tokens.size() - 1;
  pairs.resize(first + count);
  interner.push(LaggedToken{line_tokens[0], first, static_cast<std::uint32_t>(count), 0});
  for (std::size_t k = 0; k < count; ++k) interner.push(LaggedToken{line_tokens[k + 1], first + k, 1, 1});
  return true;
}

template <class Store, class RowAt>
std::string write_rows(const Store& g, bool lower_half_skipped, RowAt&& row_at) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::string out;
  out.reserve(16 * names.size() + 16 * g.edge_count());
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(names[i]);
    const auto row = row_at(i);
    if (!row) continue;
    for (const auto j : *row) {
      if (lower_half_skipped && j < i) continue;
      out.push_back(' ');
      out.append(names[j]);
    }
  }
  return out;
}

}  // namespace

namespace {

ReadReport<qvx_classes::Graph> read_adjlist(ReadWriteEngine& engine, std::string_view text, bool keep_staged) {
  constexpr std::string_view kOp = "read_adjlist";
  engine.request_backend(kOp, 0.08);
  TokenTable table;
  table.enable_decimal_slots(text.size());
  Pairs pairs;
  auto interner = pair_interner(table, pairs);
  std::vector<std::string_view> line_tokens;
  // The kernel runs without the lock: a pending signal ends the read between lines.
  qvx::runtime::UnlockedInterruptTicker ticker;
  for_each_line(text, [&](std::string_view line) {
    ticker.tick();
    read_line(line, interner, pairs, line_tokens);
  });
  interner.drain();
  ReadReport<qvx_classes::Graph> report{qvx_classes::Graph(engine.mode()), AttrMap(), {}};
  // The table's tokens are distinct: token i is node i of the fresh store.
  if (keep_staged) {
    StagedGraph& g = report.staged.emplace();
    g.names = std::move(table.tokens());
    g.node_attrs.resize(g.names.size());
    std::vector<StagedEdge> edges;
    edges.reserve(pairs.size());
    for (const auto& [a, b] : pairs) edges.emplace_back(a, b, AttrMap());
    std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(pairs);
    g.edges = undirected_walk_order(std::move(edges), g.names.size(), true);
  } else {
    report.store.extend_nodes_unrecorded(std::span<const std::string_view>(table.tokens()));
    report.store.extend_index_edges_unrecorded(pairs);
  }
  engine.record_decision(kOp, DecisionAction::allow, "adjlist parse completed", 0.04);
  report.store.set_runtime_policy(engine.policy_copy());
  return report;
}

}  // namespace

ReadReport<qvx_classes::Graph> read_adjlist_kernel(ReadWriteEngine& engine, std::string_view text) {
  return read_adjlist(engine, text, false);
}

ReadReport<qvx_classes::Graph> read_adjlist_staged(ReadWriteEngine& engine, std::string_view text) {
  return read_adjlist(engine, text, true);
}

std::string write_adjlist_kernel(ReadWriteEngine& engine, const qvx_classes::Graph& g) {
  engine.request_backend("write_adjlist", 0.03);
  std::string out = write_rows(g, true, [&](std::uint64_t i) { return g.row_at_position(i); });
  engine.record_decision("write_adjlist", DecisionAction::allow, "adjlist serialization completed", 0.02);
  return out;
}

std::string write_adjlist_digraph(ReadWriteEngine& engine, const qvx_classes::DiGraph& g) {
  engine.request_backend("write_adjlist", 0.03);
  std::string out = write_rows(
      g, false, [&](std::uint64_t i) { return qvx_classes::row_at_position(g.node_table(), g.succ_rows(), i); });
  engine.record_decision("write_adjlist", DecisionAction::allow, "digraph adjlist serialization completed", 0.02);
  return out;
}

std::optional<SimpleAdjlist> parse_adjlist_simple(std::string_view text) {
  // The empty piece after a final line feed is no line; an empty text is one empty line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  TokenTable table;
  table.enable_decimal_slots(text.size());
  SimpleAdjlist out;
  auto interner = pair_interner(table, out.pairs);
  std::vector<std::string_view> line_tokens;
  bool ok = true;
  // The entry parses with the interpreter lock held: a pending signal ends the read.
  runtime::InterruptTicker ticker;
  for_each_line(text, [&](std::string_view line) {
    ticker.tick();
    if (!ok || (!line.empty() && line.front() == '#')) return;
    ok = read_line(line, interner, out.pairs, line_tokens);
  });
  if (!ok) return std::nullopt;
  interner.drain();
  out.tokens = std::move(table.tokens());
  return out;
}

}  // namespace qvx::io
