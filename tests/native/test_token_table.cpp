// The readers' token interning: indices by first appearance, each distinct text once, whether its
// bytes are held in the table's word (short tokens) or compared as text (long ones).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "readwrite/token_table.hpp"

namespace {

TEST(TokenTable, InternsByFirstAppearanceAgainstAMap) {
  // Texts that share prefixes, differ only in length, hold NUL bytes or the length byte's values, and
  // straddle the short-word limit.
  std::vector<std::string> pool = {"", "0", "00", "1", "10", "100", "1000000", "10000000", "100000000", "abcdefg",
                                   "abcdefgh", "abcdefg\x07", std::string("a\0", 2), std::string("\0", 1),
                                   std::string("\x07", 1), "\xff\xff", "ab", "ba"};
  for (int i = 0; i < 300; ++i) pool.push_back(std::to_string(i * 7919));
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back(pool[rng() % pool.size()]);
    qvx::io::TokenTable table;
    std::map<std::string, std::uint64_t> first;
    for (const std::string& t : texts) {
      const auto expected = first.try_emplace(t, first.size()).first->second;
      ASSERT_EQ(table.intern(t), expected) << "seed " << seed;
    }
    ASSERT_EQ(table.tokens().size(), first.size());
    for (const auto& [t, i] : first) {
      ASSERT_EQ(table.tokens()[i], t);
      ASSERT_EQ(table.find(t), i);
    }
    EXPECT_FALSE(table.find("not interned"));
    EXPECT_FALSE(table.find("9999999"));
  }
}

}  // namespace

namespace {

// The lagged interner hands back each token's index in the order given, with the place the reader
// named, as interning at once would: decimal slots on and off, long tokens, tables grown many times.
TEST(TokenTable, LaggedInternerMatchesInterningAtOnce) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const std::size_t distinct = seed % 3 == 0 ? 3 : seed % 3 == 1 ? 200 : 20000;
    std::vector<std::string> pool;
    for (std::size_t i = 0; i < distinct; ++i) {
      switch (rng() % 4) {
        case 0: pool.push_back(std::to_string(rng() % (4 * distinct))); break;
        case 1: pool.push_back("0" + std::to_string(rng() % 100)); break;
        case 2: pool.push_back(std::string(20, 'q') + std::to_string(i)); break;
        default: pool.push_back("t" + std::to_string(i)); break;
      }
    }
    std::vector<std::string> texts;
    const std::size_t count = seed % 3 == 0 ? 5 : 3 * distinct;  // fewer than the lag, and many more
    for (std::size_t i = 0; i < count; ++i) texts.push_back(pool[rng() % pool.size()]);
    std::string text;
    for (const auto& t : texts) text += t + " ";
    qvx::io::TokenTable at_once, lagged_table;
    if (seed % 2 == 0) {
      at_once.enable_decimal_slots(text.size());
      lagged_table.enable_decimal_slots(text.size());
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> got;
    qvx::io::LaggedInterner lagged(lagged_table, [&](const qvx::io::LaggedToken& t, std::uint64_t i) {
      ASSERT_EQ(t.count, t.at % 5);
      ASSERT_EQ(t.side, t.at % 2);
      ASSERT_EQ(t.token, texts[t.at]);
      got.emplace_back(t.at, i);
    });
    for (std::size_t i = 0; i < texts.size(); ++i)
      lagged.push(qvx::io::LaggedToken{texts[i], i, static_cast<std::uint32_t>(i % 5), static_cast<std::uint32_t>(i % 2)});
    lagged.drain();
    ASSERT_EQ(got.size(), texts.size()) << "seed " << seed;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(got[i].first, i) << "seed " << seed;
      ASSERT_EQ(got[i].second, at_once.intern(texts[i])) << "seed " << seed << " token " << i;
    }
    ASSERT_EQ(lagged_table.tokens(), at_once.tokens()) << "seed " << seed;
    // A token asked for ahead but never interned is not in the table.
    lagged_table.prefetch("never interned");
    lagged_table.prefetch("123456789");
    EXPECT_FALSE(lagged_table.find("never interned"));
    EXPECT_EQ(lagged_table.find("123456789"), at_once.find("123456789"));
  }
}

}  // namespace

namespace {

// Tokens whose hashes all collide are told apart by their texts alone: long ones of one length that
// differ only in their first or last byte, short ones that differ only in length or in a NUL byte,
// each met many times at other addresses (copies in one buffer), through a table grown many times.
TEST(TokenTable, CollidingHashesAreToldApartByTheirTexts) {
  std::vector<std::string> pool;
  const std::string body(30, 'm');
  for (char c = 'a'; c <= 'z'; ++c) {
    pool.push_back(std::string(1, c) + body);
    pool.push_back(body + std::string(1, c));
    pool.push_back(body.substr(0, 7) + std::string(1, c));  // 8 bytes: just past the short word
  }
  for (std::size_t len = 0; len <= 7; ++len) pool.push_back(std::string(len, 'z'));
  pool.push_back(std::string("z\0", 2));
  pool.push_back(std::string("\0z", 2));
  for (int i = 0; i < 400; ++i) pool.push_back(body + std::to_string(i));
  for (const std::uint64_t forced : {std::uint64_t{0}, std::uint64_t{42}, ~std::uint64_t{0}}) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed);
      std::string buffer;
      std::vector<std::pair<std::size_t, std::size_t>> at;  // offset and length of each token
      for (int i = 0; i < 4000; ++i) {
        const std::string& t = pool[rng() % pool.size()];
        at.emplace_back(buffer.size(), t.size());
        buffer += t;
      }
      qvx::io::TokenTable table;
      std::map<std::string, std::uint64_t> first;
      for (const auto& [off, len] : at) {
        const std::string_view t(buffer.data() + off, len);
        table.prefetch_text(t, forced);
        const auto expected = first.try_emplace(std::string(t), first.size()).first->second;
        ASSERT_EQ(table.intern_hashed(t, forced), expected) << "hash " << forced << " seed " << seed;
      }
      ASSERT_EQ(table.tokens().size(), first.size());
      for (const auto& [t, i] : first) ASSERT_EQ(table.tokens()[i], t);
    }
  }
}

// intern_hashed with the hash prefetch gives is intern: the same indices, decimal slots on or off.
TEST(TokenTable, PrefetchedHashInternsAsIntern) {
  for (const bool decimal : {false, true}) {
    std::mt19937 rng(decimal ? 3 : 4);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
      const unsigned r = rng() % 3000;
      texts.push_back(r % 3 == 0 ? std::to_string(r) : r % 3 == 1 ? "named_token_" + std::to_string(r) : "t" + std::to_string(r));
    }
    qvx::io::TokenTable a, b;
    if (decimal) {
      a.enable_decimal_slots(1 << 20);
      b.enable_decimal_slots(1 << 20);
    }
    for (const std::string& t : texts) {
      const std::uint64_t h = b.prefetch(t);
      b.prefetch_text(t, h);
      ASSERT_EQ(b.intern_hashed(t, h), a.intern(t)) << t;
    }
    ASSERT_EQ(a.tokens(), b.tokens());
    // The table placed them by that hash: found again by hashing their texts.
    for (std::size_t i = 0; i < b.tokens().size(); ++i) ASSERT_EQ(b.find(b.tokens()[i]), i);
  }
}

}  // namespace

namespace {

// Tokens of 8 to 16 bytes, held in a slot's two words up to 15 bytes and compared as text past
// that, whose hashes all collide: each differs from a base in one byte at one position (including
// a NUL, and the bytes where the second word and the length byte meet), or only in length, or in
// a trailing NUL. Every one gets its own index, met again at other addresses.
TEST(TokenTable, TokensHeldInTwoWordsDifferAtEveryByte) {
  std::vector<std::string> pool;
  for (std::size_t len = 0; len <= 17; ++len) {
    const std::string base = std::string("abcdefghijklmnopq").substr(0, len);
    pool.push_back(base);
    pool.push_back(base + std::string(1, '\0'));
    for (std::size_t p = 0; p < len; ++p)
      for (const char c : {'\0', 'Z', '\x0f', '\xff'}) {
        std::string t = base;
        t[p] = c;
        pool.push_back(t);
      }
  }
  for (const std::uint64_t forced : {std::uint64_t{0}, std::uint64_t{7}}) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      std::mt19937 rng(seed);
      std::string buffer;
      std::vector<std::pair<std::size_t, std::size_t>> at;
      for (int i = 0; i < 3000; ++i) {
        const std::string& t = pool[rng() % pool.size()];
        at.emplace_back(buffer.size(), t.size());
        buffer += t;
      }
      qvx::io::TokenTable table;
      std::map<std::string, std::uint64_t> first;
      for (const auto& [off, len] : at) {
        const std::string_view t(buffer.data() + off, len);
        const auto expected = first.try_emplace(std::string(t), first.size()).first->second;
        ASSERT_EQ(table.intern_hashed(t, forced), expected) << "hash " << forced << " seed " << seed << " len " << len;
      }
      ASSERT_EQ(table.tokens().size(), first.size());
      // Found by their own hashes too, through the table the forced ones filled only where they land.
      qvx::io::TokenTable plain;
      for (const auto& [off, len] : at) plain.intern(std::string_view(buffer.data() + off, len));
      for (const auto& [t, i] : first) {
        ASSERT_EQ(table.tokens()[i], t);
        ASSERT_EQ(plain.find(t), plain.intern(t));
        ASSERT_EQ(plain.tokens()[*plain.find(t)], t);
      }
      EXPECT_FALSE(plain.find("abcdefghijklmnoX"));
      EXPECT_FALSE(plain.find(std::string("abcdefgh\0\0", 10)));
    }
  }
}

}  // namespace
