// The inline order of compact texts agrees with byte-wise text order (a proper prefix first),
// including texts with NUL and high bytes, and node tables orient pairs of such names by it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/node_table.hpp"
#include "runtime/detail/compact_text.hpp"

namespace {

using qvx::runtime::detail::CompactText;

const std::vector<std::string>& sample_texts() {
  static const std::vector<std::string> texts = {
      std::string(),
      std::string("0"),
      std::string("00"),
      std::string("1"),
      std::string("10"),
      std::string("9"),
      std::string("99999999"),
      std::string("999999990"),
      std::string("abcdefghijklmno"),   // 15 bytes, the inline maximum
      std::string("abcdefghijklmn"),
      std::string("abcdefgh"),
      std::string("abcdefgi"),
      std::string("a\0", 2),
      std::string("a\0\0", 3),
      std::string("a"),
      std::string("\xff"),
      std::string("\x7f"),
      std::string("\x80\x01"),
      std::string("abcdefgh\0", 9),
      std::string("abcdefgh\xff", 9),
  };
  return texts;
}

TEST(CompactTextOrder, InlineOrderMatchesByteOrderForEveryPair) {
  for (const std::string& x : sample_texts()) {
    for (const std::string& y : sample_texts()) {
      const CompactText a(x), b(y);
      ASSERT_TRUE(a.tag() & CompactText::kInlineBit);
      const bool expected = std::string_view(x).compare(std::string_view(y)) <= 0;
      EXPECT_EQ(a.inline_sorts_at_or_before(b), expected) << "texts of length " << x.size() << " and " << y.size();
    }
  }
}

TEST(CompactTextOrder, NodeTableOrientsMixedInlineAndLongNames) {
  std::vector<std::string> names = sample_texts();
  names.push_back("a name longer than the inline capacity");
  names.push_back("abcdefghijklmnop");  // 16 bytes: held on the heap
  qvx_classes::NodeTable table;
  std::vector<std::uint64_t> slots;
  for (const std::string& n : names) slots.push_back(table.insert_slot_hashed(n, qvx_classes::NodeTable::name_hash(n)));
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      EXPECT_EQ(table.slot_name_sorts_at_or_before(slots[i], slots[j]),
                std::string_view(names[i]).compare(std::string_view(names[j])) <= 0)
          << i << " vs " << j;
}

}  // namespace
