#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "classes/simple_graph_source.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx_classes::EdgeAttrStore;
using qvx_classes::InstallOutcome;
using qvx_classes::kNoSlot;
using qvx_classes::NodeTable;
using qvx_classes::Row;
using qvx_classes::RowTable;

std::vector<std::uint64_t> as_vec(qvx_classes::RowSpan s) { return {s.begin(), s.end()}; }

// Undirected a, b, c, d with edges a-b, a-c, b-d, c-d and a self-loop on c, each edge's map holding
// its own label, the way the Graph store keeps them.
struct SmallGraph {
  NodeTable nodes = NodeTable::from_names({"a", "b", "c", "d"});
  RowTable rows;
  EdgeAttrStore edges;

  SmallGraph() {
    rows.rows_mut().resize(4);
    add(0, 1);
    add(0, 2);
    add(1, 3);
    add(2, 3);
    add(2, 2);
  }
  void add(std::uint64_t u, std::uint64_t v) {
    rows.row_mut(u).push_back(v);
    if (u != v) rows.row_mut(v).push_back(u);
    AttrMap m;
    m.insert("label", CgseValue::from_string(std::to_string(u) + "-" + std::to_string(v)));
    edges.insert({std::min(u, v), std::max(u, v)}, std::move(m));
  }
  // Removes node b the way a store does: rows first, then the table leaves a hole.
  void remove_b() {
    for (std::uint64_t t : rows.row(1)) {
      auto& r = rows.row_mut(t);
      r.erase(std::find(r.begin(), r.end(), 1));
      edges.swap_remove({std::min<std::uint64_t>(1, t), std::max<std::uint64_t>(1, t)});
    }
    rows.row_mut(1).clear();
    nodes.remove("b");
  }
};

TEST(RowTable, RowsAtPositionsWithAndWithoutHoles) {
  SmallGraph g;
  EXPECT_EQ(as_vec(*row_at_position(g.nodes, g.rows, 0)), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_FALSE(g.rows.dense_rows_built());
  EXPECT_FALSE(row_at_position(g.nodes, g.rows, 4));
  g.remove_b();
  // Dense indices: a 0, c 1, d 2.
  EXPECT_EQ(as_vec(*row_at_position(g.nodes, g.rows, 0)), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(as_vec(*row_at_position(g.nodes, g.rows, 1)), (std::vector<std::uint64_t>{0, 2, 1}));
  EXPECT_EQ(as_vec(*row_at_position(g.nodes, g.rows, 2)), (std::vector<std::uint64_t>{1}));
  EXPECT_FALSE(row_at_position(g.nodes, g.rows, 3));
  EXPECT_TRUE(g.rows.dense_rows_built());
  g.rows.row_mut(0);
  EXPECT_FALSE(g.rows.dense_rows_built());
}

TEST(RowTable, DenseRowsRefuseEntriesNamingHoles) {
  SmallGraph g;
  g.nodes.remove("b");  // the rows still name b: a broken store
  try {
    (void)g.rows.dense_rows(g.nodes);
    FAIL() << "no throw";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    EXPECT_EQ(e.message(), "adj_indices entries are valid node slots");
  }
}

// A table without holes copies its rows as they are: every row entry for entry, short rows kept
// inline and long ones on the heap alike, empty rows included; and a hole afterwards still gives
// the renumbered rows.
TEST(RowTable, DenseRowsOfATableWithoutHolesAreItsRows) {
  std::mt19937_64 rng(41);
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{60}, std::size_t{500}}) {
    for (const std::size_t most : {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{40}}) {
      std::vector<std::string> names;
      for (std::size_t i = 0; i < n; ++i) names.push_back("n" + std::to_string(i));
      NodeTable nodes = NodeTable::from_names(names);
      RowTable rows;
      rows.rows_mut().resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t len = most == 0 ? 0 : rng() % (most + 1);
        for (std::size_t k = 0; k < len; ++k) rows.row_mut(i).push_back(static_cast<qvx_classes::RowEntry>(rng() % n));
      }
      const qvx_classes::DenseRows& dense = rows.dense_rows(nodes);
      ASSERT_EQ(dense.size(), n);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(as_vec(dense.row(i)), as_vec(rows.row(i))) << "n " << n << " row " << i;
      // The first node goes: the rows naming it lose it, the rest shift down by one.
      for (std::size_t i = 0; i < n; ++i) {
        auto& r = rows.row_mut(i);
        r.erase(std::remove(r.begin(), r.end(), qvx_classes::RowEntry{0}), r.end());
      }
      rows.row_mut(0).clear();
      nodes.remove("n0");
      const qvx_classes::DenseRows& holed = rows.dense_rows(nodes);
      ASSERT_EQ(holed.size(), n - 1);
      for (std::size_t i = 1; i < n; ++i) {
        std::vector<std::uint64_t> expected;
        for (const auto t : rows.row(i)) expected.push_back(t - 1);
        EXPECT_EQ(as_vec(holed.row(i - 1)), expected) << "n " << n << " row " << i;
      }
    }
  }
}

TEST(RowTable, DenseRowsRefuseEntriesPastTheSlots) {
  for (const bool holes : {false, true}) {
    SmallGraph g;
    if (holes) g.remove_b();
    g.rows.row_mut(3).push_back(4);  // no slot 4: a broken store
    try {
      (void)g.rows.dense_rows(g.nodes);
      FAIL() << "no throw";
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
      EXPECT_EQ(e.message(), "index out of bounds");
    }
    EXPECT_FALSE(g.rows.dense_rows_built());
  }
}

TEST(RowTable, EdgeAttrsAtPositions) {
  SmallGraph g;
  const AttrMap* ab = edge_attrs_at_positions(g.nodes, g.edges, 0, 1, false);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab, edge_attrs_at_positions(g.nodes, g.edges, 1, 0, false));
  EXPECT_EQ(ab->get("label")->as_string(), "0-1");
  EXPECT_EQ(edge_attrs_at_positions(g.nodes, g.edges, 0, 1, true), ab);
  EXPECT_EQ(edge_attrs_at_positions(g.nodes, g.edges, 1, 0, true), nullptr);
  EXPECT_EQ(edge_attrs_at_positions(g.nodes, g.edges, 0, 4, false), nullptr);
  g.remove_b();
  const AttrMap* cd = edge_attrs_at_positions(g.nodes, g.edges, 2, 1, false);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->get("label")->as_string(), "2-3");
  EXPECT_EQ(edge_attrs_at_positions(g.nodes, g.edges, 0, 3, false), nullptr);  // position = live count
}

TEST(RowTable, InstallOrdersRefusesMalformedRowsWithoutWriting) {
  SmallGraph g;
  ASSERT_EQ(as_vec(*row_at_position(g.nodes, g.rows, 0)), (std::vector<std::uint64_t>{1, 2}));
  g.remove_b();
  g.nodes.insert_slot("e");  // keeps the hole, so the dense rows are in play
  // Live slots a 0, c 2, d 3, e 4; rows given as positions into that list.
  g.rows.rows_mut().push_back({});
  const std::vector<std::uint64_t> live{0, 2, 3, 4};
  (void)g.rows.dense_rows(g.nodes);
  const std::vector<Row> same{{1}, {0, 2, 1}, {1}, {}};
  EXPECT_EQ(g.rows.install_orders(live, same), InstallOutcome::Unchanged);
  EXPECT_TRUE(g.rows.dense_rows_built());
  const std::vector<Row> bad[] = {
      {{1}, {0, 0, 1}, {1}, {}}, {{1}, {0, 2}, {1}, {}}, {{1}, {0, 2, 3}, {1}, {}},
      {{1}, {0, 2, 4}, {1}, {}}, {{1}, {0, 2, 1}, {1}},
      {{1}, {2, 1, 0}, {1}, {0}},  // a valid reorder of c, then a bad row
  };
  const auto before = g.rows.rows();
  for (const auto& b : bad) {
    EXPECT_EQ(g.rows.install_orders(live, b), InstallOutcome::Refused);
    EXPECT_EQ(g.rows.rows(), before);
  }
  EXPECT_TRUE(g.rows.dense_rows_built());
  EXPECT_EQ(g.rows.install_orders(live, {{1}, {1, 2, 0}, {1}, {}}), InstallOutcome::Changed);
  EXPECT_FALSE(g.rows.dense_rows_built());
  EXPECT_EQ(g.rows.row(2), (Row{2, 3, 0}));
}

TEST(RowTable, ReorderLikePutsKnownMembersFirst) {
  RowTable mine;
  mine.rows_mut() = {{1, 2, 3, 4}, {0}, {0}, {0}, {0}};
  // The other graph's slots: 0 <-> 0, 3 <-> 1, 1 <-> 2; this graph's 2 and 4 have no counterpart.
  const std::vector<Row> other{{1, 2, 7}, {0}, {0}};
  const std::vector<std::uint64_t> this_to_other{0, 2, kNoSlot, 1, kNoSlot};
  std::vector<std::uint64_t> other_to_this(8, kNoSlot);
  other_to_this[0] = 0;
  other_to_this[1] = 3;
  other_to_this[2] = 1;
  EXPECT_TRUE(mine.reorder_like({0, 1, 2, 3, 4}, this_to_other, other, other_to_this));
  EXPECT_EQ(mine.row(0), (Row{3, 1, 2, 4}));
  EXPECT_EQ(mine.row(1), (Row{0}));
  EXPECT_FALSE(mine.reorder_like({0, 1, 2, 3, 4}, this_to_other, other, other_to_this));
}

TEST(RowTable, NeighborNames) {
  SmallGraph g;
  EXPECT_TRUE(g.rows.neighbor_names(g.nodes, "zz").empty());
  EXPECT_EQ(g.rows.neighbor_names(g.nodes, "c"), (std::vector<std::string_view>{"a", "d", "c"}));
  RowTable di("index rows hold valid node slots");
  di.rows_mut() = {{9}};
  NodeTable one = NodeTable::from_names({"x"});
  try {
    (void)di.neighbor_names(one, "x");
    FAIL() << "no throw";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "index rows hold valid node slots");
  }
}

TEST(SimpleGraphSource, NodeAttrsThroughTheNameIndex) {
  NodeTable nodes = NodeTable::from_names({"a", "b"});
  std::vector<AttrMap> column(2);
  column[1].insert("color", CgseValue::from_string("red"));
  EXPECT_EQ(qvx_classes::node_attrs_in_column(nodes, column, "b")->get("color")->as_string(), "red");
  EXPECT_EQ(qvx_classes::node_attrs_in_column(nodes, column, "zz"), nullptr);
  column.pop_back();
  EXPECT_THROW((void)qvx_classes::node_attrs_in_column(nodes, column, "b"), qvx::Error);
}

}  // namespace
