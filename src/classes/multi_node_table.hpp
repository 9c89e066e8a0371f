#pragma once
// The node table of the MultiGraph store. Unlike NodeTable it never renumbers slots: a freed slot is
// reused by the next insert (last freed first), and node order lives in a separate order vector in
// which a removed node leaves a tombstone until the tombstones outnumber the live nodes. The rank
// tree (over order positions) and the decimal-names flag are lazily built cells as in NodeTable.
// As in NodeTable, the names "0", "1", ... in the slots of those numbers from slot 0 on are found
// by parsing, not through the index (detail/identity_prefix.hpp).
// Reads may run on many threads at once; mutations need exclusive access.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/fenwick_ranks.hpp"
#include "classes/detail/identity_prefix.hpp"
#include "classes/detail/name_run_slots.hpp"
#include "classes/detail/once_cell.hpp"
#include "classes/detail/slot_name_index.hpp"
#include "classes/node_table.hpp"

namespace qvx_classes {

class MultiNodeTable {
 public:
  struct Inserted {
    std::uint64_t slot;
    bool appended;  // a new slot at the end, not a reused one
  };

  // The table the inserts of the `count` names name_at(i) gives in turn would make (a text that
  // needs to live only until the next call), the names distinct by construction (checked in debug
  // builds): each name stored and hashed once, the index filled in one pass. Complexity: O(count).
  template <class NameAt>
  static MultiNodeTable from_name_run(std::size_t count, NameAt&& name_at);

  void reserve(std::size_t n);
  // As reserve, for n names that continue "0", "1", ... from the slot count: while the table is
  // all identity prefix they will join it, and the index needs no room.
  void reserve_decimals(std::size_t n);
  // `name` must not be present. Complexity: O(1) amortised, O(log n) with a built rank tree.
  Inserted insert_slot(std::string_view name);
  // The decimal-names flag as it stands (none: not settled), for take_back_newest.
  std::optional<bool> decimal_state() const noexcept {
    const bool* f = decimal_.get();
    return f ? std::optional<bool>(*f) : std::nullopt;
  }
  // Undoes the newest insert_slot (`ins`), nothing inserted or removed since: the same names, slots,
  // free list and order as before it (an identity prefix the insert ended stays ended; lookups do
  // not change). `decimal_before`: decimal_state() then.
  void take_back_newest(const Inserted& ins, std::optional<bool> decimal_before) noexcept;
  // Frees the node's slot and leaves a tombstone in order (or pops the last position); compacts
  // order when tombstones outnumber live nodes. Complexity: O(1) amortised, O(log n) with a tree.
  std::optional<std::uint64_t> remove(std::string_view name);
  // The node-table step of a batch removal: every slot must be live. Leaves tombstones and compacts
  // as remove does. Complexity: O(k) amortised, O(k log n) with a tree.
  void remove_slots(const std::vector<std::uint64_t>& slots);
  // Drops the tombstones, keeping node order. Complexity: O(n).
  void compact_order();

  std::uint64_t live_count() const noexcept { return live_; }
  std::uint64_t slot_count() const noexcept { return slots_.size(); }
  bool has_tombstones() const noexcept { return order_.size() != live_count(); }
  bool is_live(std::uint64_t slot) const noexcept { return slot < slots_.size() && !slots_[slot].absent(); }
  std::optional<std::string_view> name_in_slot(std::uint64_t slot) const noexcept;
  const std::vector<std::uint64_t>& order() const noexcept { return order_; }
  const std::vector<std::uint64_t>& free_slots() const noexcept { return free_; }

  // A name outside the identity prefix is looked up (and hashed) only when the index holds any.
  std::optional<std::uint64_t> slot_of(std::string_view name) const {
    if (auto s = identity_slot(name)) return s;
    if (index_.size() == 0) return std::nullopt;
    return index_.find(name, slots_);
  }
  std::optional<std::uint64_t> index_of(std::string_view name) const { return index_of_hashed(name, name_hash(name)); }
  // As slot_of and index_of, with hash = name_hash(name) computed once by the caller (batches).
  static std::uint64_t name_hash(std::string_view name) noexcept { return detail::SlotNameIndex::hash_of(name); }
  std::optional<std::uint64_t> slot_of_hashed(std::string_view name, std::uint64_t hash) const {
    if (auto s = identity_slot(name)) return s;
    return index_.find_hashed(name, hash, slots_);
  }
  // As slot_of_hashed, with the hash asked of `hash()` only when the index must be searched.
  template <class Hash>
  std::optional<std::uint64_t> slot_of_lazily_hashed(std::string_view name, Hash&& hash) const {
    if (auto s = identity_slot(name)) return s;
    if (index_.size() == 0) return std::nullopt;
    return index_.find_hashed(name, hash(), slots_);
  }
  std::optional<std::uint64_t> index_of_hashed(std::string_view name, std::uint64_t hash) const;
  // A hint for batches: loads the index bucket of a name ahead of use.
  void prefetch_name(std::uint64_t hash) const noexcept { index_.prefetch(hash); }
  std::optional<std::uint64_t> slot_at(std::uint64_t dense) const;
  std::optional<std::string_view> name_at(std::uint64_t dense) const;
  // Slot -> dense index, kNoSlot for freed slots. Complexity: O(n).
  std::vector<std::uint64_t> slot_dense_map() const;
  bool has_decimal_names() const;
  // Live names in node order.
  std::vector<std::string_view> names_ordered() const;
  // ---- binding state access (the reads every graph class's binding makes of its node table) ----
  std::vector<std::string_view> live_names() const { return names_ordered(); }
  // `v` when the node at dense index v is named by v's decimal text; none otherwise.
  std::optional<std::uint64_t> identity_index_of(std::uint64_t v) const;
  // (end of binding state access)

  bool rank_tree_built() const noexcept { return ranks_.is_built(); }
  // Slots [0, identity_slots()) hold their own decimal text or are free; their names are found by
  // parsing, not through the index. For tests.
  std::uint64_t identity_slots() const noexcept { return identity_; }
  std::size_t indexed_count() const noexcept { return index_.size(); }

 private:
  // The live slot of a name of the identity prefix; none for any other name (which may still be
  // in the index: a name re-added into another slot lives there).
  std::optional<std::uint64_t> identity_slot(std::string_view name) const noexcept {
    const std::optional<std::uint64_t> v = detail::identity_prefix_slot(name, identity_);
    // Every free slot is listed in free_: without any, the slot's name need not be read.
    if (!v || (!free_.empty() && slots_[*v].absent())) return std::nullopt;
    return v;
  }
  // The name now in `slot` (a reused slot of the prefix) is not its decimal text: the prefix ends
  // before it, and the live names from there to the old end join the index.
  void end_identity_at(std::uint64_t slot);
  const detail::FenwickRanks& ranks() const;
  std::string_view live_name_of_order_entry(std::uint64_t slot) const;
  void free_slot(std::uint64_t slot);

  // The end of from_name_run: slots [prefix, count) indexed under hashes[i - prefix], every slot
  // live and in node order.
  void finish_name_run(const std::vector<std::uint64_t>& hashes, std::uint64_t prefix);

  detail::NameSlots slots_;
  std::vector<std::uint64_t> free_;
  std::vector<std::uint64_t> order_;
  std::vector<std::uint64_t> order_pos_;
  // Names "0", "1", ... in the slots of those numbers from slot 0 on are left out of the index.
  std::uint64_t identity_ = 0;
  detail::SlotNameIndex index_;
  std::uint64_t live_ = 0;
  detail::ResettableOnce<detail::FenwickRanks> ranks_;
  detail::ResettableOnce<bool> decimal_;
};

template <class NameAt>
MultiNodeTable MultiNodeTable::from_name_run(std::size_t count, NameAt&& name_at) {
  MultiNodeTable t;
  if (count == 0) return t;
  t.slots_.reserve(count);
  std::vector<std::uint64_t> hashes;
  const std::uint64_t prefix = detail::store_name_run(t.slots_, count, name_at, hashes);
  t.finish_name_run(hashes, prefix);
  return t;
}

}  // namespace qvx_classes
