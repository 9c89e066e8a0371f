#include "runtime/detail/hash_position_index.hpp"

#include <bit>

namespace qvx::runtime::detail {

// One clone with the popcnt instruction, one without; the loader picks by the CPU.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define QVX_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define QVX_POPCNT_CLONES
#endif

// A first key's number is its label less the keys met again before it: the counts below each word
// of bits, then one more count within the word.
QVX_POPCNT_CLONES
void HashPositionIndex::number_batch_entries(Bucket* at, std::size_t size, std::uint32_t* out, std::size_t count,
                                             std::uint64_t first_label, const std::uint64_t* repeat_bits,
                                             std::uint32_t* repeats_below) noexcept {
  const std::size_t words = (count + 63) / 64;
  repeats_below[0] = 0;
  for (std::size_t w = 0; w < words; ++w)
    repeats_below[w + 1] = repeats_below[w] + static_cast<std::uint32_t>(std::popcount(repeat_bits[w]));
  auto number_of = [&](std::uint64_t first) {
    const std::uint64_t below = repeat_bits[first >> 6] & ((std::uint64_t{1} << (first & 63)) - 1);
    return static_cast<std::uint32_t>(first_label + first - repeats_below[first >> 6] -
                                      static_cast<std::uint32_t>(std::popcount(below)));
  };
  for (std::size_t i = 0; i < count; ++i)
    if (out[i] >= first_label) out[i] = number_of(out[i] - first_label);
  for (Bucket* bk = at; bk != at + size; ++bk)
    if (bk->pos != kEmptyPos && bk->pos >= first_label) bk->pos = number_of(bk->pos - first_label);
}

}  // namespace qvx::runtime::detail
