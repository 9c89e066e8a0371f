#include "classes/multigraph_keys.hpp"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>

namespace qvx_classes {

bool KeySet::contains(std::uint64_t key) const {
  if (is_inline()) return inline_key() == key;
  return std::find(many()->begin(), many()->end(), key) != many()->end();
}

void KeySet::add(std::uint64_t key) {
  assert(!contains(key) || (is_inline() && key == inline_key()));
  if (is_inline()) {
    if (key == inline_key()) return;
    auto m = std::make_unique<Many>();
    m->reserve(2);
    m->push_back(inline_key());
    m->push_back(key);
    bits_ = to_bits(m.release());
    return;
  }
  many()->push_back(key);
}

bool KeySet::remove(std::uint64_t key) {
  if (is_inline()) return key == inline_key();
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
  if (key < kManyTag) {
    new (&attrs_) AttrMap(std::move(attrs));
    return;
  }
  auto m = std::make_unique<Many>();
  m->try_emplace(key, std::move(attrs));
  key_ = kManyTag;
  many_ = m.release();
}

KeyedCell::KeyedCell(const KeyedCell& o) : key_(o.key_) {
  if (o.is_inline())
    new (&attrs_) AttrMap(o.attrs_);
  else
    many_ = new Many(*o.many_);
}

const AttrMap* KeyedCell::get(std::uint64_t key) const {
  if (is_inline()) return key == key_ ? &attrs_ : nullptr;
  return many_->get(key);
}

AttrMap* KeyedCell::get_mut(std::uint64_t key) {
  if (is_inline()) return key == key_ ? &attrs_ : nullptr;
  return many_->get_mut(key);
}

bool KeyedCell::insert(std::uint64_t key, AttrMap&& attrs) {
  if (AttrMap* m = get_mut(key)) {
    m->extend(std::move(attrs));
    return false;
  }
  if (is_inline()) {
    auto m = std::make_unique<Many>();
    m->reserve(2);
    m->try_emplace(key_, std::move(attrs_));
    m->try_emplace(key, std::move(attrs));
    attrs_.~AttrMap();
    key_ = kManyTag;
    many_ = m.release();
    return true;
  }
  many_->try_emplace(key, std::move(attrs));
  return true;
}

bool KeyedCell::remove(std::uint64_t key) {
  if (is_inline()) {
    if (key != key_) return false;
    attrs_ = AttrMap();
    return true;
  }
  return many_->shift_remove(key).has_value();
}

std::uint64_t KeyedCell::last_key() const {
  if (is_inline()) return key_;
  return many_->at_position(many_->size() - 1).first;
}

std::vector<std::uint64_t> KeyedCell::keys() const {
  std::vector<std::uint64_t> out;
  out.reserve(size());
  for_each([&](std::uint64_t k, const AttrMap&) { out.push_back(k); });
  return out;
}

}  // namespace qvx_classes
