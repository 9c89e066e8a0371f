#pragma once
// The refusal of a store operation: which operation and why. Both texts are
// fixed program texts.

#include <string>
#include <string_view>

namespace qvx_classes {

struct FailClosed {
  std::string_view operation;
  std::string_view reason;

  // "operation `add_edge` failed closed: incompatible edge metadata"
  std::string display() const {
    std::string out;
    out.reserve(32 + operation.size() + reason.size());
    out.append("operation `").append(operation).append("` failed closed: ").append(reason);
    return out;
  }
  friend bool operator==(const FailClosed&, const FailClosed&) = default;
};

}  // namespace qvx_classes
