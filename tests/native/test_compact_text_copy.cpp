// A compact text holds exactly the bytes it was given, at every length across the inline limit,
// whatever the bytes around the source: random texts (NUL and high bytes among them) cut from the
// middle of a larger buffer, against the text itself, its copy and a text built from a copy.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "runtime/detail/compact_text.hpp"

namespace {

using qvx::runtime::detail::CompactText;

TEST(CompactTextCopy, EveryLengthKeepsItsBytes) {
  std::mt19937 rng(17);
  for (int round = 0; round < 300; ++round) {
    std::string buffer(64, '\0');
    for (char& c : buffer) c = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
    const std::size_t len = static_cast<std::size_t>(round % 41);
    const std::size_t at = 8 + rng() % 8;
    const std::string_view source(buffer.data() + at, len);
    const std::string want(source);
    const CompactText text(source);
    ASSERT_EQ(text.view(), want) << round;
    ASSERT_EQ(text.is_inline(), len <= CompactText::kInlineCapacity) << round;
    const CompactText copy(text);
    ASSERT_EQ(copy.view(), want) << round;
    // The bytes past an inline text are zero: two equal texts built from different buffers sort
    // at or before each other both ways.
    std::string other = std::string(3, '\x5a') + want + std::string(20, '\x5a');
    const CompactText again(std::string_view(other.data() + 3, len));
    if (text.is_inline()) {
      ASSERT_TRUE(text.inline_sorts_at_or_before(again)) << round;
      ASSERT_TRUE(again.inline_sorts_at_or_before(text)) << round;
    }
    ASSERT_EQ(again.view(), want) << round;
  }
}

}  // namespace
