// The short sort of the row passes against std::sort on runs of every short length, with equal
// entries and entries on both sides of 2^31 and up to the largest slot. Copies of the flat edge stores and the keyed stores' rows, which load the values' blocks and the
// rows' blocks some entries ahead and share every attribute map's body with the source: the copy
// holds the source's entries in order with the same lookups (also while the source still has
// entries appended without their index), a write through either side never shows in the other,
// and either side may be dropped, moved over or cleared while the other lives on. The MultiGraph
// store's clone and both MultiDiGraph copies are checked against the source's state, and the
// MultiDiGraph's full copy against clone() then canonicalize_pred_rows(), on seeded tables of
// multigraphs with parallel edges of different weights, removed edges and nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "classes/detail/row_copies.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::EdgeAttrStore;
using qvx_classes::KeyedCell;
using qvx_classes::SlotPair;

AttrMap weight_map(double w) {
  AttrMap a;
  a.insert("w", CgseValue::from_float(w));
  return a;
}

// The weight a map holds, or none.
std::optional<double> weight_of(const AttrMap& a) {
  const CgseValue* v = a.get("w");
  if (v == nullptr || !v->is_float()) return std::nullopt;
  return v->as_float();
}

using Entry = std::tuple<std::uint64_t, std::uint64_t, std::optional<double>, std::size_t>;
std::vector<Entry> entries_of(const EdgeAttrStore& s) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto e = s.at_position(i);
    out.emplace_back(e.first.first, e.first.second, weight_of(e.second), e.second.size());
  }
  return out;
}

// `count` distinct pairs, every third one without attributes; the last `unindexed` appended
// without their index.
EdgeAttrStore filled_store(std::size_t count, std::size_t unindexed, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  EdgeAttrStore s;
  std::size_t i = 0;
  for (; i + unindexed < count; ++i) {
    const auto [pos, fresh] = s.try_emplace(SlotPair{i, (i * 7919) % 100003});
    if (fresh && i % 3 != 0) *pos = weight_map(static_cast<double>(rng() % 1000) / 8.0);
  }
  s.reserve_entries(count);
  for (; i < count; ++i) {
    s.append_new(SlotPair{i, (i * 7919) % 100003});
    if (i % 3 != 0) s.value_at_position(i) = weight_map(static_cast<double>(rng() % 1000) / 8.0);
  }
  return s;
}

TEST(StoreCopySharing, EdgeStoreCopyKeepsOrderAndLookups) {
  struct Case {
    std::size_t count;
    std::size_t unindexed;
  };
  // Sizes from empty past the block size that is advised for huge pages (2^18 entries of 16 bytes).
  const Case cases[] = {{0, 0}, {1, 0}, {1, 1}, {17, 0}, {17, 9}, {1000, 0}, {1000, 1000}, {300000, 0}, {300000, 5000}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.count) + " entries, " + std::to_string(c.unindexed) + " unindexed";
    const EdgeAttrStore src = filled_store(c.count, c.unindexed, c.count);
    const auto want = entries_of(src);
    EdgeAttrStore copy(src);
    EXPECT_EQ(entries_of(copy), want) << what;
    for (std::size_t i = 0; i < c.count; i += 1 + c.count / 500) {
      const SlotPair key = src.key_at_position(i);
      EXPECT_EQ(copy.index_of(key), std::optional<std::size_t>(i)) << what << " at " << i;
    }
    EXPECT_FALSE(copy.index_of(SlotPair{c.count + 5, 1}).has_value()) << what;
    // A new pair goes in after the copied ones; the source does not see it.
    const auto [pos, fresh] = copy.try_emplace(SlotPair{c.count + 5, 1});
    EXPECT_TRUE(fresh) << what;
    EXPECT_EQ(copy.size(), c.count + 1) << what;
    EXPECT_EQ(copy.index_of(SlotPair{c.count + 5, 1}), std::optional<std::size_t>(c.count)) << what;
    EXPECT_EQ(src.size(), c.count) << what;
    EXPECT_FALSE(src.index_of(SlotPair{c.count + 5, 1}).has_value()) << what;
    EXPECT_EQ(entries_of(src), want) << what;
  }
}

TEST(StoreCopySharing, EdgeStoreWritesStayOnTheirSideAndEitherSideMayGo) {
  const std::size_t n = 2000;
  EdgeAttrStore src = filled_store(n, 100, 3);
  const auto before = entries_of(src);
  std::optional<EdgeAttrStore> copy(std::in_place, src);
  // Through the copy: a weight changed in place, a map replaced, a map cleared, a pair removed.
  copy->value_at_position(1).insert("w", CgseValue::from_float(-1.0));
  copy->value_at_position(2) = weight_map(-2.0);
  copy->value_at_position(4).clear();
  ASSERT_TRUE(copy->swap_erase(src.key_at_position(5)).has_value());
  EXPECT_EQ(entries_of(src), before);
  EXPECT_EQ(weight_of(copy->at_position(1).second), std::optional<double>(-1.0));
  EXPECT_EQ(weight_of(copy->at_position(2).second), std::optional<double>(-2.0));
  EXPECT_EQ(copy->at_position(4).second.size(), 0u);
  // Through the source.
  auto copied = entries_of(*copy);
  src.value_at_position(7).insert("w", CgseValue::from_float(-7.0));
  src.value_at_position(8).insert("x", CgseValue::from_int(8));
  EXPECT_EQ(entries_of(*copy), copied);
  // The source moved over by an unrelated store: the copy keeps its maps.
  auto src_now = entries_of(src);
  EdgeAttrStore other = filled_store(50, 0, 9);
  const auto other_entries = entries_of(other);
  EdgeAttrStore keep(*copy);
  *copy = std::move(other);
  EXPECT_EQ(entries_of(*copy), other_entries);
  EXPECT_EQ(copy->index_of(SlotPair{std::get<0>(other_entries[7]), std::get<1>(other_entries[7])}),
            std::optional<std::size_t>(7));
  EXPECT_EQ(entries_of(keep), copied);
  EXPECT_EQ(entries_of(src), src_now);
  // The copy's copy dropped, then the source cleared: what is left still reads its own maps.
  copy.reset();
  EXPECT_EQ(entries_of(keep), copied);
  EdgeAttrStore second(src);
  src.clear();
  EXPECT_EQ(entries_of(second), src_now);
  EXPECT_EQ(entries_of(keep), copied);
}

TEST(StoreCopySharing, RowRunSortMatchesStdSort) {
  using qvx_classes::RowEntry;
  std::mt19937_64 rng(17);
  // Value ranges: small (many equal entries), wide, straddling 2^31, at the top of the slot range.
  const std::pair<RowEntry, RowEntry> ranges[] = {
      {0, 3}, {0, 1000000}, {0x7FFFFFF0u, 0x80000010u}, {0xFFFFFFF0u, 0xFFFFFFFEu}, {0, 0xFFFFFFFEu}};
  for (const auto& [lo, hi] : ranges) {
    for (std::size_t n = 0; n <= 40; ++n) {
      for (int rep = 0; rep < 6; ++rep) {
        std::vector<RowEntry> run(n);
        for (auto& x : run) x = lo + static_cast<RowEntry>(rng() % (std::uint64_t{hi} - lo + 1));
        if (rep == 4) std::sort(run.begin(), run.end());
        if (rep == 5) std::sort(run.rbegin(), run.rend());
        std::vector<RowEntry> want = run, scratch(n + 1);
        std::sort(want.begin(), want.end());
        qvx_classes::detail::sort_row_run(run.data(), n, scratch.data());
        EXPECT_EQ(run, want) << "n " << n << " range " << lo << ".." << hi << " rep " << rep;
      }
    }
  }
}

// A keyed store's state as its readers see it: nodes in order, rows (by name, with each pair's keys
// in order) and the edge store in position order with each keyed edge's weight.
using KeyedRows = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::uint64_t>>>>>;
using Cells = std::vector<std::tuple<std::uint64_t, std::uint64_t, std::vector<std::pair<std::uint64_t, std::optional<double>>>>>;

template <class Table, class Rows>
KeyedRows rows_by_name(const Table& nodes, const Rows& rows) {
  KeyedRows out;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    const auto owner = nodes.name_in_slot(s);
    if (!owner) continue;
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> members;
    for (const auto& [t, keys] : rows[s]) members.emplace_back(std::string(*nodes.name_in_slot(t)), keys.keys());
    out.emplace_back(std::string(*owner), std::move(members));
  }
  return out;
}

template <class Store>
Cells cells_of(const Store& edges) {
  Cells out;
  for (const auto& [pair, cell] : edges) {
    std::vector<std::pair<std::uint64_t, std::optional<double>>> keyed;
    cell.for_each([&](std::uint64_t k, const AttrMap& a) { keyed.emplace_back(k, weight_of(a)); });
    out.emplace_back(pair.first, pair.second, std::move(keyed));
  }
  return out;
}

std::vector<std::string> names_of(std::vector<std::string_view> v) { return {v.begin(), v.end()}; }

// A multigraph of either class: random pairs, a parallel edge of another weight on some, explicit
// keys past the counter, removed edges and, on some seeds, removed nodes (holes).
template <class Store>
Store random_multigraph(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Store g(CompatibilityMode::strict);
  const std::uint64_t n = 1 + rng() % 40;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  for (const auto& x : names) g.add_node(x, {});
  const std::uint64_t m = rng() % (5 * n + 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    const auto& u = names[rng() % n];
    const auto& v = rng() % 15 == 0 ? u : names[rng() % n];
    const double w = static_cast<double>(rng() % 100) / 4.0;
    g.add_edge(u, v, rng() % 7 == 0 ? std::optional<std::uint64_t>(5 + rng() % 4) : std::nullopt,
               rng() % 5 == 0 ? AttrMap{} : weight_map(w));
    if (rng() % 3 == 0) g.add_edge(u, v, std::nullopt, weight_map(-1.0 - w));
  }
  for (std::uint64_t k = 0; k < m / 8; ++k) g.remove_edge(names[rng() % n], names[rng() % n], std::nullopt);
  if (seed % 3 == 0)
    for (std::uint64_t k = 0; k < 1 + n / 8; ++k) g.remove_node(names[rng() % n]);
  return g;
}

// The first keyed edge of the edge store with a weight, set to `w` through `g`; false when none.
template <class Store>
bool reweight_first(Store& g, double w) {
  for (const auto& e : g.edges_ordered())
    if (e.attrs && weight_of(*e.attrs)) return g.replace_edge_attrs(e.u, e.v, e.key, weight_map(w));
  return false;
}

TEST(StoreCopySharing, MultiGraphCloneKeepsEveryPartOfTheSource) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const std::string what = "seed " + std::to_string(seed);
    auto src = random_multigraph<qvx_classes::MultiGraph>(seed);
    const auto nodes = names_of(src.nodes_ordered());
    const auto rows = rows_by_name(src.nodes(), src.adjacency());
    const auto cells = cells_of(src.edge_store());
    std::optional<qvx_classes::MultiGraph> copy(std::in_place, src.clone());
    EXPECT_EQ(names_of(copy->nodes_ordered()), nodes) << what;
    EXPECT_EQ(rows_by_name(copy->nodes(), copy->adjacency()), rows) << what;
    EXPECT_EQ(cells_of(copy->edge_store()), cells) << what;
    EXPECT_EQ(copy->edge_count(), src.edge_count()) << what;
    EXPECT_EQ(copy->key_total(), src.key_total()) << what;
    EXPECT_EQ(copy->revision(), src.revision()) << what;
    EXPECT_TRUE(copy->runtime_policy().decision_log().records().empty()) << what;
    // The next edge without a key gets the same key in both.
    if (!nodes.empty()) {
      auto probe = src.clone();
      const auto got = copy->add_edge(nodes[0], nodes.back(), std::nullopt, {});
      const auto want = probe.add_edge(nodes[0], nodes.back(), std::nullopt, {});
      ASSERT_TRUE(std::holds_alternative<std::uint64_t>(got) && std::holds_alternative<std::uint64_t>(want)) << what;
      EXPECT_EQ(std::get<std::uint64_t>(got), std::get<std::uint64_t>(want)) << what;
    }
    const auto copied = cells_of(copy->edge_store());
    // Writes through either side stay there; the source dropped, the copy keeps its maps.
    if (reweight_first(src, 1000.0)) {
      EXPECT_EQ(cells_of(copy->edge_store()), copied) << what;
    }
    auto again = copy->clone();
    if (reweight_first(*copy, -1000.0)) {
      EXPECT_NE(cells_of(copy->edge_store()), copied) << what;
    }
    src = qvx_classes::MultiGraph(CompatibilityMode::strict);
    copy.reset();
    EXPECT_EQ(cells_of(again.edge_store()), copied) << what;
  }
}

TEST(StoreCopySharing, MultiDiGraphCopiesKeepEveryPartOfTheSource) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const std::string what = "seed " + std::to_string(seed);
    auto src = random_multigraph<qvx_classes::MultiDiGraph>(seed);
    const auto nodes = names_of(src.nodes_ordered());
    const auto succ = rows_by_name(src.node_table(), src.succ_rows());
    const auto cells = cells_of(src.edge_store());
    auto plain = src.clone();
    auto stepped = src.clone();
    stepped.canonicalize_pred_rows();
    auto full = src.clone_canonical();
    EXPECT_EQ(rows_by_name(plain.node_table(), plain.pred_rows()), rows_by_name(src.node_table(), src.pred_rows())) << what;
    for (const auto* c : {&plain, &full}) {
      EXPECT_EQ(names_of(c->nodes_ordered()), nodes) << what;
      EXPECT_EQ(rows_by_name(c->node_table(), c->succ_rows()), succ) << what;
      EXPECT_EQ(cells_of(c->edge_store()), cells) << what;
      EXPECT_EQ(c->edge_count(), src.edge_count()) << what;
      EXPECT_EQ(c->revision(), src.revision()) << what;
    }
    EXPECT_EQ(rows_by_name(full.node_table(), full.pred_rows()), rows_by_name(stepped.node_table(), stepped.pred_rows()))
        << what;
    // Writes through either side stay there, and dropping the source leaves both copies whole.
    if (reweight_first(full, 1000.0)) {
      EXPECT_EQ(cells_of(src.edge_store()), cells) << what;
      EXPECT_EQ(cells_of(plain.edge_store()), cells) << what;
    }
    const auto full_now = cells_of(full.edge_store());
    if (reweight_first(src, -1000.0)) {
      EXPECT_EQ(cells_of(plain.edge_store()), cells) << what;
    }
    src = qvx_classes::MultiDiGraph(CompatibilityMode::strict);
    EXPECT_EQ(cells_of(plain.edge_store()), cells) << what;
    EXPECT_EQ(cells_of(full.edge_store()), full_now) << what;
  }
}

}  // namespace
