#pragma once
// What the undirected and the directed set-operator plans share: an operand's names and slot
// translations, each node's slot in the other operand, and edge membership read from the other
// operand's rows.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::set_plan_parts {

inline constexpr std::uint64_t kNone = ~std::uint64_t{0};
// How many rows ahead a walk loads a row's entries.
inline constexpr std::uint64_t kRowsAhead = 4;

// An operand's live names by dense index, and its slot <-> dense translations while it has holes.
struct Operand {
  const qvx_classes::NodeTable& table;
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> slot_to_dense;  // empty: slots are dense indices
  std::vector<std::uint64_t> dense_to_slot;

  explicit Operand(const qvx_classes::NodeTable& t) : table(t), names(t.live_names()) {
    if (!table.has_holes()) return;
    slot_to_dense.assign(table.slot_count(), kNone);
    dense_to_slot.reserve(names.size());
    for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
      if (!table.is_live(slot)) continue;
      slot_to_dense[slot] = dense_to_slot.size();
      dense_to_slot.push_back(slot);
    }
    if (dense_to_slot.size() != names.size()) qvx::internal_failure("one live slot per live name");
  }
  std::uint64_t dense(std::uint64_t slot) const { return slot_to_dense.empty() ? slot : slot_to_dense[slot]; }
  std::uint64_t slot(std::uint64_t dense) const { return dense_to_slot.empty() ? dense : dense_to_slot[dense]; }
  std::size_t size() const noexcept { return names.size(); }
};

// The slot in y of each of x's nodes (by x's dense index), kNone where y lacks it. Two tables of
// integers in their own slots answer by number, no name read; otherwise names of y's integer
// prefix are found by parsing, the others through y's index (hashed ahead, buckets prefetched).
inline std::vector<std::uint64_t> slots_in(const Operand& x, const Operand& y) {
  std::vector<std::uint64_t> out(x.size(), kNone);
  const auto& yt = y.table;
  if (x.table.all_identity() && yt.all_identity()) {
    const std::uint64_t common = std::min<std::uint64_t>(x.size(), yt.slot_count());
    for (std::uint64_t k = 0; k < common; ++k) out[k] = k;
    return out;
  }
  constexpr std::size_t kAhead = 8;
  std::vector<std::uint64_t> hashes;
  const bool indexed = yt.indexed_count() != 0;
  if (indexed) {
    hashes.resize(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) hashes[k] = qvx_classes::NodeTable::name_hash(x.names[k]);
  }
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (indexed && k + kAhead < x.size()) yt.prefetch_name(hashes[k + kAhead]);
    const auto s = indexed ? yt.slot_of_hashed(x.names[k], hashes[k]) : yt.slot_of(x.names[k]);
    if (s) out[k] = *s;
  }
  return out;
}

// Derives x's slots in y from y's slots in x (the same shared names, read the other way).
inline std::vector<std::uint64_t> inverted(const std::vector<std::uint64_t>& y_in_x, const Operand& x,
                                           const Operand& y) {
  std::vector<std::uint64_t> out(x.size(), kNone);
  for (std::size_t k = 0; k < y_in_x.size(); ++k)
    if (y_in_x[k] != kNone) out[x.dense(y_in_x[k])] = y.slot(k);
  return out;
}

// Appends to a result's node list the nodes of `other` that `from` (whose nodes the list starts
// with) lacks; returns other's node k's place in the list. other_in_from[k]: from's slot of other's
// node k, or kNone.
inline std::vector<std::uint64_t> append_missing(std::vector<std::string_view>& names, std::vector<std::uint8_t>& in_g,
                                                 const Operand& from, const Operand& other,
                                                 const std::vector<std::uint64_t>& other_in_from, bool other_is_g) {
  std::vector<std::uint64_t> at(other.size());
  for (std::size_t k = 0; k < other.size(); ++k) {
    if (other_in_from[k] != kNone) {
      at[k] = from.dense(other_in_from[k]);
      continue;
    }
    at[k] = names.size();
    names.push_back(other.names[k]);
    in_g.push_back(other_is_g ? 1 : 0);
  }
  return at;
}

// Pairs (a, b) of x, read one first endpoint a at a time, tested against y's rows (a Graph's rows,
// or a DiGraph's successor rows): each a's row in y is marked once, then each of its pairs is one
// mark read. at[k]: y's slot of x's node k, or kNone.
class EdgeTest {
 public:
  EdgeTest(const std::vector<qvx_classes::Row>& rows, const std::vector<std::uint64_t>& at)
      : rows_(rows), at_(at), mark_(rows_.size(), 0) {}
  bool has(std::uint64_t a, std::uint64_t b) {
    if (a != owner_) mark_row_of(a);
    return at_[a] != kNone && at_[b] != kNone && mark_[at_[b]] == epoch_;
  }

 private:
  [[gnu::noinline]] void mark_row_of(std::uint64_t a) {
    owner_ = a;
    ++epoch_;
    // Rows past their inline entries live in scattered heap blocks: load a later owner's ahead.
    if (a + kRowsAhead < at_.size() && at_[a + kRowsAhead] != kNone)
      __builtin_prefetch(rows_[at_[a + kRowsAhead]].data());
    if (at_[a] == kNone) return;
    for (const auto t : rows_[at_[a]]) {
      if (t >= mark_.size()) qvx::internal_failure("index out of bounds");
      mark_[t] = epoch_;
    }
  }
  const std::vector<qvx_classes::Row>& rows_;
  const std::vector<std::uint64_t>& at_;
  std::vector<std::uint32_t> mark_;
  std::uint64_t owner_ = kNone;
  std::uint32_t epoch_ = 0;
};

// Each entry t of each live slot s's row, in slot order and row order, as emit(dense s, dense t);
// with `Undirected`, an edge only from the endpoint met first (entries t < s skipped), which is the
// stores' canonical walk. False when the rows list other than the store's edge_count edges.
template <bool Undirected, class Emit>
bool each_row_entry(const std::vector<qvx_classes::Row>& rows, const Operand& op, std::uint64_t edge_count,
                    Emit&& emit) {
  std::uint64_t emitted = 0;
  // Without holes every slot below the count is live: no entry's slot is read in the node table.
  const bool holes = !op.slot_to_dense.empty();
  const std::uint64_t slots = op.table.slot_count();
  if (rows.size() > slots) return false;
  for (std::uint64_t slot = 0; slot < rows.size(); ++slot) {
    if (slot + kRowsAhead < rows.size()) __builtin_prefetch(rows[slot + kRowsAhead].data());
    if (holes && op.slot_to_dense[slot] == kNone) continue;
    const std::uint64_t from = op.dense(slot);
    for (const std::uint64_t t : rows[slot]) {
      if (t >= slots || (holes && op.slot_to_dense[t] == kNone)) return false;
      if (Undirected && t < slot) continue;
      emit(from, op.dense(t));
      ++emitted;
    }
  }
  return emitted == edge_count;
}

}  // namespace qvx::algo::set_plan_parts
