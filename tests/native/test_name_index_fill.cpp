// The fresh fill of a name index, which clears its buckets just ahead of its inserts, and the text
// hash every index shares: a fill over a kept block that held another table's buckets, over
// buckets reserved beforehand (large enough or not), and refusing a repeat, finds exactly what
// inserts one by one find; the hash reads every byte and spreads the low bits that place buckets.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/slot_name_index.hpp"
#include "classes/node_table.hpp"
#include "runtime/detail/text_hash.hpp"

namespace {

using qvx::runtime::detail::CompactText;
using qvx::runtime::detail::text_hash;
using qvx_classes::NodeTable;
using qvx_classes::detail::NameSlots;
using qvx_classes::detail::SlotNameIndex;

NameSlots slots_of(const std::vector<std::string>& names) {
  NameSlots slots;
  for (const auto& n : names) slots.emplace_back(n);
  return slots;
}

std::vector<std::uint64_t> hashes_from(const std::vector<std::string>& names, std::size_t first) {
  std::vector<std::uint64_t> h;
  for (std::size_t i = first; i < names.size(); ++i) h.push_back(SlotNameIndex::hash_of(names[i]));
  return h;
}

std::vector<std::string> tuple_names(std::mt19937_64& rng, std::size_t n, const std::string& tag) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("(" + std::to_string(rng() % 1000) + ", " + tag + std::to_string(i) + ")");
  return names;
}

// Every indexed name at its slot, every name before `first` and the absent ones not found.
void expect_finds(const SlotNameIndex& idx, const NameSlots& slots, const std::vector<std::string>& names, std::size_t first,
                  const std::vector<std::string>& absent) {
  ASSERT_EQ(idx.size(), names.size() - first);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = idx.find(names[i], slots);
    ASSERT_EQ(found, i < first ? std::nullopt : std::optional<std::uint64_t>(i)) << names[i];
  }
  for (const auto& a : absent) ASSERT_FALSE(idx.find(a, slots).has_value()) << a;
}

// Sizes below and above the grouped fill (2^14 buckets), with the index holding nothing, a kept
// block left by another index of the size (its stale buckets must not be met), or buckets reserved
// beforehand, fewer or more than the fill needs.
TEST(NameIndexFill, FindsWhatTheNamesHoldOverAnyStartingBlock) {
  enum class Start { Empty, KeptBlock, ReservedSmall, ReservedLarge };
  std::mt19937_64 rng(1844);
  for (const std::size_t n : {1u, 13u, 700u, 12289u, 40000u})
    for (const Start start : {Start::Empty, Start::KeptBlock, Start::ReservedSmall, Start::ReservedLarge}) {
      SCOPED_TRACE(std::to_string(n) + " start " + std::to_string(static_cast<int>(start)));
      qvx_classes::detail::drop_kept_blocks();
      const std::vector<std::string> old_names = tuple_names(rng, n, "old ");
      const NameSlots old_slots = slots_of(old_names);
      if (start == Start::KeptBlock) {
        SlotNameIndex gone;
        ASSERT_TRUE(gone.fill_fresh_if_distinct(hashes_from(old_names, 0), 0, old_slots));
        gone.keep_blocks();
      }
      const std::vector<std::string> names = tuple_names(rng, n, "");
      const NameSlots slots = slots_of(names);
      const std::size_t first = n / 3;
      SlotNameIndex idx;
      if (start == Start::ReservedSmall) idx.reserve(n / 8);
      if (start == Start::ReservedLarge) idx.reserve(4 * n);
      ASSERT_TRUE(idx.fill_fresh_if_distinct(hashes_from(names, first), first, slots));
      std::vector<std::string> absent(old_names.begin(), old_names.begin() + std::min<std::size_t>(n, 200));
      absent.push_back("(1, 2");
      expect_finds(idx, slots, names, first, absent);
      // Inserts and removals after the fill probe its layout as they probe one made by inserts.
      NameSlots grown = slots;
      for (std::size_t i = 0; i < n / 2 + 3; ++i) {
        const std::string s = "later " + std::to_string(i);
        grown.emplace_back(s);
        idx.insert(s, grown.size() - 1);
      }
      for (std::size_t i = first; i < n; i += 2) ASSERT_EQ(idx.erase(names[i], grown), std::optional<std::uint64_t>(i));
      for (std::size_t i = first; i < n; ++i)
        ASSERT_EQ(idx.find(names[i], grown), (i - first) % 2 == 0 ? std::nullopt : std::optional<std::uint64_t>(i));
      for (std::size_t i = 0; i < n / 2 + 3; ++i)
        ASSERT_EQ(idx.find("later " + std::to_string(i), grown), std::optional<std::uint64_t>(n + i));
    }
}

// A repeat anywhere (near or far from its first occurrence, within the indexed part) is refused
// and leaves the index empty and usable, whatever block it started on.
TEST(NameIndexFill, RefusesARepeatAndStaysUsable) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 24; ++round) {
    const std::size_t n = round < 12 ? 2 + rng() % 50 : 13000 + rng() % 30000;
    SCOPED_TRACE(n);
    std::vector<std::string> names = tuple_names(rng, n, "");
    const std::size_t to = 1 + rng() % (n - 1), from = round % 2 == 0 ? to - 1 : rng() % to;
    names[to] = names[from];
    const NameSlots slots = slots_of(names);
    if (round % 3 == 0) {
      const std::vector<std::string> other = tuple_names(rng, n, "k");
      SlotNameIndex gone;
      ASSERT_TRUE(gone.fill_fresh_if_distinct(hashes_from(other, 0), 0, slots_of(other)));
      gone.keep_blocks();
    }
    SlotNameIndex idx;
    EXPECT_FALSE(idx.fill_fresh_if_distinct(hashes_from(names, 0), 0, slots));
    EXPECT_EQ(idx.size(), 0u);
    EXPECT_FALSE(idx.find(names[from], slots).has_value());
    // The refused index takes a sound fill of the distinct names afterwards.
    std::vector<std::string> distinct = names;
    distinct[to] = "the replacement";
    const NameSlots distinct_slots = slots_of(distinct);
    ASSERT_TRUE(idx.fill_fresh_if_distinct(hashes_from(distinct, 0), 0, distinct_slots));
    expect_finds(idx, distinct_slots, distinct, 0, {"absent"});
  }
}

// Hashes that crowd a few stretches of a large table (the fill takes hashes as given): long probe
// runs from the first buckets, runs wrapping past the last bucket to the first, and stretches no
// probe reaches, which must still be free buckets of the table's full size afterwards. (Removals
// rehash the text, so these names are only found, not erased.)
TEST(NameIndexFill, SkewedHashesStayFindable) {
  constexpr std::size_t n = 20000;  // 2^15 buckets: sixteen stretches
  struct Skew {
    const char* what;
    std::uint64_t (*hash)(std::size_t i);
  };
  const Skew skews[] = {
      {"first buckets", [](std::size_t i) { return std::uint64_t{(i * 7) & 0xFFF} | (std::uint64_t{i} << 20); }},
      {"last buckets", [](std::size_t i) { return std::uint64_t{32768 - 1 - i % 600} | (std::uint64_t{i} << 20); }},
  };
  std::mt19937_64 rng(9);
  for (const Skew& skew : skews) {
    SCOPED_TRACE(skew.what);
    const std::vector<std::string> names = tuple_names(rng, n, "");
    NameSlots slots = slots_of(names);
    std::vector<std::uint64_t> hashes;
    for (std::size_t i = 0; i < n; ++i) hashes.push_back(skew.hash(i));
    SlotNameIndex idx;
    ASSERT_TRUE(idx.fill_fresh_if_distinct(hashes, 0, slots));
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(idx.find_hashed(names[i], hashes[i], slots), std::optional<std::uint64_t>(i));
    // Homes the fill left alone: an absent name there is not found, and a new one goes in.
    const std::uint64_t far = 3 * 32768 / 4 + 5;
    ASSERT_FALSE(idx.find_hashed("absent", far, slots).has_value());
    slots.emplace_back(std::string_view("absent"));
    idx.insert_hashed(far, n);
    ASSERT_EQ(idx.find_hashed("absent", far, slots), std::optional<std::uint64_t>(n));
    for (std::size_t i = 0; i < n; i += 97) ASSERT_EQ(idx.find_hashed(names[i], hashes[i], slots), std::optional<std::uint64_t>(i));
  }
}

// Flipping any one bit of a text of any length up to 40 changes its hash, as does a longer or
// shorter text of the same bytes: no byte goes unread and the length counts.
TEST(TextHash, EveryByteAndTheLengthCount) {
  std::mt19937_64 rng(5);
  for (std::size_t len = 0; len <= 40; ++len) {
    std::string s(len, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    const std::uint64_t h = text_hash(s);
    EXPECT_EQ(text_hash(std::string(s)), h);
    for (std::size_t i = 0; i < len; ++i)
      for (int bit = 0; bit < 8; ++bit) {
        std::string t = s;
        t[i] = static_cast<char>(t[i] ^ (1 << bit));
        EXPECT_NE(text_hash(t), h) << len << " byte " << i << " bit " << bit;
      }
    EXPECT_NE(text_hash(s + '\0'), h) << len;
    if (len > 0) {
      EXPECT_NE(text_hash(s.substr(0, len - 1)), h) << len;
    }
  }
}

// The names of grids and lattices, much alike: their low 32 bits (the bucket tags) nearly never
// collide, and their low 17 bits fill at least as many buckets as a random spread would (~69,900
// of 2^17 for 99,856 names), so probes stay short.
TEST(TextHash, SpreadsTheLowBitsOfAlikeNames) {
  struct Shape {
    const char* what;
    std::string (*name)(std::uint64_t i, std::uint64_t j);
  };
  const Shape shapes[] = {
      {"tuples", [](std::uint64_t i, std::uint64_t j) { return "(" + std::to_string(i) + ", " + std::to_string(j) + ")"; }},
      {"grid keys", [](std::uint64_t i, std::uint64_t j) {
         const std::string body = std::to_string(i) + "," + std::to_string(j);
         return "str:" + std::to_string(body.size()) + ":" + body;
       }},
      {"decimals", [](std::uint64_t i, std::uint64_t j) { return std::to_string(i * 316 + j); }},
      {"long", [](std::uint64_t i, std::uint64_t j) { return std::string(30, 'n') + std::to_string(i) + "/" + std::to_string(j); }},
  };
  for (const Shape& shape : shapes) {
    std::unordered_set<std::uint32_t> tags;
    std::set<std::uint32_t> buckets;
    std::size_t count = 0;
    for (std::uint64_t i = 0; i < 316; ++i)
      for (std::uint64_t j = 0; j < 316; ++j, ++count) {
        const std::uint64_t h = text_hash(shape.name(i, j));
        tags.insert(static_cast<std::uint32_t>(h));
        buckets.insert(static_cast<std::uint32_t>(h & ((1u << 17) - 1)));
      }
    EXPECT_GE(tags.size() + 8, count) << shape.what;
    EXPECT_GT(buckets.size(), 68500u) << shape.what;
  }
}

}  // namespace
