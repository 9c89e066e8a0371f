#pragma once
// How many edges a pair of dense indices of a store stands for, where the store is the
// one-edge-per-pair view of a multigraph (for a directed store, the ordered pair). Kernels that take
// one count parallel edges apart (degrees, walks, tie strengths); absent, each pair is one edge.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

using PairCount = std::function<std::uint64_t(std::uint64_t a, std::uint64_t b)>;

// The same counts laid along the rows of the store they go with, so that a walk over the rows
// reads each entry's count beside it instead of asking for its pair: the entries of row s (as
// adj_indices() holds them; a DiGraph's successor rows) stand for at[start[s]], at[start[s] + 1],
// ... edges. Made for a store whose slots are its dense indices.
struct RowCounts {
  std::vector<std::uint64_t> start;  // one per row, then the end
  std::vector<std::uint32_t> at;
  const std::uint32_t* row(std::uint64_t s) const noexcept { return at.data() + start[s]; }
};

// Whether `laid` lays along g's rows as they stand (slots dense, every row its length).
// Complexity: O(n).
bool lays_along(const RowCounts& laid, const qvx_classes::Graph& g);
bool lays_along(const RowCounts& laid, const qvx_classes::DiGraph& g);
// `laid`, if given and laid along g, else null: the kernels' test before their row walks.
template <class Store>
const RowCounts* laid_along(const RowCounts* laid, const Store& g) {
  return laid != nullptr && lays_along(*laid, g) ? laid : nullptr;
}
// The counts `count` gives every entry of g's rows, each pair asked once per entry.
// Requires slots dense. Complexity: O(n + m) calls.
RowCounts lay_pair_counts(const qvx_classes::Graph& g, const PairCount& count);
// A PairCount that reads `laid` (laid along g, which must outlive it): the entry of b in row a,
// found by a scan of the row; 0 for a pair g does not hold. Complexity: O(row of a) a call.
PairCount read_row_counts(const qvx_classes::Graph& g, std::shared_ptr<const RowCounts> laid);

}  // namespace qvx::algo
