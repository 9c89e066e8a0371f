// The weighted searches' rows read in place through the store's weight picture must give, entry by
// entry and bit for bit, what the same rows give reading each edge's attribute map; and a picture
// must never outlive the weights it was read from (changed weights, removed and re-added edges,
// a store replaced by a fresh one at the same address, a copy).

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_settle.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using qvx::algo::BellmanFordWeightRule;
using qvx::algo::DijkstraWeightRule;
using qvx::algo::ForwardRowSide;
using qvx::algo::PredecessorRowSide;
using qvx::algo::SimpleWeightRows;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using weight_attrs_test::kInf;
using weight_attrs_test::kNaN;

// The rows as they read before pictures: every weight from the edge's map.
template <class Rule>
struct MapsOnly : Rule {
  template <class Store>
  static decltype(Rule::picture(std::declval<const Store&>(), std::string_view(), false)) picture(const Store&,
                                                                                                  std::string_view,
                                                                                                  bool) {
    return nullptr;
  }
  template <class Store>
  static decltype(Rule::row_picture(std::declval<const Store&>(), std::string_view(), false, false)) row_picture(
      const Store&, std::string_view, bool, bool) {
    return nullptr;
  }
};

struct GraphCase {
  const char* what;
  unsigned seed;
  int n, edges;
  bool odd_values;  // texts, truth values, NaN, +inf, negatives and missing weights among the numbers
  bool holes;       // a node removed after the edges are in
};

const std::vector<GraphCase> kCases{
    {"integers", 1, 40, 150, false, false},
    {"odd values", 2, 60, 300, true, false},
    {"dense, odd values", 3, 30, 400, true, false},
    {"a node removed", 4, 50, 200, true, true},
};

AttrMap random_weight(std::mt19937& rng, bool odd) {
  std::uniform_int_distribution<int> kind(0, odd ? 9 : 1);
  switch (kind(rng)) {
    case 0: return weight_attrs_test::wi(std::uniform_int_distribution<int>(0, 9)(rng));
    case 1: return weight_attrs_test::wf(std::uniform_real_distribution<double>(0.0, 5.0)(rng));
    case 2: return weight_attrs_test::wf(kInf);
    case 3: return weight_attrs_test::wf(-std::uniform_real_distribution<double>(0.1, 2.0)(rng));
    case 4: return weight_attrs_test::wi(-3);
    case 5: return weight_attrs_test::wf(kNaN);
    case 6: return weight_attrs_test::w(CgseValue::from_bool(true));
    case 7: return weight_attrs_test::w(CgseValue::from_string("2.5"));
    case 8: return AttrMap();  // no weight: 1
    default: return weight_attrs_test::w(CgseValue::from_string("not a number"));
  }
}

template <class Store>
void fill(Store& g, const GraphCase& c, unsigned salt = 0) {
  std::mt19937 rng(c.seed * 7919u + salt);
  std::uniform_int_distribution<int> node(0, c.n - 1);
  for (int i = 0; i < c.n; ++i) g.add_node(std::to_string(i), AttrMap());
  for (int e = 0; e < c.edges; ++e) g.add_edge(std::to_string(node(rng)), std::to_string(node(rng)), random_weight(rng, c.odd_values));
  if (c.holes) g.remove_node("3");
}

template <class W>
bool same_bits(const W& a, const W& b) {
  return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value) && a.use == b.use &&
         a.integral == b.integral && a.exact == b.exact;
}

// Every row entry of `rows` against the maps-only rows of the same store, both read in place.
template <class Store, class Side, class Rule>
void expect_rows_read_as_maps(const Store& g, const char* what) {
  const SimpleWeightRows<Store, Side, Rule> pictured(g, "w");
  const SimpleWeightRows<Store, Side, MapsOnly<Rule>> maps(g, "w");
  pictured.read_in_place();
  maps.read_in_place();
  for (std::uint64_t u = 0; u < g.node_count(); ++u) {
    std::vector<std::pair<std::uint64_t, decltype(Rule::read(nullptr, ""))>> a, b;
    pictured.row(u, [&](std::uint64_t v, auto w) { return a.emplace_back(v, w), true; });
    maps.row(u, [&](std::uint64_t v, auto w) { return b.emplace_back(v, w), true; });
    ASSERT_EQ(a.size(), b.size()) << what << " row " << u;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].first, b[k].first) << what << " row " << u;
      EXPECT_TRUE(same_bits(a[k].second, b[k].second)) << what << " row " << u << " entry " << k;
    }
  }
}

template <class Store>
void expect_all_rows_read_as_maps(const Store& g, const char* what) {
  expect_rows_read_as_maps<Store, ForwardRowSide<Store>, DijkstraWeightRule>(g, what);
  expect_rows_read_as_maps<Store, ForwardRowSide<Store>, BellmanFordWeightRule>(g, what);
  if constexpr (std::is_same_v<Store, DiGraph>) {
    expect_rows_read_as_maps<Store, PredecessorRowSide, DijkstraWeightRule>(g, what);
    expect_rows_read_as_maps<Store, PredecessorRowSide, BellmanFordWeightRule>(g, what);
  }
}

template <class Store>
void expect_settled_the_same(const Store& g, const char* what) {
  using Pictured = SimpleWeightRows<Store>;
  using Maps = SimpleWeightRows<Store, ForwardRowSide<Store>, MapsOnly<DijkstraWeightRule>>;
  for (std::uint32_t s = 0; s < g.node_count(); s += 7) {
    const auto a = qvx::algo::detail::settle_from(Pictured(g, "w"), std::span<const std::uint32_t>(&s, 1), kInf, std::nullopt);
    const auto b = qvx::algo::detail::settle_from(Maps(g, "w"), std::span<const std::uint32_t>(&s, 1), kInf, std::nullopt);
    ASSERT_EQ(a.entries.size(), b.entries.size()) << what << " from " << s;
    for (std::size_t k = 0; k < a.entries.size(); ++k) {
      EXPECT_EQ(a.entries[k].node, b.entries[k].node) << what << " from " << s;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.entries[k].distance), std::bit_cast<std::uint64_t>(b.entries[k].distance))
          << what << " from " << s;
      EXPECT_EQ(a.entries[k].integral, b.entries[k].integral) << what << " from " << s;
      EXPECT_EQ(a.entries[k].parent, b.entries[k].parent) << what << " from " << s;
    }
    EXPECT_EQ(a.exact.size(), b.exact.size()) << what;
    EXPECT_EQ(a.unusable.has_value(), b.unusable.has_value()) << what << " from " << s;
  }
}

template <class Store>
void run_case(const GraphCase& c) {
  Store g(CompatibilityMode::strict);
  fill(g, c);
  expect_all_rows_read_as_maps(g, c.what);  // builds the pictures
  expect_all_rows_read_as_maps(g, c.what);  // reads the kept ones
  expect_settled_the_same(g, c.what);
}

TEST(WeightPicture, RowsReadAsTheMapsGraph) {
  for (const GraphCase& c : kCases) run_case<Graph>(c);
}
TEST(WeightPicture, RowsReadAsTheMapsDiGraph) {
  for (const GraphCase& c : kCases) run_case<DiGraph>(c);
}

// Every row in reverse order (a revision step): a kept row picture would still list the former order.
void reverse_rows(Graph& g) {
  std::vector<qvx_classes::Row> rows(g.node_count());
  for (std::uint64_t u = 0; u < g.node_count(); ++u)
    if (const auto r = g.row_at_position(u))
      for (std::size_t k = r->size(); k-- > 0;) rows[u].push_back((*r)[k]);
  ASSERT_TRUE(g.set_row_orders(rows));
}
void reverse_rows(DiGraph& g) {
  std::vector<qvx_classes::Row> succ(g.node_count()), pred(g.node_count());
  for (std::uint64_t u = 0; u < g.node_count(); ++u) {
    const auto s = qvx_classes::row_at_position(g.node_table(), g.succ_rows(), u);
    const auto p = qvx_classes::row_at_position(g.node_table(), g.pred_rows(), u);
    for (std::size_t k = s->size(); k-- > 0;) succ[u].push_back((*s)[k]);
    for (std::size_t k = p->size(); k-- > 0;) pred[u].push_back((*p)[k]);
  }
  ASSERT_TRUE(g.set_row_orders(succ, pred));
}

// Each change to the weights, then the rows again: a kept picture of the former weights would show.
template <class Store>
void run_changes() {
  const GraphCase c{"changes", 9, 40, 160, true, false};
  Store g(CompatibilityMode::strict);
  fill(g, c);
  expect_all_rows_read_as_maps(g, "first");
  g.add_edge("0", "1", weight_attrs_test::wi(7));  // an existing or a new edge, new weight
  expect_all_rows_read_as_maps(g, "add_edge with data");
  g.add_edge("0", "1", weight_attrs_test::wf(0.25));
  expect_all_rows_read_as_maps(g, "the same edge again");
  ASSERT_TRUE(g.remove_edge("0", "1"));
  expect_all_rows_read_as_maps(g, "removed");
  g.add_edge("0", "1", weight_attrs_test::wi(3));
  expect_all_rows_read_as_maps(g, "re-added");
  const std::uint64_t unturned = g.revision();
  reverse_rows(g);
  ASSERT_GT(g.revision(), unturned);
  expect_all_rows_read_as_maps(g, "rows reversed");
  {
    const Store copy = g.clone();
    expect_all_rows_read_as_maps(copy, "a copy");
  }
  g.add_edge("1", "2", weight_attrs_test::wi(11));
  expect_all_rows_read_as_maps(g, "after the copy");
  // A fresh store moved in at the same address restarts the revision count: built up again to
  // the same revision with other weights, it must not meet the pictures of the former contents.
  const std::uint64_t before = g.revision();
  g = Store(CompatibilityMode::strict);
  fill(g, c, 1);
  while (g.revision() < before) g.add_node("pad" + std::to_string(g.revision()), AttrMap());
  expect_all_rows_read_as_maps(g, "replaced");
  g.clear_edges();
  expect_all_rows_read_as_maps(g, "edges cleared");
}

TEST(WeightPicture, ChangesAreSeenGraph) { run_changes<Graph>(); }
TEST(WeightPicture, ChangesAreSeenDiGraph) { run_changes<DiGraph>(); }

TEST(WeightPicture, HolesAndMissesGiveNone) {
  Graph g(CompatibilityMode::strict);
  fill(g, kCases[0]);
  EXPECT_EQ(qvx::algo::dijkstra_weight_picture(g, "w", false), nullptr);  // nothing kept yet
  const auto built = qvx::algo::dijkstra_weight_picture(g, "w", true);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->size(), g.edge_count());
  EXPECT_EQ(qvx::algo::dijkstra_weight_picture(g, "w", false), built);
  EXPECT_EQ(qvx::algo::dijkstra_weight_picture(g, "other", false), nullptr);
  g.remove_node("0");
  EXPECT_EQ(qvx::algo::dijkstra_weight_picture(g, "w", true), nullptr);
}

std::shared_ptr<const qvx::algo::DijkstraRowPicture> forward_row_picture(const Graph& g, bool build) {
  return qvx::algo::dijkstra_row_picture(g, "w", build);
}
std::shared_ptr<const qvx::algo::DijkstraRowPicture> forward_row_picture(const DiGraph& g, bool build) {
  return qvx::algo::dijkstra_row_picture(g, "w", false, build);
}

// A search that may not build pictures reads the same rows through the maps and leaves nothing
// kept; a picture kept before is still read; the guard ends with its scope.
template <class Store>
void run_one_off() {
  for (const GraphCase& c : kCases) {
    if (c.holes) continue;
    Store g(CompatibilityMode::strict);
    fill(g, c);
    {
      const qvx::algo::OneOffStoreSearches one_off;
      EXPECT_FALSE(qvx::algo::OneOffStoreSearches::pictures_allowed());
      expect_all_rows_read_as_maps(g, c.what);
      EXPECT_EQ(qvx::algo::dijkstra_weight_picture(g, "w", true), nullptr) << c.what;
      EXPECT_EQ(forward_row_picture(g, true), nullptr) << c.what;
      {
        const qvx::algo::OneOffStoreSearches inactive(false);
        EXPECT_FALSE(qvx::algo::OneOffStoreSearches::pictures_allowed());
      }
    }
    EXPECT_TRUE(qvx::algo::OneOffStoreSearches::pictures_allowed());
    const auto built = forward_row_picture(g, true);
    ASSERT_NE(built, nullptr) << c.what;
    std::uint64_t entries = 0;
    for (std::uint64_t u = 0; u < g.node_count(); ++u) entries += ForwardRowSide<Store>::row(g, u)->size();
    EXPECT_EQ(built->entries.size(), entries) << c.what;
    const qvx::algo::OneOffStoreSearches one_off;
    EXPECT_EQ(forward_row_picture(g, false), built) << c.what;
    expect_all_rows_read_as_maps(g, c.what);
  }
}

TEST(WeightPicture, OneOffSearchesBuildNoPictureGraph) { run_one_off<Graph>(); }
TEST(WeightPicture, OneOffSearchesBuildNoPictureDiGraph) { run_one_off<DiGraph>(); }

}  // namespace
