#pragma once
// The error of a store operation refused by its policy check or its own validation. The display
// text is fixed: "operation `OP` failed closed: REASON". It reaches Python as a ValueError.

#include <string>
#include <string_view>
#include <utility>

#include "runtime/error.hpp"

namespace qvx_classes {

class FailClosed : public qvx::Error {
 public:
  FailClosed(std::string operation, std::string reason)
      : qvx::Error(qvx::ErrorKind::Value, "operation `" + operation + "` failed closed: " + reason),
        operation_(std::move(operation)), reason_(std::move(reason)) {}

  const std::string& operation() const noexcept { return operation_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string operation_;
  std::string reason_;
};

// A refusal returned as a value (by stores whose mutators report it instead of throwing); both texts
// are fixed program texts.
struct Refusal {
  std::string_view operation;
  std::string_view reason;

  // "operation `add_edge` failed closed: incompatible edge metadata"
  std::string display() const {
    std::string out;
    out.reserve(32 + operation.size() + reason.size());
    out.append("operation `").append(operation).append("` failed closed: ").append(reason);
    return out;
  }
  [[noreturn]] void raise() const { throw FailClosed(std::string(operation), std::string(reason)); }
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

}  // namespace qvx_classes
