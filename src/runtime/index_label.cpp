/*
 * Makes decimal labels, by table lookup for small values and by formatting for the rest.
 */
#include "runtime/index_label.hpp"

#include <array>
#include <charconv>

namespace qvx::runtime {
namespace {

// With fewer entries than kBorrowedIndexLabels this would still compile, leaving empty labels at
// the end.
constexpr std::array<std::string_view, kBorrowedIndexLabels> kSmallLabels = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};

}  // namespace

IndexLabel index_label(std::uint64_t value) {
  if (value < kSmallLabels.size()) return IndexLabel(kSmallLabels[value]);
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return IndexLabel(std::string(buf, res.ptr));
}

}  // namespace qvx::runtime
