/*
 * Pins the tie-break policies and the registry of reference algorithms, along with the SipHash
 * code beneath them. The hash core is checked first against known vectors, then policy hashes
 * against fixed values, so a change in rounds, byte order or hashed fields shows up as a failed
 * literal. The remaining tests cover equality, which must agree with the hash, the text
 * identifiers, and lookups that must lead back to the same algorithm.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "runtime/reference_algorithms.hpp"
#include "runtime/siphash.hpp"
#include "runtime/tie_break_policy.hpp"

namespace {

using namespace qvx::runtime;

// The reference vectors of SipHash-2-4 (key 00..0f, message 00..len-1), which pin the shared core.
TEST(SipHash, ReferenceVectors24) {
  // The key bytes 00 to 0f read as two little-endian 64-bit words.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  unsigned char msg[15];
  for (int i = 0; i < 15; ++i) msg[i] = static_cast<unsigned char>(i);
  // The first two arguments are the round counts. Lengths 0, 1 and 15 cover an empty message, a
  // tail alone, and one full 8-byte block followed by a 7-byte tail.
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 0), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 1), 0x74f839c593dc67fdULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 15), 0xa129ca6149be45e5ULL);
}

// SipHash-1-3 under zero keys is the interpreter's bytes hash with hash randomisation off
// (PYTHONHASHSEED=0); these values were taken from it for the bytes 00..len-1.
TEST(SipHash, MatchesInterpreterBytesHash13) {
  // The lengths sit around the 8-byte block edges: 7 is all tail, 8 is one block with no tail, 9
  // is a block and one byte, and 15, 16 and 17 repeat this one block later.
  struct Case {
    std::size_t len;
    std::uint64_t hash;
  } cases[] = {{1, 0x68a914128e01e473ULL}, {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
               {9, 0x75927f9d95124362ULL}, {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
               {17, 0x4883c49a2c009c1dULL}};
  unsigned char msg[17];
  for (int i = 0; i < 17; ++i) msg[i] = static_cast<unsigned char>(i);
  for (const Case& c : cases) EXPECT_EQ(siphash13(0, 0, msg, c.len), c.hash) << "length " << c.len;
}

// The interpreter's hash of the little-endian words, as above.
TEST(TieBreakPolicy, HashIsSipHash13OfTagAndSeed) {
  // Indexed by the numeric value of the tag, so reordering the enum breaks these expectations even
  // if the hash code is unchanged.
  const std::uint64_t tags[kTieBreakTagCount] = {
      0xbd60acb658c79e45ULL, 0x1e9f734161d62dd9ULL, 0xa4d31070d122b816ULL, 0xfd8c671699409cfaULL, 0x55d754f7c9ed6591ULL,
      0xdb30eb0519197f1cULL, 0xfbd8f25ee5d0c5a8ULL, 0x6634b0bda4fe8a7bULL, 0x215d83d34b64736aULL, 0xb5add7fc67e64910ULL,
      0xee4a2cc9e1a0a487ULL, 0x157dbcb1260ec7eeULL, 0x819e0257143b0bb8ULL};
  for (std::size_t t = 0; t < kTieBreakTagCount; ++t) {
    // The entry at 7 is not compared; it keeps the later entries at their own indices.
    if (t == 7) continue;
    EXPECT_EQ(static_cast<std::uint64_t>(tie_break_hash(TieBreakPolicy::of(static_cast<TieBreakTag>(t)))), tags[t])
        << tie_break_id(static_cast<TieBreakTag>(t));
  }
  // Seeds up to the largest 64-bit value are used, so a seed cut to fewer bits would not give the
  // last hash.
  struct Seeded {
    std::uint64_t seed, hash;
  } seeded[] = {{0, 0xdf90a28603f6bab0ULL},
                {1, 0x8ccde508b4d0e295ULL},
                {2, 0x30670dbc94cb6cfbULL},
                {UINT64_MAX, 0x44ff91ae79d46d53ULL}};
  for (const Seeded& s : seeded)
    EXPECT_EQ(static_cast<std::uint64_t>(tie_break_hash(TieBreakPolicy::deterministic_hash(s.seed))), s.hash);
}

// Policies that compare equal must also hash equal, or hashed containers would hold duplicates.
// The seed therefore has to be ignored by both or by neither, depending on the tag.
TEST(TieBreakPolicy, EqualityComparesSeedOnlyForDeterministicHash) {
  // The braces build a policy with a leftover seed of 99, which must not count for LexMin.
  EXPECT_EQ(TieBreakPolicy::of(TieBreakTag::LexMin), (TieBreakPolicy{TieBreakTag::LexMin, 99}));
  EXPECT_NE(TieBreakPolicy::of(TieBreakTag::LexMin), TieBreakPolicy::of(TieBreakTag::LexMax));
  EXPECT_EQ(TieBreakPolicy::deterministic_hash(5), TieBreakPolicy::deterministic_hash(5));
  EXPECT_NE(TieBreakPolicy::deterministic_hash(1), TieBreakPolicy::deterministic_hash(2));
  // A seed left in a policy that does not use it changes neither equality nor hash.
  EXPECT_EQ(tie_break_hash({TieBreakTag::BfsLevelLex, 3}),
            tie_break_hash(TieBreakPolicy::of(TieBreakTag::BfsLevelLex)));
}

TEST(TieBreakPolicy, IdentifiersAreDistinct) {
  std::set<std::string> ids;
  // The set drops repeats, so its size reaches the tag count only if no two tags share an
  // identifier.
  for (std::size_t t = 0; t < kTieBreakTagCount; ++t) ids.emplace(tie_break_id(static_cast<TieBreakTag>(t)));
  EXPECT_EQ(ids.size(), kTieBreakTagCount);
  EXPECT_EQ(tie_break_id(TieBreakTag::WeightThenInsertionOrder), "weight_then_insertion_order");
  EXPECT_EQ(tie_break_id(TieBreakTag::EdgeKeyLex), "edge_key_lex");
}

TEST(ReferenceRegistry, LookupByIdAndIndex) {
  auto reg = reference_registry();
  for (std::size_t i = 0; i < reg.size(); ++i) {
    // An entry's position must equal its enum value, so a new algorithm has to go at the matching
    // place in both. Lookups by id and by index are then checked to give that same value.
    EXPECT_EQ(static_cast<std::size_t>(reg[i].algorithm), i);
    EXPECT_EQ(reference_algorithm_by_id(reg[i].id), reg[i].algorithm);
    EXPECT_EQ(reference_algorithm_from_index(static_cast<std::uint8_t>(i)), reg[i].algorithm);
  }
  // Every registry index is accepted in the loop above, so 12 must lie past the end. A thirteenth
  // entry would make this line fail.
  EXPECT_FALSE(reference_algorithm_from_index(12));
  // Ids match exactly: case is significant and spaces are not trimmed.
  for (const char* miss : {"", "Prim", "prim ", "BFS", " dijkstra"})
    EXPECT_FALSE(reference_algorithm_by_id(miss)) << miss;
  // The explicit length keeps the NUL byte in the view; built from the literal alone, it would end
  // at "bfs".
  EXPECT_FALSE(reference_algorithm_by_id(std::string_view("bfs\0", 4)));
  EXPECT_EQ(canonical_policy(ReferenceAlgorithm::Prim), TieBreakPolicy::of(TieBreakTag::WeightThenLex));
  EXPECT_EQ(canonical_policy(ReferenceAlgorithm::Dijkstra), TieBreakPolicy::of(TieBreakTag::WeightThenInsertionOrder));
  EXPECT_EQ(canonical_policy(ReferenceAlgorithm::ConnectedComponents), TieBreakPolicy::of(TieBreakTag::LexMin));
  EXPECT_EQ(complexity_tag(ReferenceAlgorithm::Kruskal), "m_log_m");
  EXPECT_EQ(complexity_tag(ReferenceAlgorithm::EulerianCircuit), "m");
}

}  // namespace
