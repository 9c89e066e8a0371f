#pragma once
// The engine-free bulk edge-list form: two node tokens per line and, by mode, nothing, "{}" or a
// float weight after them. Large texts are cut at line feeds into chunks parsed on the worker pool
// and merged in text order, so the result never depends on the chunk count.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qvx::io {

enum class BulkMode : unsigned char { data_true, data_false, weight_float };

// The mode of its exact text, else none.
std::optional<BulkMode> bulk_mode(std::string_view text) noexcept;

struct BulkEdge {
  std::uint32_t u = 0;
  std::uint32_t v = 0;
  bool has_weight = false;
  double weight = 0.0;
};

// Names borrowed from the text, in order of first appearance; edges in line order.
struct BulkEdgelist {
  std::vector<std::string_view> names;
  std::vector<BulkEdge> edges;
};

inline constexpr std::size_t kBulkChunkBytes = 65536;
inline constexpr std::size_t kBulkMaxChunks = 16;

// One chunk under 64 KiB, else min(threads, n / 64 KiB, 16).
std::size_t bulk_chunk_count(std::size_t bytes, std::size_t threads) noexcept;

// The text cut into at most `k` chunks of whole lines, concatenating to the text.
std::vector<std::string_view> cut_bulk_chunks(std::string_view text, std::size_t k);

// One chunk's names and edges (local indices), or none when a line is outside the mode's form or
// the chunk holds more names than 32-bit indices reach.
std::optional<BulkEdgelist> parse_edgelist_chunk(std::string_view chunk, BulkMode mode);

// The whole text in `k` chunks (more than one: parsed on the pool), merged in chunk order; none
// when any chunk declines or the names outgrow 32-bit indices. Touches no interpreter object.
std::optional<BulkEdgelist> parse_edgelist_bulk(std::string_view text, BulkMode mode, std::size_t k);

}  // namespace qvx::io
