// The byte-order sort of node names: a radix pass over an eight-byte window, whole comparisons only
// inside ties.

#include "algorithms/common/node_key_order.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "algorithms/common/key_order.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/multi_node_table.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Bytes [from, from + 8) of a name as a big-endian word, zero past its end: a smaller word means a
// smaller name in byte order (a name that ends inside the window is a prefix of any name it ties with
// up to there), so only names of equal words need comparing whole.
std::uint64_t name_window(std::string_view name, std::size_t from) noexcept {
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t at = from + k;
    w = (w << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
  }
  return w;
}

// The numbers 0 ... n - 1 in the byte order of their decimal texts: "0" (no other text starts with
// a zero), then the rest as a walk of the ten-way tree of digit strings, each text before the texts
// it is a proper prefix of. Complexity: O(n).
std::vector<std::uint64_t> decimals_in_byte_order(std::uint64_t n) {
  std::vector<std::uint64_t> out;
  if (n == 0) return out;
  out.reserve(n);
  out.push_back(0);
  const std::uint64_t last = n - 1;
  std::uint64_t at = 1;
  for (std::uint64_t k = 1; k < n; ++k) {
    out.push_back(at);
    if (at <= last / 10) {
      at *= 10;  // the next text has this one as a prefix
    } else {
      // Up past the ends of the digit runs and past the numbers beyond the last, then the next digit.
      while (at % 10 == 9 || at + 1 > last) at /= 10;
      ++at;
    }
  }
  return out;
}

// Whether dense index i of the table is named by the decimal text of i, for every i: a table of
// the integers 0 ... n - 1 added in turn, its names then never read for their order.
bool dense_names_are_own_decimals(const qvx_classes::NodeTable& nodes) {
  const std::uint64_t n = nodes.live_count();
  // Every index below the identity prefix names itself while the table has no holes.
  return n > 0 && nodes.identity_index_of(n - 1).has_value();
}

bool dense_names_are_own_decimals(const qvx_classes::MultiNodeTable& nodes) {
  const std::uint64_t n = nodes.live_count();
  if (n == 0 || nodes.has_tombstones() || !nodes.free_slots().empty() || nodes.slot_count() != n ||
      nodes.identity_slots() < n)
    return false;
  // Slots below the prefix hold their own texts; the node order must be slot order as well.
  const std::vector<std::uint64_t>& order = nodes.order();
  for (std::uint64_t i = 0; i < n; ++i)
    if (order[i] != i) return false;
  return true;
}

template <class Store>
std::shared_ptr<const std::vector<std::uint32_t>> ranks_of(const Store& g) {
  return g.node_key_rank_cell().get_or_build(g.revision(), [&] {
    // A MultiGraph's table is of its own kind: its names by dense index serve alike.
    std::vector<std::uint64_t> order;
    if (dense_names_are_own_decimals(g.node_table())) {
      order = decimals_in_byte_order(g.node_table().live_count());
    } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(g.node_table())>, qvx_classes::NodeTable>) {
      order = dense_indices_by_node_key(g.node_table());
    } else {
      const std::vector<std::string_view> names = g.node_table().live_names();
      order.resize(names.size());
      for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
      sort_indices_by_name(names, order);
    }
    if (order.size() >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count beyond 32-bit ranks");
    std::vector<std::uint32_t> rank(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<std::uint32_t>(k);
    return rank;
  });
}

}  // namespace

void sort_indices_by_name(const std::vector<std::string_view>& names, std::vector<std::uint64_t>& indices) {
  if (indices.size() < 2) return;
  for (std::uint64_t i : indices)
    if (i >= names.size()) qvx::internal_failure("index out of bounds");
  // string_view compares bytes as unsigned chars, a proper prefix first.
  auto by_name = [&](std::uint64_t a, std::uint64_t b) { return names[a] < names[b]; };
  if (indices.size() < 64 || names.size() > std::numeric_limits<std::uint32_t>::max()) {
    std::sort(indices.begin(), indices.end(), by_name);
    return;
  }
  // The prefix every listed name shares (a kind tag, digits in common) says nothing about order.
  const std::string_view first = names[indices[0]];
  std::size_t common = first.size();
  for (std::uint64_t i : indices) {
    const std::string_view s = names[i];
    const std::size_t limit = std::min(common, s.size());
    std::size_t k = 0;
    while (k < limit && s[k] == first[k]) ++k;
    common = k;
    if (common == 0) break;
  }
  std::vector<KeyedPair> keyed;
  keyed.reserve(indices.size());
  for (std::uint64_t i : indices) keyed.push_back({name_window(names[i], common), static_cast<std::uint32_t>(i), 0});
  stable_sort_by_key(keyed);
  for (std::size_t k = 0; k < keyed.size(); ++k) indices[k] = keyed[k].a;
  for (std::size_t lo = 0; lo < keyed.size();) {
    std::size_t hi = lo + 1;
    while (hi < keyed.size() && keyed[hi].key == keyed[lo].key) ++hi;
    if (hi - lo > 1)
      std::sort(indices.begin() + static_cast<std::ptrdiff_t>(lo), indices.begin() + static_cast<std::ptrdiff_t>(hi),
                by_name);
    lo = hi;
  }
}

void sort_by_node_key(const qvx_classes::NodeTable& nodes, std::vector<std::uint64_t>& indices) {
  if (indices.size() < 2) return;
  // Names by dense index once: a comparison must not walk the rank tree of a table with holes.
  sort_indices_by_name(nodes.live_names(), indices);
}

std::vector<std::uint64_t> dense_indices_by_node_key(const qvx_classes::NodeTable& nodes) {
  if (dense_names_are_own_decimals(nodes)) return decimals_in_byte_order(nodes.live_count());
  const std::vector<std::string_view> names = nodes.live_names();
  std::vector<std::uint64_t> out(names.size());
  for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = i;
  sort_indices_by_name(names, out);
  return out;
}

std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::Graph& g) { return ranks_of(g); }
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::DiGraph& g) { return ranks_of(g); }
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::MultiGraph& g) { return ranks_of(g); }
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::MultiDiGraph& g) {
  return ranks_of(g);
}

}  // namespace qvx::algo
