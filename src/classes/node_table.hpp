#pragma once
// The node table at the head of the Graph, DiGraph and MultiDiGraph stores: node names by slot
// (removed nodes leave holes until the next compaction), the name index, and two lazily built cells
// that readers may fill concurrently: the rank tree translating slots and dense indices while holes
// exist, and the flag that the live names are "0", "1", "2", ... in order.
// Reads may run on many threads at once; mutations need exclusive access.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/detail/fenwick_ranks.hpp"
#include "classes/detail/identity_prefix.hpp"
#include "classes/detail/name_run_slots.hpp"
#include "classes/detail/once_cell.hpp"
#include "classes/detail/slot_name_index.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes {

inline constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};
// The largest slot a node table hands out: the edge stores and the row positions hold slots and
// positions in 32 bits. A table asked to grow past it refuses with a MemoryError.
inline constexpr std::uint64_t kMaxStoredSlot = std::uint64_t{0xFFFFFFFE};

class NodeTable {
 public:
  struct Removal {
    std::uint64_t slot;
    bool popped;  // the last slot was removed outright, leaving no hole
  };

  NodeTable() = default;
  // A copy's slots (and its index's buckets) come from a kept block when one of their size is held
  // (kept_blocks.hpp): a store copied and dropped in turn then writes no fresh pages.
  NodeTable(const NodeTable& o);
  NodeTable& operator=(const NodeTable& o);
  NodeTable(NodeTable&&) noexcept = default;
  NodeTable& operator=(NodeTable&&) noexcept = default;

  // The names must be distinct (callers guarantee it; checked in debug builds).
  // Complexity: O(n).
  static NodeTable from_names(std::vector<std::string> names);
  // As from_names over the `count` names name_at(i) gives in turn (a text that needs to live only
  // until the next call), so that a builder can format each name into one buffer instead of
  // keeping a string per name. `known_distinct`: the caller guarantees the names are distinct
  // (checked in debug builds); otherwise a repeated name gives none. Complexity: O(count).
  template <class NameAt>
  static std::optional<NodeTable> from_name_run(std::size_t count, NameAt&& name_at, bool known_distinct);

  // `name` must not be present. Complexity: O(1) amortised, O(log n) with a built rank tree.
  std::uint64_t insert_slot(std::string_view name);
  // Complexity: O(1) expected plus O(log n) with a built rank tree.
  std::optional<Removal> remove(std::string_view name);
  // Old slot -> new slot (kNoSlot for holes). Complexity: O(n).
  std::vector<std::uint64_t> compact();
  // compact() in two steps, for a store that renumbers several arrays by one map: ready_compaction
  // makes every allocation the compaction needs and changes nothing (its map is final), and
  // commit_compaction, with the table unchanged since, compacts it without allocating.
  struct Compaction {
    std::vector<std::uint64_t> map;  // old slot -> new slot (kNoSlot for holes)
    std::vector<std::size_t> buckets;
    detail::NameSlots fresh;
    std::vector<std::uint64_t> moved;
    std::uint64_t keep = 0;
  };
  Compaction ready_compaction();
  void commit_compaction(Compaction& c) noexcept;
  void reserve(std::size_t n);
  // Empties the table, its large arrays kept for the next table of their size (kept_blocks.hpp).
  void keep_blocks() noexcept;
  // As reserve, for n names that continue "0", "1", ... from the slot count: while the table is
  // all identity prefix they will join it, and the index needs no room.
  void reserve_decimals(std::size_t n);

  std::uint64_t live_count() const noexcept { return live_; }
  std::uint64_t slot_count() const noexcept { return slots_.size(); }
  bool has_holes() const noexcept { return live_ != slots_.size(); }
  bool is_live(std::uint64_t slot) const noexcept { return slot < slots_.size() && !slots_[slot].absent(); }
  // The name in a slot, or none for a hole or a slot out of range.
  std::optional<std::string_view> name_in_slot(std::uint64_t slot) const noexcept;

  // A name outside the identity prefix is looked up (and hashed) only when the index holds any.
  std::optional<std::uint64_t> slot_of(std::string_view name) const {
    if (auto s = identity_slot(name)) return s;
    if (index_.size() == 0) return std::nullopt;
    return index_.find(name, slots_);
  }
  // As slot_of and insert_slot, with hash = name_hash(name) computed once by the caller.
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
  std::uint64_t insert_slot_hashed(std::string_view name, std::uint64_t hash);
  // The decimal-names flag as it stands (none: not settled), for take_back_newest.
  std::optional<bool> decimal_state() const noexcept {
    const bool* f = decimal_.get();
    return f ? std::optional<bool>(*f) : std::nullopt;
  }
  // Undoes the newest insert_slot, nothing inserted or removed since: the table as before it (its
  // buckets and blocks may keep the room the insert grew). `decimal_before`: decimal_state() then.
  void take_back_newest(std::optional<bool> decimal_before) noexcept;
  // For a table that is all identity prefix without holes (every name the decimal text of its
  // slot): appends the names of slots slot_count() .. stop - 1 as insert_slot would, each joining
  // the prefix, with no name formatted for a hash or looked up. False, with nothing changed, for any
  // other table. Complexity: O(stop - slot_count()).
  bool append_decimal_run(std::uint64_t stop);
  // Whether every slot is live and holds the decimal text of its own number.
  bool all_identity() const noexcept { return identity_ == slots_.size() && !has_holes(); }
  // A hint for batches: loads the index bucket of a name ahead of use.
  void prefetch_name(std::uint64_t hash) const noexcept { index_.prefetch(hash); }
  // A hint for batches: loads the name held in a slot ahead of use. Names of the identity prefix
  // are known without reading them.
  void prefetch_slot_name(std::uint64_t slot) const noexcept {
    if (slot >= identity_ && slot < slots_.size()) qvx::runtime::detail::prefetch_line(&slots_[slot]);
  }
  // Whether the name of `s` sorts at or before the name of `t` (byte-wise, a proper prefix first),
  // both live slots. Complexity: O(name length).
  bool slot_name_sorts_at_or_before(std::uint64_t s, std::uint64_t t) const;
  // For a table without holes whose names are all at most kSortKeyLength bytes: one key per slot
  // such that keys[s] <= keys[t] exactly when slot_name_sorts_at_or_before(s, t), so that a batch
  // orienting many edges compares two integers from a dense array instead of two names. False
  // (and `keys` untouched) for any other table. Complexity: O(n).
  static constexpr std::size_t kSortKeyLength = 7;
  bool name_sort_keys(std::vector<std::uint64_t>& keys) const;
  // Names of any length keyed on the first 16 byte positions that some two names differ in (a
  // position every name reaching it agrees in is passed over): each name's bytes there (zero past
  // its end) as two big-endian words. Where two slots' keys differ they order as their names do
  // (see wide_order); equal keys of two slots tell nothing, and their names decide.
  struct WideSortKey {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
  };
  // -1, 1: the name of a slot keyed `a` sorts before, after the one keyed `b`; 0: undecided.
  static int wide_order(const WideSortKey& a, const WideSortKey& b) noexcept {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
  }
  // For a table without holes: one wide key per slot. False (and `keys` untouched) for a table with
  // holes. Complexity: O(n + the bytes of the names up to their 16th differing position).
  bool name_wide_sort_keys(std::vector<WideSortKey>& keys) const;
  // Complexity: O(1) expected without holes, O(log n) with.
  std::optional<std::uint64_t> index_of(std::string_view name) const { return index_of_hashed(name, name_hash(name)); }
  std::optional<std::uint64_t> index_of_hashed(std::string_view name, std::uint64_t hash) const;
  std::optional<std::uint64_t> slot_at(std::uint64_t dense) const;
  std::optional<std::string_view> name_at(std::uint64_t dense) const;
  // Slot -> dense index (kNoSlot for holes); none without holes. Complexity: O(n).
  std::optional<std::vector<std::uint64_t>> slot_dense_map() const;
  // Complexity: O(n) on first use, O(1) after.
  bool has_decimal_names() const;

  // Live names in slot order (which is dense order).
  template <class F>
  void for_each_live_name(F&& f) const {
    for (const auto& s : slots_)
      if (!s.absent()) f(s.view());
  }
  std::vector<std::string_view> live_names() const;

  // The dense index of the name that is the decimal text of `v`, when that name lives in the
  // identity prefix and the table has no holes (slot and dense index are then one): found without
  // formatting or hashing. None says nothing: the name may still be elsewhere in the table.
  std::optional<std::uint64_t> identity_index_of(std::uint64_t v) const noexcept {
    // Without holes every slot below the count is live: the slot's name is not read.
    if (v >= identity_ || has_holes()) return std::nullopt;
    return v;
  }

  bool rank_tree_built() const noexcept { return ranks_.is_built(); }
  bool decimal_flag_settled() const noexcept { return decimal_.is_built(); }
  // Slots [0, identity_prefix()) hold their own decimal text or a hole; their names are found by
  // parsing, not through the index. For tests.
  std::uint64_t identity_prefix() const noexcept { return identity_; }
  std::size_t indexed_count() const noexcept { return index_.size(); }

 private:
  // The two ends of from_name_run: room for `count` slots (refused past kMaxStoredSlot), and the
  // name index over the slots past the identity prefix (hashes[i] the hash of slot prefix + i);
  // false when `check_distinct` finds a repeated name.
  void start_name_run(std::size_t count);
  bool finish_name_run(const std::vector<std::uint64_t>& hashes, std::uint64_t prefix, bool check_distinct);
  const detail::FenwickRanks& ranks() const;
  // The live slot of a name of the identity prefix: "0" or digits without a leading zero, naming a
  // slot below the prefix end that is not a hole (a re-added name lives in the index).
  std::optional<std::uint64_t> identity_slot(std::string_view name) const noexcept {
    const std::optional<std::uint64_t> v = detail::identity_prefix_slot(name, identity_);
    // Without holes every slot is live, and reading the slot's name would cost a cache miss.
    if (!v || (has_holes() && slots_[*v].absent())) return std::nullopt;
    return v;
  }

  detail::NameSlots slots_;
  // Names "0", "1", ... in the slots of those numbers from slot 0 on are left out of the index: a
  // graph of the integers 0 ... n-1 needs none.
  std::uint64_t identity_ = 0;
  detail::SlotNameIndex index_;
  std::uint64_t live_ = 0;
  detail::ResettableOnce<detail::FenwickRanks> ranks_;
  detail::ResettableOnce<bool> decimal_;
};

template <class NameAt>
std::optional<NodeTable> NodeTable::from_name_run(std::size_t count, NameAt&& name_at, bool known_distinct) {
  NodeTable t;
  if (count == 0) return t;
  t.start_name_run(count);
  std::vector<std::uint64_t> hashes;
  const std::uint64_t prefix = detail::store_name_run(t.slots_, count, name_at, hashes);
  if (!t.finish_name_run(hashes, prefix, !known_distinct)) return std::nullopt;
  return t;
}

// The names at the given dense indices; an index that resolves to no node gives an empty text.
std::vector<std::string> dense_path_to_names(const NodeTable& table, const std::vector<std::uint64_t>& path);

}  // namespace qvx_classes
