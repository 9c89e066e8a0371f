#pragma once
// What the reader tests compare: a store's node names and edges as texts, attribute maps as compact
// JSON, a policy's decision rationales, and the error text of a read that must fail.

#include <string>
#include <string_view>
#include <vector>

#include "readwrite/engine.hpp"
#include "runtime/attr_json.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/runtime_policy.hpp"

namespace reader_test {

using V = std::vector<std::string>;

template <class Store>
V node_names(const Store& g) {
  V out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

template <class Store>
V edge_texts(const Store& g) {
  V out;
  for (const auto& e : g.edges_ordered()) out.push_back(std::string(e.u) + "-" + std::string(e.v));
  return out;
}

inline std::string json(const qvx::runtime::AttrMap& m) { return qvx::runtime::attr_map_json_text(m); }
inline std::string json_of(const qvx::runtime::AttrMap* m) { return m == nullptr ? "null" : json(*m); }

inline V rationales(const qvx::runtime::RuntimePolicy& p) {
  V out;
  for (const auto& r : p.decision_log().records()) out.emplace_back(r.rationale.view());
  return out;
}

// The error text of a read by `read` (or `read_directed`) that must fail, "" when it succeeds.
template <class Undirected, class Directed>
std::string read_error(qvx::runtime::CompatibilityMode mode, std::string_view text, bool directed, Undirected&& read,
                       Directed&& read_directed) {
  qvx::io::ReadWriteEngine engine(mode);
  try {
    if (directed) read_directed(engine, text);
    else read(engine, text);
  } catch (const qvx::io::ReadWriteError& e) {
    return e.message();
  }
  return "";
}

}  // namespace reader_test
