#pragma once
// The node display map (canonical key -> the node's display object) as one flat table: entries in a
// vector, found through open-addressing buckets of (full hash, position). A graph built from 10^6
// named nodes holds 10^6 entries, and a node-based map paid an allocation and a chain of cache
// misses for each. The interface is the subset of std::unordered_map the graph code uses; entry
// order is not meaningful (erasing moves the last entry into the freed position).
//
// A builder whose display objects follow from the names alone may defer them: the map then makes
// them from its owner's node table on its first use, whichever member that is, so a graph that is
// built and never shown costs no display objects. The owner's table is bound to the map object, not
// to its contents (a swap or copy leaves it where it is).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"
#include "runtime/detail/hash_position_index.hpp"
#include "runtime/error.hpp"
#include "runtime/detail/text_hash.hpp"

namespace qvx_classes {
class NodeTable;
}

namespace qvx::python {

class NodeDisplayMap {
  struct Matching {
    const NodeDisplayMap* map;
    std::string_view key;
    bool operator()(std::uint64_t pos) const { return map->entries_[pos].first == key; }
  };
  Matching matching(std::string_view key) const { return Matching{this, key}; }

 public:
  using value_type = std::pair<std::string, py::Ref>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;
  // Puts the display object of every live node in a slot below `stop` of `names` into the map (empty
  // when it runs), all or none.
  using DeferredFill = void (*)(NodeDisplayMap& map, const qvx_classes::NodeTable& names, std::uint64_t stop);

  NodeDisplayMap() = default;
  NodeDisplayMap(const NodeDisplayMap& o) : entries_((o.settle(), o.entries_)), index_(o.index_) {}
  NodeDisplayMap(NodeDisplayMap&& o) noexcept
      : entries_(std::move(o.entries_)), index_(std::move(o.index_)), fill_(std::exchange(o.fill_, nullptr)),
        fill_stop_(o.fill_stop_) {}
  NodeDisplayMap& operator=(const NodeDisplayMap& o) {
    NodeDisplayMap tmp(o);
    swap(tmp);
    return *this;
  }
  NodeDisplayMap& operator=(NodeDisplayMap&& o) noexcept {
    NodeDisplayMap tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  // A deferred fill goes with the contents; the bound table stays.
  void swap(NodeDisplayMap& o) noexcept {
    entries_.swap(o.entries_);
    index_.swap(o.index_);
    std::swap(fill_, o.fill_);
    std::swap(fill_stop_, o.fill_stop_);
  }

  // ---- deferred display objects ----
  void bind_names(const qvx_classes::NodeTable* names) noexcept { names_ = names; }
  // The map must be empty and bound. Nodes added later (in slots from `stop` up) bring their own
  // entries, each through a member that runs the fill first.
  void defer_fill(DeferredFill fill, std::uint64_t stop) {
    if (names_ == nullptr || !entries_.empty() || fill_ != nullptr)
      qvx::internal_failure("a display fill is deferred once, into a bound empty map");
    fill_ = fill;
    fill_stop_ = stop;
  }
  bool fill_deferred() const noexcept { return fill_ != nullptr; }
  // A compaction keeps the order of the slots: the deferred range is the survivors below its stop.
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
    if (fill_ == nullptr) return;
    std::uint64_t kept = 0;
    for (std::uint64_t s = 0; s < fill_stop_ && s < old_to_new.size(); ++s) kept += old_to_new[s] != ~std::uint64_t{0};
    fill_stop_ = kept;
  }
  // The objects held now, with no deferred fill run (the collector's walk must not make objects).
  template <class F>
  void for_each_held(F&& f) const {
    for (const value_type& e : entries_) f(e.second.get());
  }

  std::size_t size() const { return settle(), entries_.size(); }
  bool empty() const { return settle(), entries_.empty(); }
  // Growth stays geometric when batches ask for a little more room each time.
  void reserve(std::size_t n) {
    settle();
    if (n > entries_.capacity()) entries_.reserve(std::max(n, 2 * entries_.capacity()));
    index_.grow_for(n);
  }

  iterator begin() { return settle(), entries_.begin(); }
  iterator end() { return settle(), entries_.end(); }
  const_iterator begin() const { return settle(), entries_.begin(); }
  const_iterator end() const { return settle(), entries_.end(); }

  // The hash every lookup uses; the hashed forms below take it from a caller that has it already.
  static std::uint64_t hash_of(std::string_view key) noexcept { return qvx::runtime::detail::text_hash(key); }
  void prefetch(std::uint64_t h) const noexcept { index_.prefetch(h); }
  [[gnu::always_inline]] iterator find_hashed(std::string_view key, std::uint64_t h) {
    settle();
    auto p = index_.find(h, entries_.size(), matching(key));
    return p ? begin() + static_cast<std::ptrdiff_t>(*p) : end();
  }

  iterator find(std::string_view key) { return find_hashed(key, hash_of(key)); }
  [[gnu::always_inline]] const_iterator find(std::string_view key) const {
    settle();
    auto p = index_.find(hash_of(key), entries_.size(), matching(key));
    return p ? begin() + static_cast<std::ptrdiff_t>(*p) : end();
  }
  std::size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

  // Stores obj under a new key (true); an existing entry stays as it is (false).
  std::pair<iterator, bool> try_emplace(std::string_view key, py::Ref obj) {
    return try_emplace_hashed(key, hash_of(key), std::move(obj));
  }
  std::pair<iterator, bool> try_emplace_hashed(std::string_view key, std::uint64_t h, py::Ref obj) {
    settle();
    auto [pos, inserted] = index_.find_or_insert(h, entries_.size(), entries_.size(), matching(key));
    if (!inserted) return {begin() + static_cast<std::ptrdiff_t>(pos), false};
    entries_.emplace_back(std::string(key), std::move(obj));
    return {end() - 1, true};
  }
  std::pair<iterator, bool> emplace(std::string_view key, py::Ref obj) { return try_emplace(key, std::move(obj)); }
  // try_emplace_hashed(keys[i], hashes[i], a new reference to objects[i]) for each i in turn, with
  // the room asked for once and the buckets loaded some keys ahead: a large run's probes would each miss the
  // cache. Memory running out leaves the entries put so far.
  void try_emplace_hashed_run(std::span<const std::string_view> keys, std::span<const std::uint64_t> hashes,
                              std::span<PyObject* const> objects) {
    const std::size_t n = keys.size();
    settle();
    reserve(entries_.size() + n);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) prefetch(hashes[i + kAhead]);
      try_emplace_hashed(keys[i], hashes[i], py::Ref::borrow(objects[i]));
    }
  }
  // As putting key_at(i) -> obj_at(i) for i = 0 .. count - 1 in turn (a new key appended, a key met
  // again has its object replaced), with the index built in one banded pass instead of one random
  // probe per key. `obj_at(i)` (which must not throw: it hands over objects already made) is called
  // once per item, in order; replaced objects are released once the map is whole again.
  template <class KeyAt, class ObjAt>
  void put_batch(std::size_t count, KeyAt&& key_at, ObjAt&& obj_at) {
    settle();
    // Everything that may throw comes before the index changes.
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) keys.emplace_back(key_at(i));
    std::vector<std::uint32_t> at(count);
    const std::size_t stored = entries_.size();
    if (entries_.capacity() < stored + count) entries_.reserve(stored + count);
    std::vector<py::Ref> replaced;
    replaced.reserve(count);
    index_.insert_batch([&](std::size_t i) { return hash_of(keys[i]); }, count, stored,
                        [&](std::uint64_t label, std::size_t i) {
                          return (label < stored ? std::string_view(entries_[label].first)
                                                 : std::string_view(keys[label - stored])) == keys[i];
                        },
                        at.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (at[i] == entries_.size()) {
        entries_.emplace_back(std::move(keys[i]), obj_at(i));
      } else {
        replaced.push_back(std::exchange(entries_[at[i]].second, obj_at(i)));
      }
    }
  }

  // As put_batch for keys the caller knows to be distinct and absent from the map (the names of one
  // store, say): the entries are appended in order and their buckets placed in one banded pass, with
  // no list of the keys and no search for repeats. A repeated key fails as a broken invariant. On a
  // failed allocation, or when `obj_at` throws, the map is left as it was (the objects handed over
  // are released).
  template <class KeyAt, class ObjAt>
  void put_new_batch(std::size_t count, KeyAt&& key_at, ObjAt&& obj_at) {
    settle();
    const std::size_t stored = entries_.size();
    reserve(stored + count);
    try {
      for (std::size_t i = 0; i < count; ++i) entries_.emplace_back(std::string(key_at(i)), obj_at(i));
      if (!index_.place_new_batch([&](std::size_t i) { return hash_of(entries_[stored + i].first); }, count, stored,
                                  [&](std::uint64_t a, std::uint64_t b) { return entries_[a].first == entries_[b].first; }))
        qvx::internal_failure("display keys put as new are distinct");
    } catch (...) {
      // No bucket names the dropped entries: placing them allocates before it writes.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(stored), entries_.end());
      throw;
    }
  }

  // Makes the buckets this map's own (a copy shares them) and runs a deferred fill: erase() cannot
  // then run out of memory, so a removal calls it before its first change.
  void own_for_erase() {
    settle();
    index_.own();
  }
  // Moves the last entry into the erased one's place; iterators past `it` are invalidated. The
  // erased object is released only once the map is whole again (its teardown may run Python code).
  void erase(iterator it) {
    settle();  // a no-op: `it` came from a member that ran the fill
    const std::uint64_t pos = static_cast<std::uint64_t>(it - begin());
    index_.erase(hash_of(entries_[pos].first), pos);
    value_type dead = std::move(entries_[pos]);
    const std::uint64_t last = entries_.size() - 1;
    if (pos != last) {
      index_.move(hash_of(entries_[last].first), last, pos);
      entries_[pos] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }
  std::size_t erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  void settle() const {
    if (fill_ != nullptr) [[unlikely]]
      run_fill();
  }
  // The maps are members of graph states, never const objects. The fill is cleared before it runs
  // (its own inserts come back here) and put back when it fails, so a later use tries again. Kept
  // out of line so that the lookups stay small enough to inline.
  [[gnu::noinline, gnu::cold]] void run_fill() const {
    auto& self = const_cast<NodeDisplayMap&>(*this);
    if (names_ == nullptr) qvx::internal_failure("a deferred display fill reads its owner's node table");
    const DeferredFill fill = std::exchange(self.fill_, nullptr);
    try {
      fill(self, *names_, fill_stop_);
    } catch (...) {
      self.fill_ = fill;
      throw;
    }
  }

  std::vector<value_type> entries_;
  qvx::runtime::detail::HashPositionIndex index_;
  DeferredFill fill_ = nullptr;
  std::uint64_t fill_stop_ = 0;
  const qvx_classes::NodeTable* names_ = nullptr;
};

}  // namespace qvx::python
