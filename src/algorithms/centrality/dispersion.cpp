// Dispersion over bitsets of one node's neighbourhood at a time (row walks for a hub too wide for
// them): every tie of the graph, or one node's ties alone.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "algorithms/centrality/dispersion.hpp"
#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Word = std::uint64_t;

std::uint64_t words_for(std::uint64_t bits) { return std::max<std::uint64_t>(1, (bits + 63) / 64); }

bool has_bit(const Word* row, std::uint64_t i) { return ((row[i / 64] >> (i % 64)) & 1u) != 0; }
void set_bit(Word* row, std::uint64_t i) { row[i / 64] |= Word{1} << (i % 64); }

// The set bits of a AND b, ascending.
void list_common(const Word* a, const Word* b, std::uint64_t words, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::uint64_t k = 0; k < words; ++k) {
    Word x = a[k] & b[k];
    while (x != 0) {
      out.push_back(static_cast<std::uint32_t>(64 * k + static_cast<std::uint64_t>(std::countr_zero(x))));
      x &= x - 1;
    }
  }
}

// The counted pairs of one tie: `common` lists C(u, v); mask(s) is the bitset N(u) ∩ N(s), and
// row(t) a bitset that agrees with N(t) on N(u); `v` is cleared from each mask.
template <class Mask, class Row>
std::uint64_t disconnected_pairs(std::span<const std::uint32_t> common, std::uint64_t v, std::uint64_t words,
                                 std::vector<Word>& scratch, Mask&& mask, Row&& row) {
  std::uint64_t total = 0;
  for (std::size_t a = 0; a < common.size(); ++a) {
    const Word* m = mask(common[a]);
    std::copy(m, m + words, scratch.begin());
    scratch[v / 64] &= ~(Word{1} << (v % 64));
    for (std::size_t b = a + 1; b < common.size(); ++b) {
      const std::uint32_t t = common[b];
      if (has_bit(scratch.data(), t)) continue;
      const Word* r = row(t);
      bool apart = true;
      for (std::uint64_t k = 0; k < words && apart; ++k) apart = (scratch[k] & r[k]) == 0;
      if (apart) ++total;
    }
  }
  return total;
}

}  // namespace

double dispersion_value(std::uint64_t pairs, std::uint64_t common, double alpha, double b, double c) {
  const double p = std::pow(static_cast<double>(pairs) + b, alpha);
  const double q = static_cast<double>(common) + c;
  return q == 0.0 ? p : p / q;
}

namespace {

// Above this many words a node's neighbourhood matrix is not built: its ties take the row walks.
constexpr std::uint64_t kNeighbourhoodWords = std::uint64_t{1} << 22;

}  // namespace

std::vector<std::vector<DispersionTie>> dispersion_full_kernel(const qvx_classes::Graph& g, double alpha, double b,
                                                               double c) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
  detail::walk_forward_rows(g, offsets, targets);
  auto row_of = [&](std::uint64_t x) {
    return std::span<const std::uint32_t>(targets.data() + offsets[x], offsets[x + 1] - offsets[x]);
  };
  // in_u[x] == u + 1 marks x in N(u), local[x] its position among them by ascending dense index;
  // in_x[x] == stamp marks x in X(s) on the row walks. Nothing of n x n size: memory O(n + m) and
  // one neighbourhood matrix of at most kNeighbourhoodWords words.
  std::vector<std::uint64_t> in_u(n, 0);
  std::vector<std::uint32_t> local(n, 0);
  std::vector<std::uint64_t> in_x;
  std::uint64_t stamp = 0;
  std::vector<std::vector<DispersionTie>> out(n);
  std::vector<std::uint32_t> members, common;
  std::vector<Word> bits, scratch;
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::span<const std::uint32_t> row = row_of(u);
    members.assign(row.begin(), row.end());
    std::sort(members.begin(), members.end());
    for (std::uint32_t i = 0; i < members.size(); ++i) {
      in_u[members[i]] = u + 1;
      local[members[i]] = i;
    }
    std::vector<DispersionTie>& ties = out[u];
    ties.reserve(row.size());
    const std::uint64_t k = members.size(), words = words_for(k);
    if (k * words <= kNeighbourhoodWords) {
      // N(u) as bit rows over its own members: row i holds N(m_i) ∩ N(u), so a common set is a
      // row, X(s) is row s without v, and rows agree with N(t) on N(u).
      bits.assign(k * words, 0);
      scratch.assign(words, 0);
      for (std::uint64_t i = 0; i < k; ++i)
        for (const std::uint32_t x : row_of(members[i]))
          if (in_u[x] == u + 1) set_bit(&bits[i * words], local[x]);
      auto local_row = [&](std::uint32_t i) { return &bits[std::uint64_t{i} * words]; };
      for (const std::uint32_t v : row) {
        const std::uint32_t t = local[v];
        list_common(local_row(t), local_row(t), words, common);
        const std::uint64_t pairs = disconnected_pairs(common, t, words, scratch, local_row, local_row);
        ties.emplace_back(v, dispersion_value(pairs, common.size(), alpha, b, c));
      }
      continue;
    }
    // A hub too wide for its matrix: the same pairs by walks over the rows.
    if (in_x.empty()) in_x.assign(n, 0);
    for (const std::uint32_t v : row) {
      common.clear();
      for (const std::uint32_t x : row_of(v))
        if (in_u[x] == u + 1) common.push_back(x);
      std::sort(common.begin(), common.end());
      std::uint64_t pairs = 0;
      for (std::size_t a = 0; a + 1 < common.size(); ++a) {
        ++stamp;
        for (const std::uint32_t x : row_of(common[a]))
          if (in_u[x] == u + 1 && x != v) in_x[x] = stamp;
        for (std::size_t q = a + 1; q < common.size(); ++q) {
          const std::uint32_t t = common[q];
          if (in_x[t] == stamp) continue;
          bool apart = true;
          for (const std::uint32_t x : row_of(t))
            if (in_x[x] == stamp) {
              apart = false;
              break;
            }
          if (apart) ++pairs;
        }
      }
      ties.emplace_back(v, dispersion_value(pairs, common.size(), alpha, b, c));
    }
  }
  return out;
}

std::optional<std::vector<DispersionTie>> dispersion_node_kernel(const qvx_classes::Graph& g, std::string_view u,
                                                                 double alpha, double b, double c) {
  const std::optional<std::uint64_t> at = g.node_table().index_of(u);
  if (!at) return std::nullopt;
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint32_t> members;
  for (const auto e : rows.row(*at)) {
    if (e >= n) qvx::internal_failure("index out of bounds");
    members.push_back(static_cast<std::uint32_t>(e));
  }
  const std::uint64_t k = members.size();
  const std::uint64_t words = words_for(k);
  check_dense_block_fits(k, words, sizeof(Word), "dispersion: the neighbourhood bit matrix does not fit in memory");
  // (dense index, local position), sorted for lookups: nothing the size of the whole graph.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> local(k);
  for (std::uint64_t i = 0; i < k; ++i) local[i] = {members[i], static_cast<std::uint32_t>(i)};
  std::sort(local.begin(), local.end());
  std::vector<Word> bits(k * words, 0);
  for (std::uint64_t i = 0; i < k; ++i) {
    for (const auto x : rows.row(members[i])) {
      const auto found = std::lower_bound(local.begin(), local.end(), std::pair<std::uint32_t, std::uint32_t>(
                                                                          static_cast<std::uint32_t>(x), 0));
      if (found != local.end() && found->first == x) set_bit(&bits[i * words], found->second);
    }
  }
  std::vector<DispersionTie> out;
  out.reserve(k);
  std::vector<std::uint32_t> common;
  std::vector<Word> scratch(words, 0);
  auto local_row = [&](std::uint32_t i) { return &bits[std::uint64_t{i} * words]; };
  for (std::uint64_t t = 0; t < k; ++t) {
    const Word* rt = &bits[t * words];
    list_common(rt, rt, words, common);
    const std::uint64_t pairs = disconnected_pairs(common, t, words, scratch, local_row, local_row);
    out.emplace_back(members[t], dispersion_value(pairs, common.size(), alpha, b, c));
  }
  return out;
}

}  // namespace qvx::algo
