#pragma once
// The error of a store operation refused by its policy check or its own validation. The display
// text is fixed: "operation `OP` failed closed: REASON". It reaches Python as a ValueError.

#include <string>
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

}  // namespace qvx_classes
