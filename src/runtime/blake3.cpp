/*
 * Computes a BLAKE3 hash incrementally: input is gathered into 64-byte blocks, blocks are chained
 * into chunks of 1024 bytes, and the chunks' chaining values are merged pairwise into a binary
 * tree. The update step holds back the newest block and chunk until more input arrives, because
 * the node that proves to be the root must be compressed with an extra flag. Finalizing works on a
 * copy of that pending state, joins it to the stacked subtrees from right to left and takes the
 * digest from the last node.
 */
#include "runtime/blake3.hpp"

#include <cstring>

namespace qvx::runtime {

namespace {

constexpr std::uint32_t kIv[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                  0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};
constexpr std::uint8_t kMsgPermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// These bits are combined by OR; a chunk that fits in one block carries both the start and the end
// bit.
constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;

constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;

inline std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// Assembles the word byte by byte, so neither the host's byte order nor the alignment of p
// matters.
inline std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Mixes two message words into four state words; the unsigned additions are meant to wrap modulo
// 2^32.
inline void g(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t mx, std::uint32_t my) noexcept {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// The full 16-word output of the compression function.
void compress(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint64_t counter, std::uint32_t block_len,
              std::uint32_t flags, std::uint32_t out[16]) noexcept {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load_le32(block + 4 * i);
  std::uint32_t s[16] = {cv[0],
                         cv[1],
                         cv[2],
                         cv[3],
                         cv[4],
                         cv[5],
                         cv[6],
                         cv[7],
                         kIv[0],
                         kIv[1],
                         kIv[2],
                         kIv[3],
                         static_cast<std::uint32_t>(counter),
                         static_cast<std::uint32_t>(counter >> 32),
                         block_len,
                         flags};
  for (int round = 0; round < 7; ++round) {
    // The first four calls mix the columns of the 4x4 state, the next four its diagonals.
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
    if (round < 6) {
      std::uint32_t p[16];
      // The permutation goes through p because writing into m directly would overwrite words still
      // to be read.
      for (int i = 0; i < 16; ++i) p[i] = m[kMsgPermutation[i]];
      std::memcpy(m, p, sizeof m);
    }
  }
  for (int i = 0; i < 8; ++i) {
    // Words 0 to 7 are the chaining value; the upper half feeds cv back in.
    out[i] = s[i] ^ s[i + 8];
    out[i + 8] = s[i + 8] ^ cv[i];
  }
}

// What a chunk or parent node hands upwards before it is known whether it is the root.
struct Output {
  std::uint32_t cv[8];
  std::uint8_t block[64];
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  void chaining_value(std::uint32_t dst[8]) const noexcept {
    std::uint32_t w[16];
    // compress writes sixteen words while dst has room for eight, hence the local buffer.
    compress(cv, block, counter, block_len, flags, w);
    std::memcpy(dst, w, 8 * sizeof(std::uint32_t));
  }
  Blake3Digest root_bytes() const noexcept {
    std::uint32_t w[16];
    // Here the counter numbers output blocks, not chunks, and 32 bytes need only block 0.
    compress(cv, block, 0, block_len, flags | kRoot, w);
    Blake3Digest d{};
    for (int i = 0; i < 8; ++i) store_le32(d.data() + 4 * i, w[i]);
    return d;
  }
};

// The children's chaining values fill one 64-byte block, left child first; swapping them would
// change the digest.
Output parent_output(const std::uint32_t left[8], const std::uint32_t right[8]) noexcept {
  Output o{};
  std::memcpy(o.cv, kIv, sizeof o.cv);
  for (int i = 0; i < 8; ++i) {
    store_le32(o.block + 4 * i, left[i]);
    store_le32(o.block + 32 + 4 * i, right[i]);
  }
  o.counter = 0;
  o.block_len = kBlockLen;
  o.flags = kParent;
  return o;
}

}  // namespace

Blake3Hasher::Blake3Hasher() noexcept { reset_chunk(0); }

void Blake3Hasher::reset_chunk(std::uint64_t counter) noexcept {
  std::memcpy(chunk_.cv, kIv, sizeof chunk_.cv);
  chunk_.chunk_counter = counter;
  std::memset(chunk_.block, 0, sizeof chunk_.block);
  chunk_.block_len = 0;
  chunk_.blocks_compressed = 0;
}

// Ranges from 0 to 1024: as the last block is held back, a full chunk is 15 compressed blocks plus
// 64 pending bytes.
std::size_t Blake3Hasher::chunk_len() const noexcept { return kBlockLen * chunk_.blocks_compressed + chunk_.block_len; }

void Blake3Hasher::push_chunk_cv(const std::uint32_t cv[8], std::uint64_t total_chunks) noexcept {
  // Merge completed subtrees: one merge per trailing zero bit of the new chunk count.
  std::uint32_t merged[8];
  std::memcpy(merged, cv, sizeof merged);
  // With total_chunks 4 (binary 100) two merges run: the fourth chunk with the third, then that
  // pair with the subtree of the first two. The count must not be zero, or the loop would not end.
  while ((total_chunks & 1) == 0) {
    --cv_stack_len_;
    // parent_output copies merged into its block before the result is written back over it.
    parent_output(cv_stack_[cv_stack_len_], merged).chaining_value(merged);
    total_chunks >>= 1;
  }
  std::memcpy(cv_stack_[cv_stack_len_], merged, sizeof merged);
  ++cv_stack_len_;
}

void Blake3Hasher::update(const void* data, std::size_t len) noexcept {
  const auto* in = static_cast<const std::uint8_t*>(data);
  while (len > 0) {
    // A full chunk is closed only once more input arrives: the last chunk may turn out to be the root.
    if (chunk_len() == kChunkLen) {
      Output o{};
      std::memcpy(o.cv, chunk_.cv, sizeof o.cv);
      std::memcpy(o.block, chunk_.block, sizeof o.block);
      o.counter = chunk_.chunk_counter;
      o.block_len = chunk_.block_len;
      o.flags = kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
      std::uint32_t cv[8];
      o.chaining_value(cv);
      const std::uint64_t total = chunk_.chunk_counter + 1;
      push_chunk_cv(cv, total);
      reset_chunk(total);
    }
    // Likewise a full block is compressed only when more input for this chunk follows.
    if (chunk_.block_len == kBlockLen) {
      std::uint32_t w[16];
      compress(chunk_.cv, chunk_.block, chunk_.chunk_counter, kBlockLen,
               chunk_.blocks_compressed == 0 ? kChunkStart : 0, w);
      std::memcpy(chunk_.cv, w, sizeof chunk_.cv);
      ++chunk_.blocks_compressed;
      // A short last block is hashed with its unused bytes as zeros, so no old input may remain.
      std::memset(chunk_.block, 0, sizeof chunk_.block);
      chunk_.block_len = 0;
    }
    std::size_t take = kBlockLen - chunk_.block_len;
    // A first update of 100 bytes copies 64, then compresses that block on the next pass and
    // copies the other 36.
    if (take > len) take = len;
    std::memcpy(chunk_.block + chunk_.block_len, in, take);
    chunk_.block_len = static_cast<std::uint8_t>(chunk_.block_len + take);
    in += take;
    len -= take;
  }
}

Blake3Digest Blake3Hasher::finalize() const noexcept {
  Output o{};
  std::memcpy(o.cv, chunk_.cv, sizeof o.cv);
  std::memcpy(o.block, chunk_.block, sizeof o.block);
  o.counter = chunk_.chunk_counter;
  o.block_len = chunk_.block_len;
  // If the chunk holds at most 64 bytes, its first block is also its last and needs both bits.
  o.flags = kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
  // The node in o is the right child each time, and it gets the root flag only after the loop.
  // With three chunks the stack holds just the pair of the first two, so the pending third is
  // joined once.
  for (std::size_t i = cv_stack_len_; i > 0; --i) {
    std::uint32_t right[8];
    o.chaining_value(right);
    o = parent_output(cv_stack_[i - 1], right);
  }
  return o.root_bytes();
}

Blake3Digest blake3(const void* data, std::size_t len) noexcept {
  Blake3Hasher h;
  h.update(data, len);
  return h.finalize();
}

std::string to_hex(const std::uint8_t* bytes, std::size_t len) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(2 * len, '0');
  for (std::size_t i = 0; i < len; ++i) {
    // The high half of the byte comes first.
    s[2 * i] = kDigits[bytes[i] >> 4];
    s[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return s;
}

}  // namespace qvx::runtime
