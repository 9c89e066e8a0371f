// add_edge_found, the entry that takes the endpoints' slots the caller already found, leaves the
// MultiGraph store exactly as add_edge by names does: keys, rows, revision, records.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "multigraph_store_test_util.hpp"

namespace {

using mg_test::AttrMap;
using mg_test::fresh;
using mg_test::ints;
using qvx_classes::MultiGraph;

// One edge addition, replayed on both stores. Without a key the store chooses one.
struct Step {
  const char* u;
  const char* v;
  std::optional<std::uint64_t> key;
  AttrMap attrs;
};

// Names and maps are copied out of the walk, so two stores compare by value and in walk order, not
// by where their maps live.
std::vector<std::tuple<std::string, std::string, std::uint64_t, AttrMap>> edges(const MultiGraph& g) {
  std::vector<std::tuple<std::string, std::string, std::uint64_t, AttrMap>> out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v), e.key, *e.attrs);
  return out;
}

// Records without their wall-clock stamps.
std::vector<qvx::runtime::DecisionRecord> records(const MultiGraph& g) {
  auto rs = g.runtime_policy().decision_log().records().to_vector();
  for (auto& r : rs) r.ts_unix_ms = 0;
  return rs;
}

TEST(MultiGraphStoreFound, MatchesAddEdgeByNames) {
  // The first two steps get keys 0 and 1; the reversed pair b, a with key 0 then merges into the
  // first edge.
  const std::vector<Step> steps = {
      {"a", "b", std::nullopt, {}},    {"a", "b", std::nullopt, ints({{"w", 1}})},
      {"b", "a", 0, ints({{"w", 2}})}, {"b", "a", 0, ints({{"w", 2}})},  // unchanged merge
      {"c", "c", std::nullopt, {}},    {"c", "d", 7, {}},
      {"d", "a", std::nullopt, {}},    {"e", "e", 3, ints({{"x", 1}})},
  };
  MultiGraph by_name = fresh(), found = fresh();
  for (const Step& s : steps) {
    const auto ka = by_name.add_edge(s.u, s.v, s.key, s.attrs);
    const auto& t = found.node_table();
    // Slots are looked up anew at each step, since the step before may have added a node: "b" has
    // none at the first step but has one at the second. For c-c and e-e both ends are the same new
    // name, absent in both lookups, yet one node must result.
    const auto kb = found.add_edge_found(s.u, t.slot_of(s.u), s.v, t.slot_of(s.v), s.key, s.attrs);
    ASSERT_EQ(std::get<std::uint64_t>(ka), std::get<std::uint64_t>(kb)) << s.u << "-" << s.v;
    EXPECT_EQ(by_name.revision(), found.revision());
  }
  EXPECT_EQ(edges(by_name), edges(found));
  EXPECT_EQ(mg_test::names(by_name.nodes_ordered()), mg_test::names(found.nodes_ordered()));
  EXPECT_EQ(records(by_name), records(found));
  mg_test::expect_consistent(found);
}

TEST(MultiGraphStoreFound, RefusalChangesNothingButTheRecord) {
  MultiGraph g = fresh();
  AttrMap bad = ints({{"__qvx_incompatible_x", 1}});
  // Both names are new, so a refusal that came after the nodes were placed would show in the node
  // count and the revision.
  const auto r = g.add_edge_found("a", std::nullopt, "b", std::nullopt, std::nullopt, bad);
  EXPECT_TRUE(std::holds_alternative<qvx_classes::Refusal>(r));
  EXPECT_EQ(g.number_of_nodes(), 0u);
  EXPECT_EQ(g.revision(), 0u);
  EXPECT_EQ(g.runtime_policy().decision_log().records().size(), 1u);
}

}  // namespace
