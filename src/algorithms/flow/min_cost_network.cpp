// The cost network of a directed store: supplies from the node demands, one arc per edge (every
// keyed edge of a multigraph), each value read by the minimum-cost flow rule.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using What = UnusableFlowValue::What;

constexpr double kInfiniteCapacity = std::numeric_limits<double>::max();

enum class Rule : std::uint8_t {
  Finite,    // a demand or a cost
  Capacity,  // not negative; infinite allowed
};

// The value of `name` in `attrs`: `missing` when absent, none when unusable (`bad` then points at
// the stored value). A negative capacity would only disable its arc, an infinite cost or demand
// would disable an arc or poison the balance: all are refused like NaN.
std::optional<double> read_value(const AttrMap* attrs, std::string_view name, double missing, Rule rule,
                                 const CgseValue*& bad) {
  const CgseValue* v = attrs != nullptr ? attrs->get(name) : nullptr;
  if (v == nullptr) return missing;
  const std::optional<double> x = qvx::runtime::number_of_value(*v);
  const bool usable = x && (rule == Rule::Capacity ? *x >= 0.0 : std::isfinite(*x));
  if (usable) return x;
  bad = v;
  return std::nullopt;
}

// Node maps by slot, in node order.
template <class Store>
std::optional<UnusableFlowValue> read_supplies(const Store& g, std::string_view demand, std::vector<double>& out) {
  const auto& table = g.node_table();
  const auto& maps = g.node_attr_maps();
  out.reserve(table.live_count());
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    const CgseValue* bad = nullptr;
    const auto d = read_value(slot < maps.size() ? &maps[slot] : nullptr, demand, 0.0, Rule::Finite, bad);
    if (!d) return UnusableFlowValue{What::Demand, std::string(*table.name_in_slot(slot)), {}, *bad};
    out.push_back(-*d);
  }
  return std::nullopt;
}

// Adds the arc of one edge, or reports its unusable value; `name(dense)` gives the endpoint keys.
template <class Name>
std::optional<UnusableFlowValue> add_arc(std::uint64_t u, std::uint64_t v, const AttrMap* attrs,
                                         std::string_view capacity, std::string_view weight, Name&& name,
                                         std::vector<CostArc>& arcs) {
  if (u == v) return std::nullopt;
  const CgseValue* bad = nullptr;
  const auto c = read_value(attrs, capacity, kInfiniteCapacity, Rule::Capacity, bad);
  if (!c) return UnusableFlowValue{What::Capacity, std::string(name(u)), std::string(name(v)), *bad};
  const auto w = read_value(attrs, weight, 0.0, Rule::Finite, bad);
  if (!w) return UnusableFlowValue{What::Weight, std::string(name(u)), std::string(name(v)), *bad};
  arcs.push_back(CostArc{u, v, *c, *w});
  return std::nullopt;
}

}  // namespace

CostNetworkSetup min_cost_network(const qvx_classes::DiGraph& g, std::string_view demand, std::string_view capacity,
                                  std::string_view weight) {
  CostNetworkSetup out;
  if ((out.unusable = read_supplies(g, demand, out.network.supply))) return out;
  const auto edges = g.dense_edges_with_attrs();
  out.network.arcs.reserve(edges.size());
  const auto name = [&](std::uint64_t i) { return *g.node_table().name_at(i); };
  for (const auto& e : edges)
    if ((out.unusable = add_arc(e.u, e.v, e.attrs, capacity, weight, name, out.network.arcs))) return out;
  return out;
}

CostNetworkSetup min_cost_network(const qvx_classes::MultiDiGraph& g, std::string_view demand,
                                  std::string_view capacity, std::string_view weight) {
  CostNetworkSetup out;
  if ((out.unusable = read_supplies(g, demand, out.network.supply))) return out;
  const auto& table = g.node_table();
  const std::optional<std::vector<std::uint64_t>> dense_of_slot = table.slot_dense_map();
  const auto dense = [&](std::string_view key) {
    const std::uint64_t slot = *table.slot_of(key);
    return dense_of_slot ? (*dense_of_slot)[slot] : slot;
  };
  const auto edges = g.edges_ordered();
  out.network.arcs.reserve(edges.size());
  const auto name = [&](std::uint64_t i) { return *table.name_at(i); };
  for (const auto& e : edges)
    if ((out.unusable = add_arc(dense(e.u), dense(e.v), e.attrs, capacity, weight, name, out.network.arcs)))
      return out;
  return out;
}

}  // namespace qvx::algo
