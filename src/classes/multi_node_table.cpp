#include "classes/multi_node_table.hpp"

#include <cassert>
#include <charconv>

#include "classes/decimal_names.hpp"
#include "classes/detail/reserve_more.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

void MultiNodeTable::reserve(std::size_t n) {
  index_.reserve(n);
  reserve_decimals(n);
}

void MultiNodeTable::reserve_decimals(std::size_t n) {
  // Names joining the prefix are appended to a table that is all prefix and has no free slot.
  if (identity_ != slots_.size() || !free_.empty()) index_.reserve(n);
  detail::reserve_more(slots_, n);
  detail::reserve_more(order_, n);
  detail::reserve_more(order_pos_, n);
}

void MultiNodeTable::finish_name_run(const std::vector<std::uint64_t>& hashes, std::uint64_t prefix) {
  // As the inserts one by one: the names "0", "1", ... that open the run form the identity prefix,
  // every later name goes in the index; each slot is its own place in node order.
  const std::size_t count = slots_.size();
  identity_ = prefix;
  index_.fill_fresh(hashes, prefix);
  order_.resize(count);
  order_pos_.resize(count);
  for (std::size_t i = 0; i < count; ++i) order_[i] = order_pos_[i] = i;
  live_ = count;
#ifndef NDEBUG
  for (std::size_t i = prefix; i < count; ++i)
    assert(index_.find_hashed(slots_[i].view(), hashes[i - prefix], slots_) == i && "node table names must be distinct");
#endif
}

void MultiNodeTable::end_identity_at(std::uint64_t slot) {
  for (std::uint64_t s = slot + 1; s < identity_; ++s)
    if (!slots_[s].absent()) index_.insert(slots_[s].view(), s);
  identity_ = slot;
}

MultiNodeTable::Inserted MultiNodeTable::insert_slot(std::string_view name) {
  bool* flag = decimal_.get_mut();
  const bool decimal_after = flag != nullptr && *flag && is_decimal_text_of(name, live_count());
  // Room first, grown as the appends would grow it: memory running out while the name goes in
  // leaves the table as it was, never a slot that order or index lacks.
  detail::reserve_more(order_, 1);
  Inserted out{};
  if (!free_.empty()) {
    out.slot = free_.back();
    // A free slot of the prefix stays in it only for its own decimal text.
    if (out.slot < identity_ && !is_decimal_text_of(name, out.slot)) end_identity_at(out.slot);
    slots_[out.slot].assign(name);
    free_.pop_back();
    out.appended = false;
  } else {
    detail::reserve_more(slots_, 1);
    detail::reserve_more(order_pos_, 1);
    out.slot = slots_.size();
    slots_.emplace_back(name);
    order_pos_.push_back(0);
    out.appended = true;
  }
  if (out.appended && out.slot == identity_ && is_decimal_text_of(name, out.slot)) {
    ++identity_;
  } else if (out.slot >= identity_) {
    try {
      index_.insert(name, out.slot);
    } catch (...) {
      if (out.appended) {
        slots_.pop_back();
        order_pos_.pop_back();
      } else {
        slots_[out.slot].reset();
        free_.push_back(out.slot);  // into the room its pop left
      }
      throw;
    }
  }
  ++live_;
  order_pos_[out.slot] = order_.size();
  order_.push_back(out.slot);
  if (detail::FenwickRanks* t = ranks_.get_mut()) t->push(true);
  if (flag != nullptr) *flag = decimal_after;
  return out;
}

void MultiNodeTable::take_back_newest(const Inserted& ins, std::optional<bool> decimal_before) noexcept {
  const std::uint64_t slot = ins.slot;
  if (slot >= identity_)
    (void)index_.erase(slots_[slot].view(), slots_);
  else if (ins.appended)
    --identity_;  // it joined the prefix at its end
  order_.pop_back();
  if (detail::FenwickRanks* t = ranks_.get_mut()) t->pop();
  if (bool* flag = decimal_.get_mut(); flag && decimal_before) *flag = *decimal_before;
  --live_;
  if (ins.appended) {
    slots_.pop_back();
    order_pos_.pop_back();
  } else {
    slots_[slot].reset();
    free_.push_back(slot);  // into the room its pop left
  }
}

void MultiNodeTable::free_slot(std::uint64_t slot) {
  slots_[slot].reset();
  free_.push_back(slot);
}

std::optional<std::uint64_t> MultiNodeTable::remove(std::string_view name) {
  // The free list's room comes first: nothing below then allocates.
  detail::reserve_more(free_, 1);
  auto slot = identity_slot(name);
  if (!slot) slot = index_.erase(name, slots_);
  if (!slot) return std::nullopt;
  free_slot(*slot);
  --live_;
  const std::uint64_t p = order_pos_[*slot];
  if (p >= order_.size()) qvx::internal_failure("index out of bounds");
  if (p + 1 == order_.size()) {
    order_.pop_back();
    if (detail::FenwickRanks* t = ranks_.get_mut()) t->pop();
  } else {
    order_[p] = kNoSlot;
    if (detail::FenwickRanks* t = ranks_.get_mut()) t->decrement(p);
    // A held flag turns false in place; an unbuilt one stays unbuilt (built from the names when
    // asked): making its cell here could run out of memory with the name already gone.
    if (bool* flag = decimal_.get_mut()) *flag = false;
  }
  if (order_.size() - live_count() > live_count()) compact_order();
  return slot;
}

void MultiNodeTable::remove_slots(const std::vector<std::uint64_t>& slots) {
  // Tombstones as remove leaves them (a rank tree kept current), compacted by the same rule: a small
  // batch on a large graph then costs its slots, not a pass over node order. The free list's room
  // comes first, so nothing below allocates.
  detail::FenwickRanks* ranks = ranks_.get_mut();
  detail::reserve_more(free_, slots.size());
  for (std::uint64_t s : slots) {
    if (!is_live(s)) qvx::internal_failure("doomed slot is live");
    if (s >= identity_) index_.erase(slots_[s].view(), slots_);
    --live_;
    const std::uint64_t p = order_pos_[s];
    if (p >= order_.size()) qvx::internal_failure("index out of bounds");
    order_[p] = kNoSlot;
    if (ranks != nullptr) ranks->decrement(p);
    free_slot(s);
  }
  if (slots.empty()) return;
  if (bool* flag = decimal_.get_mut(); flag) *flag = false;
  while (!order_.empty() && order_.back() == kNoSlot) {
    order_.pop_back();
    if (ranks != nullptr) ranks->pop();
  }
  if (order_.size() - live_count() > live_count()) compact_order();
}

void MultiNodeTable::compact_order() {
  std::size_t w = 0;
  for (std::size_t r = 0; r < order_.size(); ++r) {
    std::uint64_t s = order_[r];
    if (s == kNoSlot) continue;
    order_[w] = s;
    order_pos_[s] = w;
    ++w;
  }
  order_.resize(w);
  ranks_.reset();
}

std::optional<std::string_view> MultiNodeTable::name_in_slot(std::uint64_t slot) const noexcept {
  if (!is_live(slot)) return std::nullopt;
  return slots_[slot].view();
}

const detail::FenwickRanks& MultiNodeTable::ranks() const {
  return ranks_.get_or_init([this] {
    return detail::FenwickRanks::build(order_.size(), [this](std::uint64_t p) { return order_[p] != kNoSlot; });
  });
}

std::optional<std::uint64_t> MultiNodeTable::index_of_hashed(std::string_view name, std::uint64_t hash) const {
  auto slot = slot_of_hashed(name, hash);
  if (!slot) return std::nullopt;
  const std::uint64_t p = order_pos_[*slot];
  if (!has_tombstones()) return p;
  if (p == 0) return 0;
  return ranks().prefix(p);
}

std::optional<std::uint64_t> MultiNodeTable::slot_at(std::uint64_t dense) const {
  if (!has_tombstones()) {
    if (dense >= order_.size()) return std::nullopt;
    return order_[dense];
  }
  if (dense >= live_count()) return std::nullopt;
  auto p = ranks().select(dense);
  if (!p || *p >= order_.size()) return std::nullopt;
  return order_[*p];
}

std::optional<std::string_view> MultiNodeTable::name_at(std::uint64_t dense) const {
  auto slot = slot_at(dense);
  if (!slot) return std::nullopt;
  return name_in_slot(*slot);
}

std::string_view MultiNodeTable::live_name_of_order_entry(std::uint64_t slot) const {
  if (slot >= slots_.size()) qvx::internal_failure("index out of bounds");
  if (slots_[slot].absent()) qvx::internal_failure("live entry");
  return slots_[slot].view();
}

std::vector<std::uint64_t> MultiNodeTable::slot_dense_map() const {
  std::vector<std::uint64_t> map(slots_.size(), kNoSlot);
  std::uint64_t next = 0;
  for (std::uint64_t s : order_) {
    if (s == kNoSlot) continue;
    (void)live_name_of_order_entry(s);
    map[s] = next++;
  }
  return map;
}

bool MultiNodeTable::has_decimal_names() const {
  return decimal_.get_or_init([this] {
    std::uint64_t c = 0;
    for (std::uint64_t s : order_) {
      if (s == kNoSlot) continue;
      if (!is_decimal_text_of(live_name_of_order_entry(s), c)) return false;
      ++c;
    }
    return true;
  });
}

std::vector<std::string_view> MultiNodeTable::names_ordered() const {
  std::vector<std::string_view> out;
  out.reserve(live_count());
  for (std::uint64_t s : order_)
    if (s != kNoSlot) out.push_back(live_name_of_order_entry(s));
  return out;
}

std::optional<std::uint64_t> MultiNodeTable::identity_index_of(std::uint64_t v) const {
  auto name = name_at(v);
  if (!name) return std::nullopt;
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)) != *name) return std::nullopt;
  return v;
}

}  // namespace qvx_classes
