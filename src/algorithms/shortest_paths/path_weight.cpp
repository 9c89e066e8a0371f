/*
 * Adds up an edge attribute along a path the caller already has, without searching for one. Two
 * template walks do the work, and the public kernels select the store type. The walk over string
 * keys totals in floating point and reports which step failed, while the walk over integer nodes
 * keeps an exact integer as long as it can and gives up with no result on input it cannot total.
 */
#include "algorithms/shortest_paths/path_weight.hpp"

#include <cmath>

#include "classes/decimal_names.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::algo {

std::optional<double> path_step_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight) noexcept {
  const qvx::runtime::CgseValue* v = attrs.get(weight);
  if (v == nullptr) return 1.0;
  const std::optional<double> x = qvx::runtime::number_of_value(*v);
  // One NaN would turn the whole sum into NaN, so it is refused like a value that is no number.
  if (!x || std::isnan(*x)) return std::nullopt;
  return x;
}

namespace {

template <class Store>
PathWeightOutcome walk_named_path(const Store& g, const std::vector<std::string>& keys, std::string_view weight) {
  PathWeightOutcome out;
  if (keys.size() < 2) return out;
  std::optional<std::size_t> refused;
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const qvx::runtime::AttrMap* m = g.edge_attrs(keys[i], keys[i + 1]);
    if (m == nullptr) {
      out.status = PathWeightStatus::MissingEdge;
      return out;
    }
    // The walk goes on after a refusal because a missing edge further along takes precedence. If
    // a-b has a refused weight and c-d does not exist, the path a, b, c, d reports MissingEdge.
    if (refused) continue;  // only edges left to check
    if (auto w = path_step_weight(*m, weight))
      total += *w;
    else
      refused = i;
  }
  if (refused) {
    out.status = PathWeightStatus::Refused;
    out.step = *refused;
    return out;
  }
  out.total = total;
  return out;
}

template <class Store>
std::optional<IntPathWeight> walk_int_path(const Store& g, const std::vector<std::uint64_t>& path,
                                           std::string_view weight) {
  if (path.size() < 2) return std::nullopt;
  const qvx_classes::NodeTable& nodes = g.node_table();
  // All nodes are checked before the first edge lookup, since the values are then used directly as
  // positions.
  for (std::uint64_t v : path)
    if (!qvx_classes::node_index_matches_int(nodes, v)) return std::nullopt;
  IntPathWeight out;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const qvx::runtime::AttrMap* m = g.edge_attrs_at_positions(path[i], path[i + 1]);
    if (m == nullptr) return std::nullopt;
    const qvx::runtime::CgseValue* v = m->get(weight);
    // An absent weight gives up here, whereas path_step_weight counts it as 1.0.
    if (v == nullptr) return std::nullopt;
    if (v->is_int()) {
      if (out.is_float) {
        out.total += static_cast<double>(v->as_int());
      } else if (__builtin_add_overflow(out.exact, v->as_int(), &out.exact)) {
        return std::nullopt;
      }
    } else if (v->is_float()) {
      // Reads is_float before the next line sets it, so the integer sum is carried over just once.
      // Weights 2, 3, 0.5, 4 give exact 5, then total 5.5, then 9.5, with exact left at 5.
      out.total = (out.is_float ? out.total : static_cast<double>(out.exact)) + v->as_float();
      out.is_float = true;
    } else {
      return std::nullopt;  // booleans, texts and maps are left to the caller's own rule
    }
  }
  return out;
}

}  // namespace

PathWeightOutcome path_weight_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& keys,
                                     std::string_view weight) {
  return walk_named_path(g, keys, weight);
}

// Shares the undirected walk; the order of each key pair is passed to the store's edge_attrs,
// which settles what direction means.
PathWeightOutcome path_weight_kernel_directed(const qvx_classes::DiGraph& g, const std::vector<std::string>& keys,
                                              std::string_view weight) {
  return walk_named_path(g, keys, weight);
}

std::optional<IntPathWeight> int_path_weight_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& path,
                                                    std::string_view weight) {
  return walk_int_path(g, path, weight);
}

std::optional<IntPathWeight> int_path_weight_kernel_directed(const qvx_classes::DiGraph& g,
                                                             const std::vector<std::uint64_t>& path,
                                                             std::string_view weight) {
  return walk_int_path(g, path, weight);
}

}  // namespace qvx::algo
