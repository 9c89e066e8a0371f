#pragma once
// A fault met by the JSON reader or writer. The reader's texts end with " at line L column C".

#include <stdexcept>
#include <string>

namespace qvx::json {

class JsonError : public std::exception {
 public:
  explicit JsonError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace qvx::json
