// The first-met numbering of value bit patterns against a plain map, over seeded columns that repeat
// values, run the same value many times, grow the table past its first sizes, and hold the patterns
// that differ only in high bits (small integers), both zeros and NaNs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "algorithms/structure/distinct_bits.hpp"

namespace {

using qvx::algo::DistinctBits;

// A column of bit patterns drawn from a pool of `distinct` values, in runs of repeats.
std::vector<std::uint64_t> column(std::mt19937_64& rng, std::size_t length, std::size_t distinct) {
  std::vector<std::uint64_t> pool;
  for (std::size_t k = 0; pool.size() < distinct; ++k) {
    switch (rng() % 5) {
      case 0: pool.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(k))); break;  // low bits clear
      case 1: pool.push_back(std::bit_cast<std::uint64_t>(-static_cast<double>(k))); break;
      case 2: pool.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(rng() % 1000) / 8.0)); break;
      case 3: pool.push_back(rng()); break;  // any pattern, NaNs among them
      default: pool.push_back(std::bit_cast<std::uint64_t>(std::ldexp(1.0, static_cast<int>(rng() % 200) - 100)));
    }
  }
  pool.push_back(std::bit_cast<std::uint64_t>(0.0));
  pool.push_back(std::bit_cast<std::uint64_t>(-0.0));
  pool.push_back(std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()));
  std::vector<std::uint64_t> out;
  while (out.size() < length) {
    const std::uint64_t v = pool[rng() % pool.size()];
    for (std::uint64_t r = 1 + rng() % 4; r > 0 && out.size() < length; --r) out.push_back(v);
  }
  return out;
}

TEST(DistinctBits, NumbersEveryPatternByItsFirstMeetingAsAMapDoes) {
  std::mt19937_64 rng(20261220);
  for (int run = 0; run < 300; ++run) {
    const std::size_t distinct = std::size_t{1} << (rng() % 12);  // 1 .. 2048: past the first table sizes
    const std::vector<std::uint64_t> bits = column(rng, 1 + rng() % 5000, distinct);
    DistinctBits numbered;
    std::map<std::uint64_t, std::uint32_t> want;
    std::vector<std::uint64_t> order;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const auto [it, fresh] = want.try_emplace(bits[i], static_cast<std::uint32_t>(order.size()));
      if (fresh) order.push_back(bits[i]);
      ASSERT_EQ(numbered.number(bits[i]), it->second) << "run " << run << " at " << i;
    }
    EXPECT_EQ(numbered.met(), order) << "run " << run;
    // Asked again in another order, every pattern keeps its number and none is added.
    for (std::size_t i = bits.size(); i-- > 0;) ASSERT_EQ(numbered.number(bits[i]), want.at(bits[i]));
    EXPECT_EQ(numbered.met().size(), order.size());
  }
}

}  // namespace
