// The stored map of an edge brought up to its owner's live dict (`caught_up`) before a merge, in
// the Graph and DiGraph stores: add_edge and the attributed batch, records and revision steps.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

AttrMap attrs(std::initializer_list<std::pair<const char*, CgseValue>> kv) {
  AttrMap m;
  for (const auto& [k, v] : kv) m.insert(k, v);
  return m;
}

std::string last_count(const auto& g) {
  const auto& r = g.runtime_policy().decision_log().records().back();
  for (const auto& t : r.evidence)
    if (t.signal.view() == "edge_attr_count") return std::string(t.observed_value.view());
  return "none";
}

std::size_t record_count(const auto& g) { return g.runtime_policy().decision_log().records().size(); }

// The store's add_edge with a caught-up map, found slots and all.
void add_caught_up(qvx_classes::Graph& g, std::string_view u, std::string_view v, AttrMap a, AttrMap* caught) {
  g.add_edge_found(u, 0, g.node_table().slot_of(u), v, 0, g.node_table().slot_of(v), std::move(a), caught);
}
void add_caught_up(qvx_classes::DiGraph& g, std::string_view u, std::string_view v, AttrMap a, AttrMap* caught) {
  g.add_edge_found(u, g.node_table().slot_of(u), v, g.node_table().slot_of(v), std::move(a), caught);
}

template <class Store>
class SimpleStoreCatchUp : public ::testing::Test {};
using Stores = ::testing::Types<qvx_classes::Graph, qvx_classes::DiGraph>;
TYPED_TEST_SUITE(SimpleStoreCatchUp, Stores);

TYPED_TEST(SimpleStoreCatchUp, AddEdgeMergesOverTheCaughtUpMapWithOneStep) {
  TypeParam g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}, {"gone", CgseValue::from_int(0)}}));
  const auto rev = g.revision();
  // The owner's dict: "gone" deleted, "x" added behind the store.
  AttrMap live = attrs({{"w", CgseValue::from_int(1)}, {"x", CgseValue::from_int(2)}});
  add_caught_up(g, "a", "b", attrs({{"y", CgseValue::from_int(3)}}), &live);
  EXPECT_EQ(*g.edge_attrs("a", "b"),
            attrs({{"w", CgseValue::from_int(1)}, {"x", CgseValue::from_int(2)}, {"y", CgseValue::from_int(3)}}));
  EXPECT_EQ(last_count(g), "3");
  EXPECT_EQ(g.revision(), rev + 1);  // catch-up and merge: one step
  // A catch-up alone is a change (one step); a catch-up to what is stored is none.
  AttrMap same_again = *g.edge_attrs("a", "b");
  add_caught_up(g, "a", "b", AttrMap(), &same_again);
  EXPECT_EQ(g.revision(), rev + 1);
  AttrMap emptied;
  add_caught_up(g, "a", "b", AttrMap(), &emptied);
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_TRUE(g.edge_attrs("a", "b")->empty());
  EXPECT_EQ(last_count(g), "0");
  // Without one, the merge is as it always was.
  add_caught_up(g, "a", "b", attrs({{"z", CgseValue::from_int(1)}}), nullptr);
  EXPECT_EQ(last_count(g), "1");
  EXPECT_EQ(g.revision(), rev + 3);
}

TYPED_TEST(SimpleStoreCatchUp, NewEdgeIgnoresNoCaughtUpMapAndHolesKeepIt) {
  TypeParam g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  g.add_edge("c", "d", {});
  g.remove_node("c");  // a hole: the insertion goes the hashed way
  AttrMap live = attrs({{"k", CgseValue::from_int(5)}});
  const auto rev = g.revision();
  if constexpr (std::is_same_v<TypeParam, qvx_classes::Graph>)
    g.add_edge_hashed("a", qvx_classes::NodeTable::name_hash("a"), "b", qvx_classes::NodeTable::name_hash("b"), {},
                      &live);
  else
    g.add_edge("a", "b", {}, &live);
  EXPECT_EQ(*g.edge_attrs("a", "b"), attrs({{"k", CgseValue::from_int(5)}}));
  EXPECT_EQ(last_count(g), "1");
  EXPECT_GE(g.revision(), rev + 1);
}

TYPED_TEST(SimpleStoreCatchUp, BatchCatchesUpTheFirstItemOfAnEdgeAndRecordsOnlyRealMerges) {
  TypeParam g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  g.add_edge("b", "c", {});
  const auto rev = g.revision();
  const auto records = record_count(g);
  // The owner's dict of (a, b) says {w: 2}; the items merge what it says already.
  std::vector<std::tuple<std::string, std::string, AttrMap>> items;
  items.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  items.emplace_back("a", "b", AttrMap());
  std::vector<std::pair<std::size_t, AttrMap>> caught;
  caught.emplace_back(0, attrs({{"w", CgseValue::from_int(2)}}));
  g.extend_attr_edges_unrecorded(std::move(items), std::span<std::pair<std::size_t, AttrMap>>(caught));
  EXPECT_EQ(*g.edge_attrs("a", "b"), attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_EQ(record_count(g), records);  // nothing the owner shows changed
  EXPECT_EQ(g.revision(), rev + 1);     // but the store did
  // A real merge after a catch-up: one record, one step for both; later items merge on top.
  std::vector<std::tuple<std::string, std::string, AttrMap>> more;
  more.emplace_back("b", "c", attrs({{"x", CgseValue::from_int(1)}}));
  more.emplace_back("b", "c", attrs({{"y", CgseValue::from_int(1)}}));
  more.emplace_back("c", "e", AttrMap());
  std::vector<std::pair<std::size_t, AttrMap>> caught_bc;
  caught_bc.emplace_back(0, attrs({{"q", CgseValue::from_int(9)}}));
  g.extend_attr_edges_unrecorded(std::move(more), std::span<std::pair<std::size_t, AttrMap>>(caught_bc));
  EXPECT_EQ(*g.edge_attrs("b", "c"),
            attrs({{"q", CgseValue::from_int(9)}, {"x", CgseValue::from_int(1)}, {"y", CgseValue::from_int(1)}}));
  EXPECT_EQ(record_count(g), records + 1);
}

}  // namespace
