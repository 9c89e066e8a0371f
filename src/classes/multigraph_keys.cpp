/*
 * Moves a pair's key set and its cell of keyed attribute maps between their compact and heap forms
 * as keys come and go. A new heap body is filled before the word or pointer that refers to it is
 * replaced. A key set can shrink from a run back to an inline key, but once in the vector form it
 * stays there, as a cell stays in its map form. Cell writes first make sure the map has no other
 * holder.
 */
#include "classes/multigraph_keys.hpp"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>

namespace qvx_classes {

bool KeySet::contains(std::uint64_t key) const {
  if (is_inline()) return inline_key() == key;
  if (is_run()) return key < run_length();
  return std::find(many()->begin(), many()->end(), key) != many()->end();
}

// Room for one more key is reserved because add() appends straight after. `bits_` changes last, so
// a failed allocation leaves the run as it was.
void KeySet::leave_run() {
  const std::uint64_t n = run_length();
  auto m = std::make_unique<Many>();
  m->reserve(n + 1);
  for (std::uint64_t k = 0; k < n; ++k) m->push_back(k);
  bits_ = to_bits(m.release());
}

void KeySet::add(std::uint64_t key) {
  assert(!contains(key) || (is_inline() && key == inline_key()));
  if (is_inline()) {
    if (key == inline_key()) return;
    if (inline_key() == 0 && key == 1) {
      bits_ = run_bits(2);
      return;
    }
    auto m = std::make_unique<Many>();
    m->reserve(2);
    m->push_back(inline_key());
    m->push_back(key);
    bits_ = to_bits(m.release());
    return;
  }
  if (is_run()) {
    // With 0, 1, 2 held, key 3 only raises the length to 4, while key 5 gives the vector 0, 1, 2,
    // 5. The limit keeps the length within the 62 bits beside the tag.
    if (key == run_length() && key + 1 < kInlineLimit) {
      bits_ = run_bits(key + 1);
      return;
    }
    leave_run();
  }
  many()->push_back(key);
}

bool KeySet::remove(std::uint64_t key) {
  // The word is left unchanged; true tells the caller to drop the row entry.
  if (is_inline()) return key == inline_key();
  if (is_run()) {
    // A run holds two keys or more, so it is never emptied.
    const std::uint64_t n = run_length();
    if (key >= n) return false;
    if (key + 1 == n) {
      // Losing the last key keeps the run: 0, 1, 2 without 2 has length 2, and without 1 as well
      // it is inline key 0.
      bits_ = n == 2 ? inline_bits(0) : run_bits(n - 1);
      return false;
    }
    leave_run();
  }
  Many& m = *many();
  auto it = std::find(m.begin(), m.end(), key);
  if (it != m.end()) m.erase(it);
  return m.empty();
}

std::vector<std::uint64_t> KeySet::keys() const {
  std::vector<std::uint64_t> out;
  out.reserve(size());
  for_each([&](std::uint64_t k) { out.push_back(k); });
  return out;
}

KeyedCell::KeyedCell(std::uint64_t key, AttrMap attrs) : key_(key) {
  // `key_` doubles as the form tag, so a key of 2^63 or more has to live in the map.
  if (key < kManyTag) {
    new (&attrs_) AttrMap(std::move(attrs));
    return;
  }
  auto m = std::make_unique<Many>();
  m->map.try_emplace(key, std::move(attrs));
  key_ = kManyTag;
  many_ = m.release();
}

KeyedCell::KeyedCell(const KeyedCell& o) : key_(o.key_) {
  if (o.is_inline()) {
    new (&attrs_) AttrMap(o.attrs_);
    return;
  }
  many_ = o.many_;
  if (many_->holders.fetch_add(1, std::memory_order_relaxed) < kMaxHolders) return;
  // So many holders: this one gets a copy, and the 32-bit count never wraps.
  many_->holders.fetch_sub(1, std::memory_order_relaxed);
  auto m = std::make_unique<Many>();
  m->map = o.many_->map;
  many_ = m.release();
}

void KeyedCell::release_many() noexcept {
  // A sole holder needs no atomic step: nobody else can take a hold through this cell meanwhile.
  if (many_->holders.load(std::memory_order_acquire) == 1 ||
      many_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete many_;
}

// The old hold is given up only after the copy succeeds, so running out of memory leaves the cell
// on the shared map.
void KeyedCell::own_many() {
  if (many_->holders.load(std::memory_order_acquire) == 1) return;
  auto m = std::make_unique<Many>();
  m->map = many_->map;
  release_many();
  many_ = m.release();
}

const AttrMap* KeyedCell::get(std::uint64_t key) const {
  if (is_inline()) return key == key_ ? &attrs_ : nullptr;
  return many_->map.get(key);
}

AttrMap* KeyedCell::get_mut(std::uint64_t key) {
  if (is_inline()) return key == key_ ? &attrs_ : nullptr;
  if (many_->holders.load(std::memory_order_acquire) != 1) {
    // A miss returns before the shared map is copied.
    if (!many_->map.contains(key)) return nullptr;
    own_many();
  }
  return many_->map.get_mut(key);
}

bool KeyedCell::insert(std::uint64_t key, AttrMap&& attrs) {
  if (AttrMap* m = get_mut(key)) {
    m->extend(std::move(attrs));
    return false;
  }
  if (is_inline()) {
    auto m = std::make_unique<Many>();
    m->map.reserve(2);
    m->map.try_emplace(key_, std::move(attrs_));
    m->map.try_emplace(key, std::move(attrs));
    // The moved-from map still has to be destroyed before `many_` takes over its bytes in the
    // union.
    attrs_.~AttrMap();
    key_ = kManyTag;
    many_ = m.release();
    return true;
  }
  // get_mut() found no such key and so left a shared map shared.
  own_many();
  many_->map.try_emplace(key, std::move(attrs));
  return true;
}

bool KeyedCell::remove(std::uint64_t key) {
  if (is_inline()) {
    if (key != key_) return false;
    attrs_ = AttrMap();
    return true;
  }
  if (!many_->map.contains(key)) return false;
  own_many();
  return many_->map.shift_remove(key).has_value();
}

// Last in insertion order, not the largest: keys 5 then 2 give 2. The map must not be empty, or
// the position wraps.
std::uint64_t KeyedCell::last_key() const {
  if (is_inline()) return key_;
  return many_->map.at_position(many_->map.size() - 1).first;
}

std::vector<std::uint64_t> KeyedCell::keys() const {
  std::vector<std::uint64_t> out;
  out.reserve(size());
  for_each([&](std::uint64_t k, const AttrMap&) { out.push_back(k); });
  return out;
}

bool KeyedCell::keys_count_up() const noexcept {
  if (is_inline()) return key_ == 0;
  std::uint64_t next = 0;
  for (const auto& e : many_->map)
    if (e.first != next++) return false;
  return true;
}

}  // namespace qvx_classes
