#pragma once
// BLAKE3 in its default mode (unkeyed, 32-byte output), portable and incremental. No SIMD: the
// digests of witnesses hash a few kilobytes at most, where the portable compression is plenty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx::runtime {

using Blake3Digest = std::array<std::uint8_t, 32>;

class Blake3Hasher {
 public:
  Blake3Hasher() noexcept;

  // Complexity: O(len) amortised; at most one chaining value per completed 1 KiB chunk is kept
  // (log2 of the chunk count of them at once).
  void update(const void* data, std::size_t len) noexcept;
  void update(std::string_view s) noexcept { update(s.data(), s.size()); }

  // The digest of everything fed so far. The hasher is left unchanged, so more input may follow.
  Blake3Digest finalize() const noexcept;

 private:
  struct ChunkState {
    std::uint32_t cv[8];
    std::uint64_t chunk_counter;
    std::uint8_t block[64];
    std::uint8_t block_len;
    std::uint8_t blocks_compressed;
  };
  void reset_chunk(std::uint64_t counter) noexcept;
  std::size_t chunk_len() const noexcept;
  void push_chunk_cv(const std::uint32_t cv[8], std::uint64_t total_chunks) noexcept;

  ChunkState chunk_{};
  // One entry per set bit of the completed-chunk count: 54 levels cover 2^64 bytes of input.
  std::uint32_t cv_stack_[54][8]{};
  std::uint8_t cv_stack_len_ = 0;
};

// One-shot digest.
Blake3Digest blake3(const void* data, std::size_t len) noexcept;
inline Blake3Digest blake3(std::string_view s) noexcept { return blake3(s.data(), s.size()); }

// Lower-case hexadecimal text of `len` bytes.
std::string to_hex(const std::uint8_t* bytes, std::size_t len);
inline std::string to_hex(const Blake3Digest& d) { return to_hex(d.data(), d.size()); }

}  // namespace qvx::runtime
