#pragma once
// Decimal labels of unsigned numbers, used for evidence values and integer node names. The labels of
// 0 to 32 come from a static table and are borrowed; larger ones are formatted and owned.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qvx::runtime {

class IndexLabel {
 public:
  explicit IndexLabel(std::string_view borrowed) noexcept : text_(borrowed) {}
  explicit IndexLabel(std::string owned) noexcept : text_(std::move(owned)) {}

  bool is_borrowed() const noexcept { return std::holds_alternative<std::string_view>(text_); }
  std::string_view view() const noexcept {
    if (auto* b = std::get_if<std::string_view>(&text_)) return *b;
    return std::get<std::string>(text_);
  }
  std::string into_string() && {
    if (auto* o = std::get_if<std::string>(&text_)) return std::move(*o);
    return std::string(std::get<std::string_view>(text_));
  }

 private:
  std::variant<std::string_view, std::string> text_;
};

// Complexity: O(1) for 0 to 32 (no allocation), O(digits) otherwise.
IndexLabel index_label(std::uint64_t value);
// The numbers whose label is borrowed from the static table: 0 to kBorrowedIndexLabels - 1.
inline constexpr std::uint64_t kBorrowedIndexLabels = 33;

}  // namespace qvx::runtime
