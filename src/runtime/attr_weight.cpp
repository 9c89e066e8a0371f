/*
 * Turns an attribute value into an edge weight in stages: conversion to a double, a filter that
 * drops NaN and infinities, and a lookup that keeps an absent attribute apart from one that is
 * present but unusable.
 */
#include "runtime/attr_weight.hpp"

#include <cmath>

#include "runtime/float_text.hpp"

namespace qvx::runtime {

std::optional<double> number_of_value(const CgseValue& value) noexcept {
  switch (value.kind()) {
    case CgseKind::Bool:
      return value.as_bool() ? 1.0 : 0.0;
    case CgseKind::Int:
      // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes
      // 9007199254740992.0.
      return static_cast<double>(value.as_int());
    case CgseKind::Float:
      return value.as_float();
    case CgseKind::String:
      return parse_float_text(value.as_string());
    case CgseKind::Map:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> weight_of_value(const CgseValue& value) noexcept {
  const std::optional<double> w = number_of_value(value);
  if (!w || !std::isfinite(*w)) return std::nullopt;
  return w;
}

WeightReading read_weight(const AttrMap* attrs, std::optional<std::string_view> name) {
  if (!name || attrs == nullptr) return {WeightStatus::Default, 1.0};
  const CgseValue* v = attrs->get(*name);
  if (v == nullptr) return {WeightStatus::Default, 1.0};
  if (auto w = weight_of_value(*v)) return {WeightStatus::Value, *w};
  return {WeightStatus::Unusable, 1.0};
}

}  // namespace qvx::runtime
