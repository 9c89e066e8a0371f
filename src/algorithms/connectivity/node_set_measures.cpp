// Volume, conductance and the expansions of one node set of an undirected simple store. A node's
// size here is its row length (a self-loop once), unlike the degree the cut sizes use; with a count
// attribute each row entry counts the edges its edge stands for.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "algorithms/connectivity/cut_sets.hpp"
#include "algorithms/connectivity/cuts.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

struct Members {
  std::vector<std::uint8_t> flags;
  std::uint64_t distinct = 0;  // distinct members that are nodes
};

Members flag_members(const qvx_classes::NodeTable& nodes, CutKeys keys) {
  Members m;
  m.flags.assign(nodes.live_count(), 0);
  for (const std::string& k : keys)
    if (const auto i = nodes.index_of(k); i && m.flags[*i] == 0) {
      m.flags[*i] = 1;
      ++m.distinct;
    }
  return m;
}

// The edges a row entry stands for: 1, or the count its edge holds under the count attribute.
struct EntryEdges {
  const qvx_classes::Graph& g;
  std::optional<std::string_view> count;

  std::uint64_t operator()(std::uint64_t u, std::uint64_t v) const {
    if (!count) return 1;
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(g.edge_attrs_at_positions(u, v), count);
    return r.status == qvx::runtime::WeightStatus::Value ? static_cast<std::uint64_t>(r.value) : 1;
  }
  std::uint64_t row_size(const detail::IndexRows& rows, std::uint64_t u) const {
    const auto row = rows.row(u);
    if (!count) return row.size();
    std::uint64_t sum = 0;
    for (const std::uint64_t v : row) sum += (*this)(u, v);
    return sum;
  }
};

// Edges leading from a flagged node to an unflagged one, over the flagged nodes in dense order.
std::uint64_t cut_count(const detail::IndexRows& rows, const std::vector<std::uint8_t>& flags, const EntryEdges& e) {
  std::uint64_t cut = 0;
  for (std::uint64_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) continue;
    for (const std::uint64_t v : rows.row(i)) cut += flags[v] == 0 ? e(i, v) : 0;
  }
  return cut;
}

}  // namespace

std::uint64_t volume_kernel(const qvx_classes::Graph& g, CutKeys nodes, std::optional<std::string_view> count) {
  const EntryEdges e{g, count};
  const qvx_classes::NodeTable& table = g.node_table();
  const detail::IndexRows rows = detail::out_rows(g);
  std::vector<std::uint8_t> flags(table.live_count(), 0);
  std::uint64_t sum = 0;
  for (const std::string& k : nodes)
    if (const auto i = table.index_of(k); i && flags[*i] == 0) {
      flags[*i] = 1;
      sum += e.row_size(rows, *i);
    }
  return sum;
}

double conductance_kernel(const qvx_classes::Graph& g, CutKeys nodes, std::optional<std::string_view> count) {
  const EntryEdges e{g, count};
  const Members m = flag_members(g.node_table(), nodes);
  const std::uint64_t n = m.flags.size();
  if (n == 0) return 0.0;
  const detail::IndexRows rows = detail::out_rows(g);
  std::uint64_t vol_v = 0, vol_s = 0, cut = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t size = e.row_size(rows, i);
    vol_v += size;
    if (m.flags[i] == 0) continue;
    vol_s += size;
    for (const std::uint64_t v : rows.row(i)) cut += m.flags[v] == 0 ? e(i, v) : 0;
  }
  const std::uint64_t denom = std::min(vol_s, vol_v - vol_s);
  if (denom == 0) return 0.0;
  return static_cast<double>(cut) / static_cast<double>(denom);
}

double edge_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes, std::optional<std::string_view> count) {
  const Members m = flag_members(g.node_table(), nodes);
  const std::uint64_t n = m.flags.size();
  const std::uint64_t denom = std::min(m.distinct, n - m.distinct);
  if (denom == 0) return 0.0;
  return static_cast<double>(cut_count(detail::out_rows(g), m.flags, EntryEdges{g, count})) /
         static_cast<double>(denom);
}

double node_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes) {
  const qvx_classes::NodeTable& table = g.node_table();
  const detail::IndexRows rows = detail::out_rows(g);
  std::vector<std::uint8_t> reached(table.live_count(), 0);
  std::uint64_t count = 0;
  for (const std::string& k : nodes) {
    const auto i = table.index_of(k);
    if (!i) continue;
    for (const std::uint64_t v : rows.row(*i))
      if (reached[v] == 0) {
        reached[v] = 1;
        ++count;
      }
  }
  return static_cast<double>(count) / static_cast<double>(nodes.size());
}

double mixing_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes, std::optional<std::string_view> count) {
  if (nodes.empty()) return 0.0;
  const std::uint64_t n = g.node_table().live_count();
  const std::unordered_set<std::string_view> distinct(nodes.begin(), nodes.end());
  const std::uint64_t k = distinct.size();
  // More distinct keys than nodes (keys that name none) leave no pairs to mix, as k = n does.
  if (k >= n) return 0.0;
  const std::uint64_t d = (n - k) * k;
  if (d == 0) return 0.0;
  const Members m = flag_members(g.node_table(), nodes);
  return static_cast<double>(cut_count(detail::out_rows(g), m.flags, EntryEdges{g, count})) /
         static_cast<double>(d);
}

double boundary_expansion_kernel(const qvx_classes::Graph& g, CutKeys nodes, std::optional<std::string_view> count) {
  if (nodes.empty()) return 0.0;
  const Members m = flag_members(g.node_table(), nodes);
  return static_cast<double>(cut_count(detail::out_rows(g), m.flags, EntryEdges{g, count})) /
         static_cast<double>(nodes.size());
}

}  // namespace qvx::algo
