/*
 * Copies the arcs, rows and keys of a MultiDiGraph into plain strings and numbers that tests can
 * compare with literals. The readers go through the store's public accessors; only the access
 * struct reaches a private field. `expect_consistent` cross-checks the successor rows, predecessor
 * rows and edge store, which hold the same keys three times over.
 */
#pragma once
// Small readers shared by the MultiDiGraph store tests: walks, rows and key lists as names and
// numbers, and the last record's evidence.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "graph_store_test_util.hpp"

namespace qvx_classes {

// Sets the private revision directly, so a test can start from any value without making that many
// changes.
struct MultiDiGraphTestAccess {
  static void set_revision(MultiDiGraph& g, std::uint64_t r) { g.revision_ = r; }
};

}  // namespace qvx_classes

namespace multidigraph_store_test {

using graph_store_test::attrs;
using graph_store_test::evidence;
using graph_store_test::Names;
using graph_store_test::Pairs;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiDiGraphTestAccess;
using Keys = std::vector<std::uint64_t>;
using Arc = std::tuple<std::string, std::string, std::uint64_t>;
using Arcs = std::vector<Arc>;

inline Arcs walk(const MultiDiGraph& g) {
  Arcs out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(e.u, e.v, e.key);
  return out;
}

// Edge-store order with each pair's keys, as names.
inline std::vector<std::tuple<std::string, std::string, Keys>> store_order(const MultiDiGraph& g) {
  std::vector<std::tuple<std::string, std::string, Keys>> out;
  // Both names are dereferenced unchecked, so each slot of a stored pair must still have a name.
  for (const auto& [pair, cell] : g.edge_store())
    out.emplace_back(std::string(*g.node_table().name_in_slot(pair.first)),
                     std::string(*g.node_table().name_in_slot(pair.second)), cell.keys());
  return out;
}

// An absent list and an empty one both come out empty, so a test that must tell them apart has to
// look at the optional itself.
inline Names names_of(const std::optional<std::vector<std::string_view>>& v) {
  Names out;
  if (v)
    for (auto n : *v) out.emplace_back(n);
  return out;
}

inline Names succ(const MultiDiGraph& g, std::string_view n) { return names_of(g.successors(n)); }
inline Names pred(const MultiDiGraph& g, std::string_view n) { return names_of(g.predecessors(n)); }

inline Names node_names(const MultiDiGraph& g) {
  Names out;
  for (auto n : g.nodes_ordered()) out.emplace_back(n);
  return out;
}

// Takes the head `v` first, then the tail `u`. An unknown node, a missing row entry and an empty
// key set all give an empty list.
inline Keys pred_keys(const MultiDiGraph& g, std::string_view v, std::string_view u) {
  const auto vs = g.node_table().slot_of(v);
  const auto us = g.node_table().slot_of(u);
  if (!vs || !us) return {};
  const qvx_classes::KeySet* ks = g.pred_rows()[*vs].get(*us);
  return ks ? ks->keys() : Keys{};
}

inline std::size_t record_count(const MultiDiGraph& g) { return g.runtime_policy().decision_log().records().size(); }

inline const qvx::runtime::DecisionRecord& last_record(const MultiDiGraph& g) {
  return g.runtime_policy().decision_log().records().back();
}

inline std::string op_of(const qvx::runtime::DecisionRecord& r) { return std::string(r.operation.view()); }

inline void add(MultiDiGraph& g, std::string_view u, std::string_view v, std::optional<std::uint64_t> key = {}) {
  g.add_edge(u, v, key, {});
}

// Every row entry, key set and edge-store pair agree, and the edge count is the number of keys.
inline void expect_consistent(const MultiDiGraph& g) {
  // The loop proves that each stored pair has an entry in both rows with the same keys. A failed
  // ASSERT returns from this helper only, before the null pointers are read; the calling test goes
  // on.
  const auto& nodes = g.node_table();
  std::uint64_t keys = 0;
  for (const auto& [pair, cell] : g.edge_store()) {
    keys += cell.size();
    const qvx_classes::KeySet* s = g.succ_rows()[pair.first].get(pair.second);
    const qvx_classes::KeySet* p = g.pred_rows()[pair.second].get(pair.first);
    ASSERT_TRUE(s && p);
    EXPECT_EQ(s->keys(), cell.keys());
    EXPECT_EQ(p->keys(), cell.keys());
  }
  std::uint64_t succ_entries = 0, pred_entries = 0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    succ_entries += g.succ_rows()[s].size();
    pred_entries += g.pred_rows()[s].size();
  }
  // Since every stored pair was found in both rows, equal totals rule out row entries with no
  // stored pair. A self-loop counts once on each side.
  EXPECT_EQ(succ_entries, g.edge_store().size());
  EXPECT_EQ(pred_entries, g.edge_store().size());
  EXPECT_EQ(keys, g.edge_count());
  EXPECT_EQ(g.succ_rows().size(), nodes.slot_count());
  EXPECT_EQ(g.node_attr_maps().size(), nodes.slot_count());
}

}  // namespace multidigraph_store_test
