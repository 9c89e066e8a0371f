// The copies' row passes in eight-lane vector steps (see wide_rows.hpp).

#include "classes/detail/wide_rows.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "classes/detail/canonical_rows.hpp"
#include "classes/detail/row_copies.hpp"
#include "runtime/error.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVX_WIDE_ROWS 1
#include <immintrin.h>
#endif

namespace qvx_classes::detail {

#if QVX_WIDE_ROWS

namespace {

#define QVX_WIDE __attribute__((target("avx2,bmi2,popcnt")))
// The row pass calls these once per row: inlined, their lanes stay in registers.
#define QVX_WIDE_INLINE QVX_WIDE inline __attribute__((always_inline))

// For each lane mask, the lanes it sets in order, a nibble each: the shuffle that packs them first.
constexpr std::array<std::uint32_t, 256> make_compress_table() {
  std::array<std::uint32_t, 256> table{};
  for (unsigned m = 0; m < 256; ++m) {
    std::uint32_t packed = 0;
    unsigned k = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if (m & (1u << lane)) packed |= lane << (4 * k++);
    table[m] = packed;
  }
  return table;
}
alignas(64) constexpr std::array<std::uint32_t, 256> kCompress = make_compress_table();

QVX_WIDE_INLINE __m256i compress_shuffle(unsigned mask) {
  const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  return _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kCompress[mask])), shifts),
                          _mm256_set1_epi32(7));
}

// The first n lanes (n < 8) set: what a masked load or store of a row's tail takes.
QVX_WIDE_INLINE __m256i first_lanes(std::size_t n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), lanes);
}

// One layer of a network: each lane meets the lane `partner` names and keeps the smaller entry,
// or the larger where `Upper` has its bit.
template <int Upper>
QVX_WIDE_INLINE __m256i exchange(__m256i v, __m256i partner) {
  const __m256i other = _mm256_permutevar8x32_epi32(v, partner);
  return _mm256_blend_epi32(_mm256_min_epu32(v, other), _mm256_max_epu32(v, other), Upper);
}

// Batcher's odd-even merge sort of eight lanes (19 comparators in six layers).
QVX_WIDE_INLINE __m256i sort8(__m256i v) {
  v = exchange<0xAA>(v, _mm256_setr_epi32(1, 0, 3, 2, 5, 4, 7, 6));
  v = exchange<0xCC>(v, _mm256_setr_epi32(2, 3, 0, 1, 6, 7, 4, 5));
  v = exchange<0x44>(v, _mm256_setr_epi32(0, 2, 1, 3, 4, 6, 5, 7));
  v = exchange<0xF0>(v, _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3));
  v = exchange<0x30>(v, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  v = exchange<0x54>(v, _mm256_setr_epi32(0, 2, 1, 4, 3, 6, 5, 7));
  return v;
}

// Eight lanes in bitonic order sorted (the half-cleaners of a bitonic merge).
QVX_WIDE_INLINE __m256i sort_bitonic8(__m256i v) {
  v = exchange<0xF0>(v, _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3));
  v = exchange<0xCC>(v, _mm256_setr_epi32(2, 3, 0, 1, 6, 7, 4, 5));
  v = exchange<0xAA>(v, _mm256_setr_epi32(1, 0, 3, 2, 5, 4, 7, 6));
  return v;
}

// Sixteen lanes sorted: each half by the network, then merged (the second half reversed, the two
// halves' smaller and larger entries each a bitonic run).
QVX_WIDE_INLINE void sort16(__m256i& lo, __m256i& hi) {
  lo = sort8(lo);
  hi = _mm256_permutevar8x32_epi32(sort8(hi), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  const __m256i small = _mm256_min_epu32(lo, hi);
  const __m256i large = _mm256_max_epu32(lo, hi);
  lo = sort_bitonic8(small);
  hi = sort_bitonic8(large);
}

// Thirty-two lanes sorted: each half as sixteen, then merged as sort16 merges its halves (the
// bitonic runs of sixteen first split into their smaller and larger eight).
QVX_WIDE_INLINE void sort32(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  sort16(a, b);
  sort16(c, d);
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i rc = _mm256_permutevar8x32_epi32(d, reverse), rd = _mm256_permutevar8x32_epi32(c, reverse);
  const __m256i l0 = _mm256_min_epu32(a, rc), l1 = _mm256_min_epu32(b, rd);
  const __m256i h0 = _mm256_max_epu32(a, rc), h1 = _mm256_max_epu32(b, rd);
  a = sort_bitonic8(_mm256_min_epu32(l0, l1));
  b = sort_bitonic8(_mm256_max_epu32(l0, l1));
  c = sort_bitonic8(_mm256_min_epu32(h0, h1));
  d = sort_bitonic8(_mm256_max_epu32(h0, h1));
}

QVX_WIDE_INLINE __m256i load8(const RowEntry* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
QVX_WIDE_INLINE void store8(RowEntry* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// Sorts the n entries at d; d has room for 32 entries past n (they are written and left with
// padding), scratch for n entries.
QVX_WIDE_INLINE void sort_padded_run(RowEntry* d, std::size_t n, RowEntry* scratch) {
  if (n <= 1) return;
  if (n > 32) {
    sort_row_run(d, n, scratch);
    return;
  }
  // Padding above every entry: it sorts last and is overwritten or left past the run.
  const __m256i pad = _mm256_set1_epi32(-1);
  for (std::size_t k = 0; k < 32; k += 8) store8(d + n + k, pad);
  __m256i a = load8(d);
  if (n <= 8) {
    store8(d, sort8(a));
    return;
  }
  __m256i b = load8(d + 8);
  if (n <= 16) {
    sort16(a, b);
    store8(d, a);
    store8(d + 8, b);
    return;
  }
  __m256i c = load8(d + 16), e = load8(d + 24);
  sort32(a, b, c, e);
  store8(d, a);
  store8(d + 8, b);
  store8(d + 16, c);
  store8(d + 24, e);
}

// Row j of the canonical order built in `out` (room for size + 40 entries) from its row `src`:
// the entries below j first, sorted, then the rest in their order (`high`, room for size + 8,
// holds them meanwhile). Returns whether every entry names one of the `slots` slots; `moved` is
// set when a lower entry was out of place (after a higher one, or below the lower one before it),
// which is only looked for while it is not set yet (sorting a sorted run leaves it).
QVX_WIDE_INLINE bool canonical_row(const RowEntry* src, std::size_t size, RowEntry j, std::uint64_t slots,
                                   RowEntry* out, RowEntry* high, RowEntry* scratch, bool& moved) {
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i pivot = _mm256_set1_epi32(static_cast<int>(j ^ 0x80000000u));
  __m256i widest = _mm256_setzero_si256();
  std::size_t low = 0, top = 0;
  // Order kept so far: no lower entry after a higher one (a mask with a gap below its top lane)
  // and the lower entries ascending, checked against the sorted run below.
  bool seen_high = false, interleaved = false;
  const auto split = [&](__m256i v, unsigned valid) QVX_WIDE {
    widest = _mm256_max_epu32(widest, v);
    const __m256i below = _mm256_cmpgt_epi32(pivot, _mm256_xor_si256(v, flip));
    const unsigned lows = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(below))) & valid;
    const unsigned highs = ~lows & valid;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + low), _mm256_permutevar8x32_epi32(v, compress_shuffle(lows)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(high + top), _mm256_permutevar8x32_epi32(v, compress_shuffle(highs)));
    // A lower entry after a higher one: in this block, a set lane above the lowest clear one.
    interleaved |= (seen_high && lows != 0) || (lows & ~((highs & (0u - highs)) - 1u)) != 0;
    seen_high |= highs != 0;
    low += static_cast<std::size_t>(__builtin_popcount(lows));
    top += static_cast<std::size_t>(__builtin_popcount(highs));
  };
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) split(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), 0xFF);
  if (i < size) {
    const std::size_t rest = size - i;
    split(_mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), first_lanes(rest)), (1u << rest) - 1u);
  }
  // Already in order only if the lower entries came first and ascending.
  if (!moved) {
    bool ascending = true;
    for (std::size_t k = 1; k < low && ascending; ++k) ascending = out[k - 1] <= out[k];
    moved = interleaved || !ascending;
  }
  sort_padded_run(out, low, scratch);
  for (std::size_t k = 0; k < top; k += 8) store8(out + low + k, load8(high + k));
  if (slots > 0xFFFFFFFFu) return true;
  // Some lane at or past the slot count: the count is then the larger of the two in that lane.
  const __m256i count = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(slots)));
  const __m256i past = _mm256_cmpeq_epi32(_mm256_max_epu32(widest, count), widest);
  return _mm256_testz_si256(past, past) != 0;
}

// The n entries at from copied to to (which holds exactly n), whole blocks then a masked tail.
QVX_WIDE_INLINE void copy_run(const RowEntry* from, std::size_t n, RowEntry* to) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  if (i < n) {
    const __m256i mask = first_lanes(n - i);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to + i), mask,
                           _mm256_maskload_epi32(reinterpret_cast<const int*>(from + i), mask));
  }
}

}  // namespace

bool wide_rows_available() noexcept {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                                __builtin_cpu_supports("popcnt");
  return available;
}

QVX_WIDE std::vector<Row> canonical_rows_by_rows_wide(const std::vector<Row>& rows, bool& changed) {
  changed = false;
  const std::uint64_t n = rows.size();
  std::vector<Row> fresh = empty_rows_in_kept_block(n);
  std::size_t widest_row = 0;
  for (const Row& row : rows) widest_row = std::max<std::size_t>(widest_row, row.size());
  // One row's result, its higher entries and a sort's scratch, with the vector steps' slack.
  constexpr std::size_t kSlack = 48;
  std::vector<RowEntry> buffers(3 * (widest_row + kSlack));
  RowEntry* const built = buffers.data();
  RowEntry* const high = built + widest_row + kSlack;
  RowEntry* const scratch = high + widest_row + kSlack;
  Row::ChunkCarver carver(entries_past_inline(rows));
  constexpr std::uint64_t kAhead = 8;  // rows sit in blocks of their own: load a few rows ahead
  for (std::uint64_t j = 0; j < n; ++j) {
    if (j + kAhead < n) {
      const Row& next = rows[j + kAhead];
      __builtin_prefetch(next.data());
      if (next.size() > 16) __builtin_prefetch(next.data() + 16);
    }
    const Row& row = rows[j];
    if (row.empty()) continue;
    const std::size_t size = row.size();
    if (!canonical_row(row.data(), size, static_cast<RowEntry>(j), n, built, high, scratch, changed))
      qvx::internal_failure("index out of bounds");
    copy_run(built, size, carver.place(fresh[j], size));
  }
  return fresh;
}

QVX_WIDE void sort_row_run_wide(RowEntry* d, std::size_t n, RowEntry* scratch) {
  if (n > 32) {
    sort_row_run(d, n, scratch);
    return;
  }
  // The run padded in scratch, sorted there and copied back.
  std::copy(d, d + n, scratch);
  sort_padded_run(scratch, n, scratch + n);
  std::copy(scratch, scratch + n, d);
}

#undef QVX_WIDE_INLINE
#undef QVX_WIDE

#else

bool wide_rows_available() noexcept { return false; }

std::vector<Row> canonical_rows_by_rows_wide(const std::vector<Row>& rows, bool& changed) {
  return canonical_rows_by_rows(rows, changed);
}

void sort_row_run_wide(RowEntry* d, std::size_t n, RowEntry* scratch) { sort_row_run(d, n, scratch); }

#endif

}  // namespace qvx_classes::detail
