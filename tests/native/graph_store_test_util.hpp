/*
 * Copies what a Graph hands back into owned strings, so a test can compare it with plain literal
 * lists and keep it after the graph changes.
 */
#pragma once
// Small readers shared by the Graph store tests: edges and rows as names, the last record's evidence.

#include <string>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"

namespace graph_store_test {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

inline AttrMap attrs(std::initializer_list<std::pair<const char*, CgseValue>> kv) {
  AttrMap m;
  for (const auto& [k, v] : kv) m.insert(k, v);
  return m;
}

// Walks `edges_ordered`, while `store_order` walks `edges_in_store_order`; a test can hold the two
// orders against each other.
inline Pairs canonical(const Graph& g) {
  Pairs out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(e.u, e.v);
  return out;
}

inline Pairs store_order(const Graph& g) {
  Pairs out;
  for (const auto& e : g.edges_in_store_order()) out.emplace_back(e.u, e.v);
  return out;
}

inline Names row(const Graph& g, std::string_view node) {
  Names out;
  for (auto n : g.neighbor_names(node)) out.emplace_back(n);
  return out;
}

inline Names node_names(const Graph& g) {
  Names out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

inline std::size_t record_count(const Graph& g) { return g.runtime_policy().decision_log().records().size(); }

// The log must hold a record, since `back` on an empty list is undefined; the reference points
// into the graph's own log.
inline const qvx::runtime::DecisionRecord& last_record(const Graph& g) {
  return g.runtime_policy().decision_log().records().back();
}

// Keeps the order of the terms, as (signal, observed value) pairs.
inline Pairs evidence(const qvx::runtime::DecisionRecord& r) {
  Pairs out;
  for (const auto& t : r.evidence) out.emplace_back(std::string(t.signal.view()), std::string(t.observed_value.view()));
  return out;
}

}  // namespace graph_store_test
