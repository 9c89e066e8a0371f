#pragma once
// The node display map (canonical key -> the node's display object) as one flat table: entries in a
// vector, found through open-addressing buckets of (full hash, position). A graph built from 10^6
// named nodes holds 10^6 entries, and a node-based map paid an allocation and a chain of cache
// misses for each. The interface is the subset of std::unordered_map the graph code uses; entry
// order is not meaningful (erasing moves the last entry into the freed position).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"
#include "runtime/detail/hash_position_index.hpp"
#include "runtime/error.hpp"
#include "runtime/detail/text_hash.hpp"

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

  NodeDisplayMap() = default;
  NodeDisplayMap(const NodeDisplayMap&) = default;
  NodeDisplayMap(NodeDisplayMap&&) noexcept = default;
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
  void swap(NodeDisplayMap& o) noexcept {
    entries_.swap(o.entries_);
    index_.swap(o.index_);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // Growth stays geometric when batches ask for a little more room each time.
  void reserve(std::size_t n) {
    if (n > entries_.capacity()) entries_.reserve(std::max(n, 2 * entries_.capacity()));
    index_.grow_for(n);
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  // The hash every lookup uses; the hashed forms below take it from a caller that has it already.
  static std::uint64_t hash_of(std::string_view key) noexcept { return qvx::runtime::detail::text_hash(key); }
  void prefetch(std::uint64_t h) const noexcept { index_.prefetch(h); }
  iterator find_hashed(std::string_view key, std::uint64_t h) {
    auto p = index_.find(h, entries_.size(), matching(key));
    return p ? begin() + static_cast<std::ptrdiff_t>(*p) : end();
  }

  iterator find(std::string_view key) { return find_hashed(key, hash_of(key)); }
  const_iterator find(std::string_view key) const {
    auto p = index_.find(hash_of(key), entries_.size(), matching(key));
    return p ? begin() + static_cast<std::ptrdiff_t>(*p) : end();
  }
  std::size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

  // Stores obj under a new key (true); an existing entry stays as it is (false).
  std::pair<iterator, bool> try_emplace(std::string_view key, py::Ref obj) {
    return try_emplace_hashed(key, hash_of(key), std::move(obj));
  }
  std::pair<iterator, bool> try_emplace_hashed(std::string_view key, std::uint64_t h, py::Ref obj) {
    auto [pos, inserted] = index_.find_or_insert(h, entries_.size(), entries_.size(), matching(key));
    if (!inserted) return {begin() + static_cast<std::ptrdiff_t>(pos), false};
    entries_.emplace_back(std::string(key), std::move(obj));
    return {end() - 1, true};
  }
  std::pair<iterator, bool> emplace(std::string_view key, py::Ref obj) { return try_emplace(key, std::move(obj)); }
  // As putting key_at(i) -> obj_at(i) for i = 0 .. count - 1 in turn (a new key appended, a key met
  // again has its object replaced), with the index built in one banded pass instead of one random
  // probe per key. `obj_at(i)` (which must not throw: it hands over objects already made) is called
  // once per item, in order; replaced objects are released once the map is whole again.
  template <class KeyAt, class ObjAt>
  void put_batch(std::size_t count, KeyAt&& key_at, ObjAt&& obj_at) {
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
  // failed allocation the map is left as it was (the objects handed over are released).
  template <class KeyAt, class ObjAt>
  void put_new_batch(std::size_t count, KeyAt&& key_at, ObjAt&& obj_at) {
    const std::size_t stored = entries_.size();
    reserve(stored + count);
    try {
      for (std::size_t i = 0; i < count; ++i) entries_.emplace_back(std::string(key_at(i)), obj_at(i));
      if (!index_.place_new_batch([&](std::size_t i) { return hash_of(entries_[stored + i].first); }, count, stored,
                                  [&](std::uint64_t a, std::uint64_t b) { return entries_[a].first == entries_[b].first; }))
        qvx::internal_failure("display keys put as new are distinct");
    } catch (const std::bad_alloc&) {
      // No bucket names the dropped entries: placing them allocates before it writes.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(stored), entries_.end());
      throw;
    }
  }

  // Moves the last entry into the erased one's place; iterators past `it` are invalidated. The
  // erased object is released only once the map is whole again (its teardown may run Python code).
  void erase(iterator it) {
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

  std::vector<value_type> entries_;
  qvx::runtime::detail::HashPositionIndex index_;
};

}  // namespace qvx::python
