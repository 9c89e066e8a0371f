#pragma once
// AttrMap: an insertion-ordered attribute dictionary. Small maps (the usual case) are a vector
// scanned linearly, comparing lengths first; from 16 entries a hash index of positions speeds up
// lookups. An empty map is one null pointer. Reads never write (the index is only built by
// mutations), so a map may be read from any number of threads at once without locks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/attr_value.hpp"
#include "runtime/detail/compact_text.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::runtime {

class AttrMap;

// Keys with this prefix mark attributes the edge gate refuses: a map keeps track of whether it may
// hold one, so that the test reads no entry of the many maps that hold none.
inline constexpr std::string_view kReservedKeyPrefix = "__qvx_incompatible";
constexpr bool is_reserved_key(std::string_view key) noexcept { return key.starts_with(kReservedKeyPrefix); }

// Room for the small map bodies of a batch: bodies carved one after another from shared blocks
// instead of one heap allocation each. A block is freed by the last of its bodies to go (or the
// arena, when none is left), so maps made here live and change like any other; a body that must
// grow moves to a heap block of its own. Only the thread that owns an arena carves from it.
class AttrBodyArena {
 public:
  AttrBodyArena() noexcept = default;
  AttrBodyArena(const AttrBodyArena&) = delete;
  AttrBodyArena& operator=(const AttrBodyArena&) = delete;
  ~AttrBodyArena();

 private:
  friend class AttrMap;
  struct Block;
  void* carve(std::size_t bytes, Block*& block);
  Block* block_ = nullptr;
  std::size_t used_ = 0;
};

class AttrMap {
 public:
  static constexpr std::size_t kIndexThreshold = 16;

  class Entry {
   public:
    Entry(detail::CompactText key, CgseValue value) noexcept : key_(std::move(key)), value_(std::move(value)) {}
    std::string_view key() const noexcept { return key_.view(); }
    const CgseValue& value() const noexcept { return value_; }
    CgseValue& value_mut() noexcept { return value_; }

   private:
    friend class AttrMap;
    detail::CompactText key_;
    CgseValue value_;
  };

  AttrMap() noexcept = default;
  // An empty map's copy and end cost a test of the pointer: a store copies and drops millions.
  AttrMap(const AttrMap& o) : body_(o.body_) {
    if (body_) take_hold_of(o);
  }
  AttrMap(AttrMap&& o) noexcept : body_(o.body_) { o.body_ = nullptr; }
  AttrMap& operator=(const AttrMap& o);
  // `a = *this; b = a;` with one atomic step on a shared body where those take two (a copy made
  // for both arcs of an edge): the same bodies shared or copied.
  void copy_twice_into(AttrMap& a, AttrMap& b) const;
  // Inline: a batch moves every staged map into its store once.
  AttrMap& operator=(AttrMap&& o) noexcept {
    if (this != &o) {
      if (body_) release();
      body_ = o.body_;
      o.body_ = nullptr;
    }
    return *this;
  }
  ~AttrMap() {
    if (body_) release();
  }

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Entry* begin() const noexcept;
  // begin() != nullptr without the call: a map that never held an entry has no body.
  bool has_body() const noexcept { return body_ != nullptr; }
  const Entry* end() const noexcept { return begin() + size(); }
  // Requires pos < size().
  const Entry& entry(std::size_t pos) const noexcept { return begin()[pos]; }
  bool has_index() const noexcept;
  // Whether some key starts with kReservedKeyPrefix. A map none of whose bodies' writes wrote such
  // a key answers from its header, without reading an entry.
  bool has_reserved_key() const noexcept;
  // Hints for passes over many maps in a row: start loading a map's body, and a few maps later
  // (the body then in cache) its entries, so that the misses of a long pass overlap.
  void prefetch_body() const noexcept { detail::prefetch_line(body_); }
  void prefetch_entries() const noexcept;

  // Complexity: O(1) expected with an index, else O(size) comparisons; allocates nothing.
  std::optional<std::size_t> get_index_of(std::string_view key) const;
  const CgseValue* get(std::string_view key) const;
  CgseValue* get_mut(std::string_view key);

  // A present key keeps its position and gets the value (the old one is returned); a new key is
  // appended. Complexity: O(1) amortised with an index, O(size) without; O(size) when it builds one.
  std::optional<CgseValue> insert(std::string_view key, CgseValue value);
  // Removes keeping the order of the rest. Complexity: O(size).
  std::optional<CgseValue> shift_remove(std::string_view key);
  void clear() noexcept;
  // Inserts every entry of `other` in its order, as insert does. `set` is the readers' name for it.
  void extend(AttrMap&& other);
  void set(AttrMap&& other) { extend(std::move(other)); }
  // Restores the invariant: an index exactly when the map holds 16 or more entries.
  void rebuild_index();
  // An empty map without a body given one with room for `n` entries carved from `arena` (for
  // 0 < n < kIndexThreshold; otherwise nothing is done and inserting allocates as usual).
  void reserve_in(AttrBodyArena& arena, std::size_t n);
  // An empty map given the `n` entries keys[i] -> values[i] in that order, the values moved from:
  // what n inserts give when no two keys are equal (a dict's keys), without looking for each key
  // or growing the body. With `arena` and 0 < n < kIndexThreshold the body is carved from it.
  // Memory running out leaves the map empty (the values then may have been moved from).
  void assign_distinct(const detail::CompactText* keys, CgseValue* values, std::size_t n, AttrBodyArena* arena);

 private:
  struct Body;
  std::optional<CgseValue> insert_key(detail::CompactText&& key, CgseValue&& value);
  // Makes body_ (o's body) held by this map too: shared, or copied when it has too many holders.
  void take_hold_of(const AttrMap& o);
  // Drops this map's hold on its body (freed by its last holder).
  void release() noexcept;
  // Makes the body this map's own before a change.
  void detach();
  Body* body_ = nullptr;
};

static_assert(sizeof(AttrMap) == sizeof(void*));

// True when `map` lacks `key` or holds a value there that differs from `value` (CgseValue equality).
bool attr_map_differs_at(const AttrMap& map, std::string_view key, const CgseValue& value);

// Same number of entries and no entry of `a` differs in `b`; order does not matter. A map holding a
// NaN anywhere equals no map, itself included.
bool operator==(const AttrMap& a, const AttrMap& b);

}  // namespace qvx::runtime
