/*
 * Classifies stored attribute values as weights and ranks the results for choosing between
 * parallel edges. The edge lookup hands a found value to the per-kind rule, where floats and
 * parsed texts share one check. Nothing here throws an error: a bad value comes back marked in
 * `use`.
 */
#include "runtime/dijkstra_weight.hpp"

#include <cmath>
#include <limits>

#include "runtime/float_text.hpp"

namespace qvx::runtime {

namespace {

constexpr DijkstraWeight kUnusable{1.0, WeightUse::Unusable, false, 0};
constexpr DijkstraWeight kBlocked{std::numeric_limits<double>::infinity(), WeightUse::Blocked, false, 0};

// A float weight: finite and not below zero (-0.0 included), +inf blocks, the rest is unusable.
DijkstraWeight float_weight(double w) noexcept {
  // -inf leaves here through `w < 0.0`, so the infinity test below sees +inf only.
  if (std::isnan(w) || w < 0.0) return kUnusable;
  if (std::isinf(w)) return kBlocked;
  return DijkstraWeight{w + 0.0, WeightUse::Usable, false, 0};  // -0.0 weighs +0.0
}

}  // namespace

DijkstraWeight dijkstra_value_weight(const CgseValue& value) noexcept {
  switch (value.kind()) {
    case CgseKind::Bool: {
      const bool b = value.as_bool();
      return DijkstraWeight{b ? 1.0 : 0.0, WeightUse::Usable, true, b ? 1u : 0u};
    }
    case CgseKind::Int: {
      const std::int64_t i = value.as_int();
      if (i < 0) return kUnusable;
      // The double rounds above 2^53, so 9007199254740993 gives 9007199254740992.0 while `exact`
      // keeps the last digit.
      return DijkstraWeight{static_cast<double>(i), WeightUse::Usable, true, static_cast<std::uint64_t>(i)};
    }
    case CgseKind::Float:
      return float_weight(value.as_float());
    case CgseKind::String: {
      const auto parsed = parse_float_text(value.as_string());
      // Text "3" weighs 3.0 with `integral` false, unlike the int 3.
      return parsed ? float_weight(*parsed) : kUnusable;
    }
    case CgseKind::Map:
      return kUnusable;
  }
  return kUnusable;
}

DijkstraWeight dijkstra_edge_weight(const AttrMap* attrs, std::string_view key) noexcept {
  if (attrs == nullptr) return DijkstraWeight{};
  const CgseValue* v = attrs->get(key);
  return v == nullptr ? DijkstraWeight{} : dijkstra_value_weight(*v);
}

double min_weight_rank(const DijkstraWeight& w) noexcept {
  switch (w.use) {
    case WeightUse::Unusable:
      // Usable weights are finite and at least 0, so neither infinity ties with one.
      return -std::numeric_limits<double>::infinity();
    case WeightUse::Blocked:
      return std::numeric_limits<double>::infinity();
    case WeightUse::Usable:
      break;
  }
  return w.value;
}

}  // namespace qvx::runtime
