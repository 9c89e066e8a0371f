// The grids and the hexagonal lattice written straight into the store, against the paths they
// replace: the hexagonal lattice against its two edge batches and two corner removals, the grids
// against their edges added one by one. Every slot, row, edge-store entry, orientation, revision and
// record must agree, and so must every lookup made afterwards; the triangular lattice likewise
// against its four named edge batches and removals. Also the pieces they are built from:
// the name runs of the node table, the repeat check of the fresh index fill, the entry runs of the
// edge store and the tuple name texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/tuple_name_run.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "generators/native_builders.hpp"
#include "runtime/policy_json.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using qvx_classes::NodeTable;
using qvx_classes::SlotPair;

// Everything a store holds that anyone can see, the records without their clocks.
struct Picture {
  std::vector<std::optional<std::string>> slots;
  std::uint64_t identity = 0, indexed = 0, live = 0;
  std::vector<std::vector<std::uint32_t>> rows;
  std::vector<SlotPair> keys, order;
  std::size_t attr_maps = 0;
  std::uint64_t revision = 0;
  std::string policy;
  bool operator==(const Picture&) const = default;
};

Picture picture(const Graph& g) {
  Picture p;
  const NodeTable& t = g.node_table();
  for (std::uint64_t s = 0; s < t.slot_count(); ++s) {
    auto name = t.name_in_slot(s);
    p.slots.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  p.identity = t.identity_prefix();
  p.indexed = t.indexed_count();
  p.live = t.live_count();
  for (const auto& r : g.adj_indices()) p.rows.emplace_back(r.begin(), r.end());
  for (std::size_t i = 0; i < g.edge_count(); ++i) p.keys.push_back(g.edge_store().key_at_position(i));
  p.order = g.edge_order();
  p.attr_maps = g.node_attr_maps().size();
  p.revision = g.revision();
  p.policy = std::regex_replace(qvx::runtime::runtime_policy_to_json(g.runtime_policy()),
                                std::regex("\"ts_unix_ms\":[0-9]+"), "\"ts_unix_ms\":0");
  return p;
}

// Both stores agree now, every edge is found at its position from both ends and every name at its
// slot, a few absent pairs are absent, and they still agree after those lookups built the indexes.
void expect_same_store(const Graph& built, const Graph& former, const std::string& what) {
  const Picture p = picture(built);
  ASSERT_EQ(p, picture(former)) << what;
  for (std::size_t i = 0; i < built.edge_count(); ++i) {
    const auto [lo, hi] = built.edge_store().key_at_position(i);
    ASSERT_EQ(built.edge_position_slots(lo, hi), std::optional<std::size_t>(i)) << what;
    ASSERT_EQ(built.edge_position_slots(hi, lo), std::optional<std::size_t>(i)) << what;
  }
  for (std::uint64_t s = 0; s < built.node_table().slot_count(); ++s) {
    if (auto name = built.node_table().name_in_slot(s)) {
      ASSERT_EQ(built.node_table().slot_of(*name), s) << what;
    }
  }
  std::mt19937_64 rng(built.edge_count());
  const std::uint64_t slots = built.node_table().slot_count();
  for (int k = 0; k < 50 && slots > 0; ++k) {
    const std::uint64_t a = rng() % slots, b = rng() % slots;
    EXPECT_EQ(built.edge_position_slots(a, b).has_value(), former.edge_position_slots(a, b).has_value()) << what;
  }
  EXPECT_EQ(picture(built), p) << what;
}

std::string pair_text(std::uint64_t i, std::uint64_t j) { return "(" + std::to_string(i) + ", " + std::to_string(j) + ")"; }

// The hexagonal lattice as it used to be made: the column edges creating the nodes, the rungs, and
// the two corners removed afterwards.
Graph former_hexagonal(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  const std::uint64_t rows = 2 * m + 2, cols = n + 1;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < cols; ++i)
    for (std::uint64_t j = 0; j < rows; ++j) names.push_back(pair_text(i, j));
  auto at = [rows](std::uint64_t i, std::uint64_t j) { return i * rows + j; };
  const std::string first = pair_text(0, rows - 1), second = n % 2 == 1 ? pair_text(n, rows - 1) : pair_text(n, 0);
  Graph g(mode);
  g.extend_new_named_distinct_edges(std::move(names), cols * (rows - 1), [&](auto&& emit) {
    for (std::uint64_t i = 0; i < cols; ++i)
      for (std::uint64_t j = 0; j + 1 < rows; ++j) emit(at(i, j), at(i, j + 1));
  });
  std::size_t rungs = 0;
  for (std::uint64_t i = 0; i + 1 < cols; ++i) rungs += (rows - i % 2 + 1) / 2;
  g.extend_distinct_index_edges(
      rungs,
      [&](auto&& emit) {
        for (std::uint64_t i = 0; i + 1 < cols; ++i)
          for (std::uint64_t j = i % 2; j < rows; j += 2) emit(at(i, j), at(i + 1, j));
      },
      false);
  g.remove_node(first);
  g.remove_node(second);
  return g;
}

TEST(TupleGridBuilds, HexagonalLatticeMatchesBatchesAndCornerRemovals) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {2, 0},
                                                               {1, 1}, {1, 2}, {2, 1}, {3, 4}, {70, 110}};
  std::mt19937_64 rng(140);
  for (int k = 0; k < 150; ++k) sizes.emplace_back(rng() % 14, rng() % 14);
  for (const auto& [m, n] : sizes)
    for (const CompatibilityMode mode : {CompatibilityMode::strict, CompatibilityMode::hardened}) {
      const Graph built = qvx::gen::hexagonal_lattice_store(mode, m, n);
      const Graph former = former_hexagonal(mode, m, n);
      expect_same_store(built, former, "hexagonal " + std::to_string(m) + " x " + std::to_string(n));
    }
}

// The triangular lattice as it used to be made: its four edge batches as name pairs (the first one
// with edges creating the nodes), then the odd rows' last points removed for an odd n.
Graph former_triangular(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  const std::uint64_t half = n / 2 + n % 2;
  Graph g(mode);
  std::vector<std::pair<std::string, std::string>> pairs;
  auto offer = [&] {
    if (!pairs.empty()) g.extend_edges_unrecorded(std::move(pairs));
    pairs.clear();
  };
  for (std::uint64_t j = 0; j <= m; ++j)
    for (std::uint64_t i = 0; i < half; ++i) pairs.emplace_back(pair_text(i, j), pair_text(i + 1, j));
  offer();
  for (std::uint64_t j = 0; j < m; ++j)
    for (std::uint64_t i = 0; i <= half; ++i) pairs.emplace_back(pair_text(i, j), pair_text(i, j + 1));
  offer();
  for (std::uint64_t j = 1; j < m; j += 2)
    for (std::uint64_t i = 0; i < half; ++i) pairs.emplace_back(pair_text(i, j), pair_text(i + 1, j + 1));
  offer();
  for (std::uint64_t j = 0; j < m; j += 2)
    for (std::uint64_t i = 0; i < half; ++i) pairs.emplace_back(pair_text(i + 1, j), pair_text(i, j + 1));
  offer();
  if (n % 2 == 1)
    for (std::uint64_t j = 1; j <= m; j += 2) g.remove_node(pair_text(half, j));
  return g;
}

TEST(TupleGridBuilds, TriangularLatticeMatchesItsNamedBatchesAndRemovals) {
  // Rows or columns of none, one and two points, odd and even n (an odd n removes points), and one
  // lattice large enough for the banded and staged row fills.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes = {{0, 0}, {0, 1}, {0, 2}, {0, 5}, {1, 0}, {2, 0},
                                                               {5, 0}, {1, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 5},
                                                               {120, 333}};
  std::mt19937_64 rng(145);
  for (int k = 0; k < 250; ++k) sizes.emplace_back(rng() % 15, rng() % 15);
  for (const auto& [m, n] : sizes)
    for (const CompatibilityMode mode : {CompatibilityMode::strict, CompatibilityMode::hardened}) {
      const Graph built = qvx::gen::triangular_lattice_store(mode, m, n);
      const Graph former = former_triangular(mode, m, n);
      expect_same_store(built, former, "triangular " + std::to_string(m) + " x " + std::to_string(n));
    }
}

// The grid with its nodes and then its edges (every (i, j) to (i - 1, j), then every (i, j) to
// (i, j - 1)) added one by one.
Graph grid_one_by_one(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  Graph g(mode);
  for (std::uint64_t i = 0; i < m; ++i)
    for (std::uint64_t j = 0; j < n; ++j) g.add_node(pair_text(i, j), {});
  for (std::uint64_t i = 1; i < m; ++i)
    for (std::uint64_t j = 0; j < n; ++j) g.add_edge(pair_text(i, j), pair_text(i - 1, j), {});
  for (std::uint64_t i = 0; i < m; ++i)
    for (std::uint64_t j = 1; j < n; ++j) g.add_edge(pair_text(i, j), pair_text(i, j - 1), {});
  return g;
}

// The structure of a builder's store against the one added item by item, which records otherwise
// and orients its edges by their names: the builders keep each edge as their walk reads it, from
// the higher slot (`from_high`) or from the lower.
void expect_same_structure(const Graph& built, const Graph& items, bool from_high, const std::string& what) {
  Picture a = picture(built), b = picture(items);
  a.revision = b.revision = 0;
  a.policy = b.policy = "";
  std::vector<SlotPair> read;
  for (const auto& [lo, hi] : a.keys) read.push_back(from_high ? SlotPair{hi, lo} : SlotPair{lo, hi});
  EXPECT_EQ(a.order, read) << what;
  a.order = b.order = {};
  EXPECT_EQ(a, b) << what;
  expect_same_store(built, built, what);
}

std::vector<std::string> operations(const Graph& g) {
  std::vector<std::string> out;
  for (const auto& r : g.runtime_policy().decision_log().records()) {
    out.emplace_back(r.operation.view());
    for (const auto& t : r.evidence) out.back() += " " + std::string(t.signal.view()) + "=" + std::string(t.observed_value.view());
  }
  return out;
}

TEST(TupleGridBuilds, Grid2dMatchesItsEdgesAddedOneByOne) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes = {{0, 0}, {0, 4}, {4, 0}, {1, 1}, {1, 5}, {5, 1},
                                                               {2, 2}, {11, 12}, {130, 120}};
  std::mt19937_64 rng(141);
  for (int k = 0; k < 200; ++k) sizes.emplace_back(rng() % 16, rng() % 16);
  for (const auto& [m, n] : sizes) {
    const std::string what = "grid " + std::to_string(m) + " x " + std::to_string(n);
    const Graph built = Graph::grid_2d(CompatibilityMode::strict, m, n);
    const Graph reference = grid_one_by_one(CompatibilityMode::strict, m, n);
    expect_same_structure(built, reference, true, what);
    const std::uint64_t edges = (m == 0 ? 0 : m - 1) * n + (n == 0 ? 0 : n - 1) * m;
    // Both runs of edges go into one block of exactly their room, never more than the adds take.
    EXPECT_EQ(built.edge_store().capacity(), edges) << what;
    EXPECT_LE(built.edge_store().capacity(), reference.edge_store().capacity()) << what;
    EXPECT_EQ(built.revision(), m * n + edges) << what;
    EXPECT_EQ(operations(built), std::vector<std::string>{"grid_2d_bulk nodes=" + std::to_string(m * n)}) << what;
  }
}

// The grid as the product of paths and cycles, one dimension at a time, and its row walk: each
// edge once, from its endpoint walked first, in row order.
std::vector<std::vector<std::uint64_t>> factor(std::uint64_t c, bool periodic) {
  std::vector<std::vector<std::uint64_t>> rows(c);
  for (std::uint64_t i = 0; i + 1 < c; ++i) {
    rows[i].push_back(i + 1);
    rows[i + 1].push_back(i);
  }
  if (periodic && c == 1) rows[0].push_back(0);
  if (periodic && c > 2) {
    rows[c - 1].push_back(0);
    rows[0].push_back(c - 1);
  }
  return rows;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> walk(const std::vector<std::vector<std::uint64_t>>& rows) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (std::uint64_t i = 0; i < rows.size(); ++i)
    for (std::uint64_t j : rows[i])
      if (j >= i) out.emplace_back(i, j);
  return out;
}

Graph grid_nd_one_by_one(const std::vector<std::uint64_t>& sizes, const std::vector<bool>& periodic) {
  auto cur = factor(sizes[0], periodic[0]);
  for (std::size_t w = 1; w < sizes.size(); ++w) {
    const std::uint64_t gn = cur.size();
    const auto h = factor(sizes[w], periodic[w]);
    std::vector<std::vector<std::uint64_t>> next(h.size() * gn);
    std::set<std::uint64_t> looped;
    auto add = [&](std::uint64_t u, std::uint64_t v) {
      if (u == v) {
        if (looped.insert(u).second) next[u].push_back(u);
        return;
      }
      next[u].push_back(v);
      next[v].push_back(u);
    };
    for (const auto& [a, b] : walk(h))
      for (std::uint64_t x = 0; x < gn; ++x) add(a * gn + x, b * gn + x);
    const auto eg = walk(cur);
    for (std::uint64_t s = 0; s < h.size(); ++s)
      for (const auto& [a, b] : eg) add(a + s * gn, b + s * gn);
    cur = std::move(next);
  }
  std::vector<std::string> names;
  std::vector<std::uint64_t> digits(sizes.size(), 0);
  for (std::uint64_t x = 0; x < cur.size(); ++x) {
    std::string name = sizes.size() == 1 ? "" : "(";
    for (std::size_t d = sizes.size(); d-- > 0;) name += std::to_string(digits[d]) + (d != 0 ? ", " : "");
    names.push_back(sizes.size() == 1 ? name : name + ")");
    for (std::size_t d = 0; d < sizes.size() && ++digits[d] == sizes[d]; ++d) digits[d] = 0;
  }
  Graph g(CompatibilityMode::strict);
  for (const auto& name : names) g.add_node(name, {});
  for (const auto& [a, b] : walk(cur)) g.add_edge(names[a], names[b], {});
  return g;
}

TEST(TupleGridBuilds, GridNdMatchesItsProductEdgesAddedOneByOne) {
  std::vector<std::pair<std::vector<std::uint64_t>, std::vector<bool>>> cases = {
      {{1}, {true}}, {{2}, {true}}, {{5}, {true}}, {{1, 1}, {true, true}}, {{2, 2}, {true, true}},
      {{3, 0, 2}, {false, false, false}}, {{3, 4}, {false, true}}, {{2, 3, 4}, {true, false, true}}, {{40, 30}, {false, false}},
      // No periodic dimension: rows of up to ten entries, sides of one among them, one side of 70
      // (rows grown past their inline room, strides past a byte).
      {{1, 1}, {false, false}}, {{1, 7}, {false, false}}, {{7, 1}, {false, false}}, {{2, 2, 2, 2, 2}, {false, false, false, false, false}},
      {{3, 1, 4, 1, 2}, {false, false, false, false, false}}, {{70, 3}, {false, false}}, {{3, 70}, {false, false}},
      {{2, 3, 1, 5}, {false, false, false, false}}};

  std::mt19937_64 rng(142);
  for (int k = 0; k < 250; ++k) {
    const std::size_t d = 1 + rng() % 3;
    std::vector<std::uint64_t> sizes;
    std::vector<bool> flags;
    for (std::size_t w = 0; w < d; ++w) {
      sizes.push_back(rng() % (d == 3 ? 5 : 9));
      flags.push_back(rng() % 2 == 0);
    }
    cases.emplace_back(sizes, flags);
  }
  std::mt19937_64 open_rng(1424);
  for (int k = 0; k < 80; ++k) {
    const std::size_t d = 2 + open_rng() % 4;
    std::vector<std::uint64_t> sizes;
    for (std::size_t w = 0; w < d; ++w) sizes.push_back(1 + open_rng() % (d <= 2 ? 12 : 4));
    cases.emplace_back(sizes, std::vector<bool>(d, false));
  }
  for (const auto& [sizes, flags] : cases) {
    std::string what = "grid_nd";
    for (std::size_t w = 0; w < sizes.size(); ++w) what += " " + std::to_string(sizes[w]) + (flags[w] ? "p" : "");
    const Graph built = Graph::grid_nd(CompatibilityMode::strict, sizes, flags);
    const Graph items = grid_nd_one_by_one(sizes, flags);
    expect_same_structure(built, items, false, what);
    EXPECT_EQ(built.revision(), items.node_count() + items.edge_count()) << what;
    EXPECT_EQ(operations(built), std::vector<std::string>{"grid_nd_bulk nodes=" + std::to_string(items.node_count())})
        << what;
    // A degree pass that trusts the self-loop flag counts a loop twice only when the flag is set.
    EXPECT_EQ(built.dense_degrees(), items.dense_degrees()) << what;
  }
}

// ---- the pieces ----

// A table made by inserting the distinct names one by one, first occurrences kept.
NodeTable inserted_one_by_one(const std::vector<std::string>& names) {
  NodeTable t;
  for (const auto& name : names)
    if (!t.slot_of(name)) t.insert_slot(name);
  return t;
}

void expect_same_table(const NodeTable& a, const NodeTable& b, const std::vector<std::string>& probes) {
  ASSERT_EQ(a.slot_count(), b.slot_count());
  EXPECT_EQ(a.live_names(), b.live_names());
  EXPECT_EQ(a.identity_prefix(), b.identity_prefix());
  EXPECT_EQ(a.indexed_count(), b.indexed_count());
  for (const auto& p : probes) EXPECT_EQ(a.slot_of(p), b.slot_of(p)) << p;
}

// Name lists with and without repeats: decimal heads that form an identity prefix, repeats of a
// prefix name and of an indexed name, near and far apart, in tables small and large enough for the
// grouped index fill.
std::vector<std::vector<std::string>> name_lists() {
  std::vector<std::vector<std::string>> lists = {
      {"0", "1", "2"}, {"0", "1", "0"}, {"0", "x", "0"}, {"1", "0"}, {"a", "b", "a"}, {"a", "a"}, {"0", "1", "x", "y", "x"}, {""}};
  std::mt19937_64 rng(143);
  for (int k = 0; k < 40; ++k) {
    const std::size_t n = k < 30 ? 1 + rng() % 60 : 20000 + rng() % 20000;
    std::vector<std::string> names;
    const std::size_t prefix = rng() % 3 == 0 ? rng() % (n + 1) : 0;
    for (std::size_t i = 0; i < n; ++i)
      names.push_back(i < prefix ? std::to_string(i) : "(" + std::to_string(rng() % (4 * n)) + ", " + std::to_string(i) + ")");
    if (k % 2 == 1) {
      // One repeat, of an earlier name anywhere before it.
      const std::size_t to = rng() % n, from = rng() % (to + 1);
      if (from != to) names[to] = names[from];
    }
    lists.push_back(std::move(names));
  }
  return lists;
}

TEST(TupleGridBuilds, NameRunsAreTheInsertsOneByOneAndRefuseRepeats) {
  for (const auto& names : name_lists()) {
    const bool distinct = std::set<std::string>(names.begin(), names.end()).size() == names.size();
    const auto run = NodeTable::from_name_run(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }, false);
    ASSERT_EQ(run.has_value(), distinct) << names.size();
    std::vector<std::string> probes(names.begin(), names.begin() + std::min<std::size_t>(names.size(), 300));
    probes.insert(probes.end(), {"absent", "99999999", "(1, 1"});
    if (run) expect_same_table(*run, inserted_one_by_one(names), probes);
    if (distinct) expect_same_table(NodeTable::from_names(names), inserted_one_by_one(names), probes);
  }
}

TEST(TupleGridBuilds, NodeBatchIntoAnEmptyStoreIsTheLoopOverItsNames) {
  for (const auto& names : name_lists()) {
    Graph fresh(CompatibilityMode::strict), items(CompatibilityMode::strict);
    std::vector<std::string> batch = names;
    fresh.extend_nodes_unrecorded(std::move(batch));
    for (const auto& name : names) items.add_node(name, {});
    expect_same_table(fresh.node_table(), items.node_table(), names);
    const std::size_t distinct = items.node_count();
    EXPECT_EQ(fresh.revision(), distinct);
    EXPECT_EQ(operations(fresh), std::vector<std::string>{"extend_nodes_unrecorded batch_node_count=" + std::to_string(distinct)});
    EXPECT_EQ(fresh.node_attr_maps().size(), distinct);
    EXPECT_EQ(fresh.adj_indices().size(), distinct);
  }
}

TEST(TupleGridBuilds, EntryRunsAreAppendsOneByOne) {
  using Map = qvx_classes::detail::FlatOrderedMap<std::uint64_t, int>;
  std::mt19937_64 rng(144);
  for (const std::size_t n : {0u, 1u, 7u, 5000u}) {
    std::vector<std::uint64_t> keys;
    std::set<std::uint64_t> seen;
    while (keys.size() < n)
      if (const std::uint64_t k = rng() % (8 * n + 1); seen.insert(k).second) keys.push_back(k);
    Map run, one;
    run.append_new(999999);
    one.append_new(999999);
    run.append_new_run(n, [&](std::size_t i) { return keys[i]; });
    for (const std::uint64_t k : keys) one.append_new(k);
    ASSERT_EQ(run.size(), one.size());
    for (std::size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run.at_position(i).first, one.at_position(i).first);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(run.index_of(keys[i]), std::optional<std::size_t>(i + 1));
    EXPECT_FALSE(run.index_of(8 * n + 2).has_value());
  }
}

TEST(TupleGridBuilds, TupleNameRunsSpellEachPoint) {
  const std::vector<std::vector<std::uint64_t>> shapes = {{1, 1}, {1, 5}, {5, 1}, {3, 11}, {2, 1, 3}, {12, 1, 1, 2}, {101, 3}};
  for (const auto& sides : shapes) {
    qvx_classes::detail::TupleNameRun run(sides);
    std::vector<std::uint64_t> at(sides.size(), 0);
    std::uint64_t count = 1;
    for (auto s : sides) count *= s;
    std::string_view before;
    std::string want_before;
    for (std::uint64_t p = 0; p < count; ++p) {
      std::string want = "(";
      for (std::size_t k = 0; k < at.size(); ++k) want += std::to_string(at[k]) + (k + 1 < at.size() ? ", " : ")");
      // The name handed out last is still readable up to this call.
      if (p > 0) ASSERT_EQ(before, want_before);
      before = run.next();
      ASSERT_EQ(before, want);
      want_before = want;
      for (std::size_t k = at.size(); k-- > 0;) {
        if (++at[k] < sides[k]) break;
        at[k] = 0;
      }
    }
  }
}

}  // namespace
