#pragma once
// A model of the interpreter's set table (CPython's open addressing: a run of linear probes, then the
// perturbed jump), enough to tell where the keys of a set land and so the order it iterates in.
// A set's layout depends only on its keys' hashes and on the order of additions, removals and
// resizes; the model replays those on the hashes alone, never comparing keys, so every key it is
// given must be distinct from the others.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvx::runtime {

inline constexpr std::size_t kNoSetSlot = ~std::size_t{0};

// The table mask of a set after k additions of distinct keys to an empty set (the interpreter grows
// the table to four times the keys, twice above 50000 keys, once it is three fifths full).
// Complexity: O(k).
std::uint64_t cpython_set_mask_after(std::uint64_t k) noexcept;

// The table of one set, keys known by their ids (their position in the sequence it was built from).
class CpythonSetTable {
 public:
  // set(d) for a dict d whose keys have `hashes`, in d's order: the table is sized once for all the
  // keys, then filled in order. Complexity: O(keys) expected.
  static CpythonSetTable from_dict(std::span<const std::uint64_t> hashes);
  // An empty set(): 8 slots.
  CpythonSetTable() { clear(); }

  // Empties the table back to 8 slots, keeping the memory for reuse.
  void clear();
  // s.add(key) for a key with `hash` distinct from every key added before: it takes the first empty
  // slot of its probe sequence; once three fifths of the table are taken the table grows and the
  // old keys go back in slot order. Returns the key's id. Requires a table without dummies.
  // Complexity: O(1) amortised expected.
  std::size_t add(std::uint64_t hash);

  // Removes key `id`, leaving a dummy in its slot. Requires the key present.
  void discard(std::size_t id);
  // What `difference_update` does when done: once dummies take more than a quarter of the table,
  // the live keys are moved, in slot order, into a table sized for them. Complexity: O(table).
  void settle_after_difference();

  std::uint64_t mask() const noexcept { return mask_; }
  std::size_t size() const noexcept { return used_; }
  // The slot of key `id`, kNoSetSlot once discarded.
  std::size_t slot_of(std::size_t id) const noexcept { return slots_[id]; }
  const std::vector<std::size_t>& slots() const noexcept { return slots_; }
  // The live key ids in iteration (slot) order.
  std::vector<std::size_t> iteration_order() const;

 private:
  static constexpr std::int64_t kEmpty = -1;
  static constexpr std::int64_t kDummy = -2;
  // An empty table of the smallest size above `minused` (at least 8).
  void reset_table(std::uint64_t minused);
  // The first empty slot on the probe sequence of `hash` (the table holds no dummies on that path
  // that an addition could take: the model adds only to tables without dummies).
  std::size_t free_slot_for(std::uint64_t hash) const noexcept;
  void place(std::size_t id);
  // Moves the live keys, in slot order, into a table sized for `minused`.
  void rebuild(std::uint64_t minused);

  std::vector<std::int64_t> table_;
  std::vector<std::uint64_t> hashes_;  // by id
  std::vector<std::size_t> slots_;     // by id
  std::uint64_t mask_ = 7;
  std::uint64_t fill_ = 0;  // live keys and dummies
  std::uint64_t used_ = 0;  // live keys
};

// The slot of each key of set(d), d's keys having `hashes` in order (CpythonSetTable::from_dict).
// Complexity: O(keys) expected.
std::vector<std::size_t> cpython_set_slots(std::span<const std::uint64_t> hashes);

// The slot of each key of set(d) - r, for the keys at the distinct positions `removed` of d (the keys
// equal to a member of r): kNoSetSlot for those. Complexity: O(keys) expected.
std::vector<std::size_t> cpython_set_slots_after_difference(std::span<const std::uint64_t> hashes,
                                                            std::span<const std::size_t> removed);

}  // namespace qvx::runtime
