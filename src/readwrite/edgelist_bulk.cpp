// The bulk edge-list parse: line-aligned chunks, a pool task per chunk, a merge in chunk order.

#include "readwrite/edgelist_bulk.hpp"

#include <algorithm>
#include <limits>

#include "readwrite/text_lines.hpp"
#include "readwrite/token_table.hpp"
#include "runtime/float_text.hpp"
#include "runtime/pool_split.hpp"

namespace qvx::io {

namespace {

// Largest count of distinct names, so the highest index is 4294967294. The chunk parser tests the
// count after interning and the merge tests the index itself; both stop at the same point.
constexpr std::uint64_t kMaxNames = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::optional<BulkMode> bulk_mode(std::string_view text) noexcept {
  if (text == "data_true") return BulkMode::data_true;
  if (text == "data_false") return BulkMode::data_false;
  if (text == "weight_float") return BulkMode::weight_float;
  return std::nullopt;
}

std::size_t bulk_chunk_count(std::size_t bytes, std::size_t threads) noexcept {
  if (bytes < kBulkChunkBytes) return 1;
  // With 200000 bytes and 8 threads this is min(8, 3, 16) = 3. A thread count of 0 is taken as 1.
  return std::max<std::size_t>(1, std::min({std::max<std::size_t>(1, threads), bytes / kBulkChunkBytes, kBulkMaxChunks}));
}

std::vector<std::string_view> cut_bulk_chunks(std::string_view text, std::size_t k) {
  std::vector<std::string_view> out;
  std::size_t e = 0;
  if (k > 1) {
    const std::size_t s = text.size() / k;
    // Each cut looks for the first line feed at or after e + s, so a long line can leave fewer
    // than k chunks. For "a b\nc d\ne f\n" and k = 2, s is 6, the feed is at 7, and the chunks are
    // bytes 0-7 and 8-11.
    while (out.size() + 1 < k) {
      const std::size_t at = e + s;
      if (at >= text.size()) break;
      const std::size_t lf = text.find('\n', at);
      if (lf == std::string_view::npos) break;
      const std::size_t end = lf + 1;
      // A feed that ends the text makes no cut, otherwise the last chunk would be empty.
      if (end >= text.size()) break;
      out.push_back(text.substr(e, end - e));
      e = end;
    }
  }
  out.push_back(text.substr(e));
  return out;
}

std::optional<BulkEdgelist> parse_edgelist_chunk(std::string_view chunk, BulkMode mode) {
  BulkEdgelist out;
  TokenTable names;
  names.enable_decimal_slots(chunk.size());
  bool ok = true;
  std::string_view tok[3];
  for_each_line(chunk, [&](std::string_view line) {
    if (!ok) return;
    std::size_t count = 0;
    for_each_token(drop_comment(line), [&](std::string_view t) {
      // Counting goes on past the three kept tokens because the mode checks below must notice a
      // fourth.
      if (count < 3) tok[count] = t;
      ++count;
    });
    // Blank, comment-only and one-token lines are skipped without declining, and their token gets
    // no index.
    if (count < 2) return;
    BulkEdge e;
    switch (mode) {
      case BulkMode::data_true:
        if (count > 3 || (count == 3 && tok[2] != "{}")) ok = false;
        break;
      case BulkMode::data_false: break;
      case BulkMode::weight_float:
        if (count > 3) {
          ok = false;
        } else if (count == 3) {
          // A weight with an underscore, such as 1_0, declines the chunk without being parsed.
          const auto w = tok[2].find('_') == std::string_view::npos ? qvx::runtime::parse_float_text(tok[2])
                                                                   : std::nullopt;
          if (!w) ok = false;
          else e = BulkEdge{0, 0, true, *w};
        }
        break;
    }
    if (!ok) return;
    // Interned only once the line has passed its checks, left end first: "b a" then "a c" numbers
    // b 0, a 1, c 2.
    const std::uint64_t a = names.intern(tok[0]);
    const std::uint64_t b = names.intern(tok[1]);
    // Past 32-bit indices the chunk declines instead of wrapping.
    if (names.tokens().size() > kMaxNames) {
      ok = false;
      return;
    }
    e.u = static_cast<std::uint32_t>(a);
    e.v = static_cast<std::uint32_t>(b);
    out.edges.push_back(e);
  });
  if (!ok) return std::nullopt;
  out.names = std::move(names.tokens());
  return out;
}

std::optional<BulkEdgelist> parse_edgelist_bulk(std::string_view text, BulkMode mode, std::size_t k) {
  const std::vector<std::string_view> chunks = cut_bulk_chunks(text, k);
  // A lone chunk's local indices are already the final ones, so it needs neither pool nor merge.
  if (chunks.size() == 1) return parse_edgelist_chunk(chunks[0], mode);
  std::vector<std::optional<BulkEdgelist>> parts(chunks.size());
  // Tasks write separate slots of a vector that is already full size, so they need no lock.
  qvx::runtime::split_over_pool(chunks.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) parts[i] = parse_edgelist_chunk(chunks[i], mode);
  });
  std::size_t name_max = 0;
  std::size_t edge_sum = 0;
  for (const auto& p : parts) {
    if (!p) return std::nullopt;
    name_max = std::max(name_max, p->names.size());
    edge_sum += p->edges.size();
  }
  // Sized for the largest chunk, a lower bound of the distinct names: the sum of the chunks would
  // count a name once per chunk and make a table too large for the caches.
  TokenTable global;
  global.enable_decimal_slots(text.size());
  global.reserve(name_max);
  BulkEdgelist out;
  out.edges.reserve(edge_sum);
  std::vector<std::uint32_t> to_global;
  // Going through parts in text order, and names in local order, repeats the numbering of a single
  // pass. If the first chunk holds a, b and the second b, c, the second's map is {1, 2} and its
  // edge (0, 1) becomes (1, 2).
  for (const auto& p : parts) {
    to_global.resize(p->names.size());
    for (std::size_t i = 0; i < p->names.size(); ++i) {
      const std::uint64_t g = global.intern(p->names[i]);
      if (g >= kMaxNames) return std::nullopt;
      to_global[i] = static_cast<std::uint32_t>(g);
    }
    for (BulkEdge e : p->edges) {
      e.u = to_global[e.u];
      e.v = to_global[e.v];
      out.edges.push_back(e);
    }
  }
  out.names = std::move(global.tokens());
  return out;
}

}  // namespace qvx::io
