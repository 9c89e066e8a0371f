#pragma once
// Small readers shared by the DiGraph store tests: edges and rows as names, records and evidence,
// and a back door that breaks invariants or sets the revision for the failure and saturation cases.

#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "graph_store_test_util.hpp"

namespace qvx_classes {

struct DiGraphTestAccess {
  static void set_revision(DiGraph& g, std::uint64_t r) { g.revision_ = r; }
  static Row& succ_row(DiGraph& g, std::uint64_t slot) { return g.succ_.row_mut(slot); }
};

}  // namespace qvx_classes

namespace digraph_store_test {

using graph_store_test::attrs;
using graph_store_test::evidence;
using graph_store_test::Names;
using graph_store_test::Pairs;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::DiGraphTestAccess;

inline Pairs walk(const DiGraph& g) {
  Pairs out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(e.u, e.v);
  return out;
}

// Edge-store order, as names.
inline Pairs store_order(const DiGraph& g) {
  Pairs out;
  for (const auto& [key, a] : g.edge_store())
    out.emplace_back(*g.node_table().name_in_slot(key.first), *g.node_table().name_in_slot(key.second));
  return out;
}

inline Names names_of(const std::optional<std::vector<std::string_view>>& v) {
  Names out;
  if (v)
    for (auto n : *v) out.emplace_back(n);
  return out;
}

inline Names succ(const DiGraph& g, std::string_view n) { return names_of(g.successors(n)); }
inline Names pred(const DiGraph& g, std::string_view n) { return names_of(g.predecessors(n)); }

inline Names node_names(const DiGraph& g) {
  Names out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

inline std::size_t record_count(const DiGraph& g) { return g.runtime_policy().decision_log().records().size(); }

inline const qvx::runtime::DecisionRecord& last_record(const DiGraph& g) {
  return g.runtime_policy().decision_log().records().back();
}

inline std::string op_of(const qvx::runtime::DecisionRecord& r) { return std::string(r.operation.view()); }

// Nodes a, b, c, then the arcs (c, a), (a, c), (b, a), (a, b): rows and store order disagree.
inline DiGraph mixed_order_graph() {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("c", "a", {});
  g.add_edge("a", "c", {});
  g.add_edge("b", "a", {});
  g.add_edge("a", "b", {});
  return g;
}

}  // namespace digraph_store_test
