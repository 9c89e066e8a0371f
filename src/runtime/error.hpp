#pragma once
// The one error type of the native layers. The binding layer's boundary turns each kind into the
// matching Python exception; nothing below src/python knows about the interpreter.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qvx {

enum class ErrorKind : std::uint8_t {
  Value,
  Type,
  Key,
  Index,
  Overflow,
  ZeroDivision,
  NotImplemented,
  Runtime,
  OS,
  Memory,
  // The graph package's exception classes, in the order the module imports them.
  GraphException,
  GraphError,
  GraphPointlessConcept,
  GraphAlgorithmError,
  GraphUnfeasible,
  GraphNoPath,
  GraphNoCycle,
  GraphUnbounded,
  GraphNotImplemented,
  NotAPartition,
  NotATree,
  NodeNotFound,
  HasACycle,
  PowerIterationFailedConvergence,
  // A broken invariant: reported as the module's internal-failure exception.
  Internal,
};

class Error : public std::exception {
 public:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string message_;
};

[[noreturn]] void throw_error(ErrorKind kind, std::string message);
[[noreturn]] inline void value_error(std::string m) { throw_error(ErrorKind::Value, std::move(m)); }
[[noreturn]] inline void type_error(std::string m) { throw_error(ErrorKind::Type, std::move(m)); }
[[noreturn]] inline void runtime_error(std::string m) { throw_error(ErrorKind::Runtime, std::move(m)); }
[[noreturn]] inline void internal_failure(std::string m) { throw_error(ErrorKind::Internal, std::move(m)); }

}  // namespace qvx
