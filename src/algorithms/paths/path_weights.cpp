#include "algorithms/paths/path_weights.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::algo {

namespace {

[[noreturn]] void unusable(std::string_view u, std::string_view v, const qvx::runtime::CgseValue& value) {
  std::string m = "edge (";
  m.append(u).append(", ").append(v).append(") has an unusable weight: ").append(value.to_text());
  qvx::value_error(std::move(m));
}

template <class Store>
EdgeWeightFn reader(const Store& g, std::string_view name, bool allow_negative) {
  return [&g, name = std::string(name), allow_negative](std::uint64_t u, std::uint64_t v) {
    const qvx::runtime::AttrMap* attrs = g.edge_attrs_at_positions(u, v);
    if (attrs == nullptr) return 1.0;
    const auto& nodes = g.node_table();
    return read_path_weight(attrs, name, nodes.name_at(u).value_or(""), nodes.name_at(v).value_or(""),
                            allow_negative);
  };
}

}  // namespace

double read_path_weight(const qvx::runtime::AttrMap* attrs, std::string_view name, std::string_view u,
                        std::string_view v, bool allow_negative) {
  using qvx::runtime::CgseKind;
  if (attrs == nullptr) return 1.0;
  const qvx::runtime::CgseValue* value = attrs->get(name);
  if (value == nullptr) return 1.0;
  double w = 0.0;
  switch (value->kind()) {
    case CgseKind::Bool:
      return value->as_bool() ? 1.0 : 0.0;
    case CgseKind::Int:
      w = static_cast<double>(value->as_int());
      break;
    case CgseKind::Float:
      w = value->as_float();
      break;
    case CgseKind::String: {
      auto parsed = qvx::runtime::parse_float_text(value->as_string());
      if (!parsed) unusable(u, v, *value);
      w = *parsed;
      break;
    }
    case CgseKind::Map:
      unusable(u, v, *value);
  }
  if (std::isinf(w)) return std::numeric_limits<double>::infinity();
  if (std::isnan(w) || (w < 0.0 && !allow_negative)) unusable(u, v, *value);
  return w;
}

EdgeWeightFn path_weight_reader(const qvx_classes::Graph& g, std::string_view name, bool allow_negative) {
  return reader(g, name, allow_negative);
}

EdgeWeightFn path_weight_reader(const qvx_classes::DiGraph& g, std::string_view name, bool allow_negative) {
  return reader(g, name, allow_negative);
}

}  // namespace qvx::algo
