#include "classes/node_table.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string>

#include "classes/decimal_names.hpp"
#include "classes/detail/decimal_order.hpp"
#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/reserve_more.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {
[[noreturn]] void refuse_slots();
}  // namespace

NodeTable::NodeTable(const NodeTable& o)
    : identity_(o.identity_), index_(o.index_), live_(o.live_), ranks_(o.ranks_), decimal_(o.decimal_) {
  detail::copy_into_kept_block(slots_, o.slots_);
}

NodeTable& NodeTable::operator=(const NodeTable& o) {
  if (this != &o) *this = NodeTable(o);
  return *this;
}

NodeTable NodeTable::from_names(std::vector<std::string> names) {
  return *from_name_run(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }, true);
}

void NodeTable::start_name_run(std::size_t count) {
  if (count - 1 > kMaxStoredSlot) refuse_slots();
  detail::take_kept_block(slots_, count);
  detail::reserve_more_advised(slots_, count);
}

bool NodeTable::finish_name_run(const std::vector<std::uint64_t>& hashes, std::uint64_t prefix, bool check_distinct) {
  // As the inserts one by one: the names "0", "1", ... that open the run form the identity prefix,
  // every later name goes in the index, filled in one pass.
  identity_ = prefix;
  live_ = slots_.size();
  if (check_distinct) {
    // A later name that repeats one of the prefix is not in the index to be met there.
    for (std::size_t i = prefix; i < slots_.size(); ++i)
      if (detail::identity_prefix_slot(slots_[i].view(), prefix)) return false;
    return index_.fill_fresh_if_distinct(hashes, prefix, slots_);
  }
  index_.fill_fresh(hashes, prefix);
#ifndef NDEBUG
  for (std::size_t i = prefix; i < slots_.size(); ++i)
    assert(index_.find_hashed(slots_[i].view(), hashes[i - prefix], slots_) == i && "node table names must be distinct");
#endif
  return true;
}

namespace {

[[noreturn]] void refuse_slots() {
  qvx::throw_error(qvx::ErrorKind::Memory,
                   "a node table holds at most " + std::to_string(kMaxStoredSlot + 1) + " node slots");
}

}  // namespace

void NodeTable::reserve(std::size_t n) {
  index_.reserve(n);
  detail::take_kept_block(slots_, n);
  detail::reserve_more_advised(slots_, n);
}

void NodeTable::reserve_decimals(std::size_t n) {
  if (identity_ != slots_.size()) index_.reserve(n);
  detail::take_kept_block(slots_, n);
  detail::reserve_more_advised(slots_, n);
}

void NodeTable::keep_blocks() noexcept {
  detail::keep_block(slots_);
  index_.keep_blocks();
  *this = NodeTable();
}

std::uint64_t NodeTable::insert_slot(std::string_view name) { return insert_slot_hashed(name, name_hash(name)); }

std::uint64_t NodeTable::insert_slot_hashed(std::string_view name, std::uint64_t hash) {
  const std::uint64_t slot = slots_.size();
  if (slot > kMaxStoredSlot) refuse_slots();
  // What may run out of memory comes first, each step taken back if a later one does: a name is in
  // the table with its slot, its bucket and its rank, or not at all.
  const bool in_identity = slot == identity_ && is_decimal_text_of(name, slot);
  detail::FenwickRanks* ranks = ranks_.get_mut();
  if (ranks) ranks->push(true);
  try {
    slots_.emplace_back(name);
    try {
      if (!in_identity) index_.insert_hashed(hash, slot);  // throws before it changes the buckets
    } catch (...) {
      slots_.pop_back();
      throw;
    }
  } catch (...) {
    if (ranks) ranks->pop();
    throw;
  }
  if (bool* flag = decimal_.get_mut(); flag && *flag) *flag = is_decimal_text_of(name, live_);
  if (in_identity) ++identity_;
  ++live_;
  return slot;
}

void NodeTable::take_back_newest(std::optional<bool> decimal_before) noexcept {
  // Mirrors insert_slot_hashed step by step. A name in the identity prefix took its end; any other
  // is in the index, and the backward-shift erase of the newest bucket leaves the others in place.
  if (identity_ == slots_.size())
    --identity_;
  else
    (void)index_.erase(slots_.back().view(), slots_);
  if (detail::FenwickRanks* ranks = ranks_.get_mut()) ranks->pop();
  if (bool* flag = decimal_.get_mut(); flag && decimal_before) *flag = *decimal_before;
  slots_.pop_back();
  --live_;
}

bool NodeTable::append_decimal_run(std::uint64_t stop) {
  if (!all_identity() || index_.size() != 0) return false;
  const std::uint64_t start = slots_.size();
  if (stop <= start) return true;
  if (stop - 1 > kMaxStoredSlot) refuse_slots();
  detail::reserve_more(slots_, stop - start);
  char buf[24];
  // The decimal texts counted up in place: one carry step per name instead of a division per digit.
  char* const end = buf + sizeof buf;
  char* first = std::to_chars(buf, end, start).ptr;
  std::size_t len = static_cast<std::size_t>(first - buf);
  for (std::uint64_t v = start; v < stop; ++v) {
    slots_.emplace_back(std::string_view(buf, len));
    std::size_t i = len;
    while (i > 0 && buf[i - 1] == '9') buf[--i] = '0';
    if (i > 0) {
      ++buf[i - 1];
    } else {
      // All nines: one digit more, "10...0".
      buf[0] = '1';
      buf[len] = '0';
      ++len;
    }
  }
  // The decimal flag stays as it was: every live name is still the text of its dense index.
  if (detail::FenwickRanks* t = ranks_.get_mut())
    for (std::uint64_t v = start; v < stop; ++v) t->push(true);
  identity_ = stop;
  live_ += stop - start;
  return true;
}

std::optional<NodeTable::Removal> NodeTable::remove(std::string_view name) {
  auto slot = identity_slot(name);
  if (!slot) slot = index_.erase(name, slots_);
  if (!slot) return std::nullopt;
  const bool had_holes = has_holes();
  --live_;
  if (*slot + 1 == slots_.size() && !had_holes) {
    slots_.pop_back();
    identity_ = std::min<std::uint64_t>(identity_, slots_.size());
    ranks_.reset();
    return Removal{*slot, true};
  }
  slots_[*slot].reset();
  if (detail::FenwickRanks* t = ranks_.get_mut()) t->decrement(*slot);
  // A held flag turns false in place; an unbuilt one stays unbuilt (it is built from the names when
  // asked), since making its cell here could run out of memory with the name already gone.
  if (bool* flag = decimal_.get_mut()) *flag = false;
  return Removal{*slot, false};
}

std::vector<std::uint64_t> NodeTable::compact() {
  Compaction c = ready_compaction();
  commit_compaction(c);
  return std::move(c.map);
}

NodeTable::Compaction NodeTable::ready_compaction() {
  Compaction c;
  c.map.assign(slots_.size(), kNoSlot);
  // The identity prefix keeps the slots before the first hole; its live names past that move to
  // lower slots and join the index.
  std::uint64_t first_hole = 0;
  while (first_hole < slots_.size() && !slots_[first_hole].absent()) ++first_hole;
  c.keep = std::min(identity_, first_hole);
  std::uint64_t next = 0, joining = 0;
  for (std::uint64_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].absent()) continue;
    c.map[s] = next++;
    if (s >= c.keep && s < identity_) ++joining;
  }
  c.moved.reserve(joining);
  c.fresh.reserve(live_);
  // The index grows now if the joining names need it, so the buckets found below stay where they are.
  index_.reserve_for_inserts(joining);
  // All lookups happen before any bucket changes, so each compares against the old slots.
  c.buckets.reserve(live_);
  for (std::uint64_t s = identity_; s < slots_.size(); ++s) {
    if (slots_[s].absent()) continue;
    auto b = index_.find_bucket(slots_[s].view(), slots_);
    if (!b) qvx::internal_failure("live name is indexed");
    c.buckets.push_back(*b);
  }
  return c;
}

void NodeTable::commit_compaction(Compaction& c) noexcept {
  std::size_t k = 0;
  for (std::uint64_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].absent()) continue;
    if (s >= identity_)
      index_.set_bucket_slot(c.buckets[k++], c.fresh.size());
    else if (s >= c.keep)
      c.moved.push_back(c.fresh.size());
    c.fresh.push_back(std::move(slots_[s]));
  }
  slots_.swap(c.fresh);
  identity_ = c.keep;
  // Within the room ready_compaction made: no growth, so no allocation.
  for (std::uint64_t ns : c.moved) index_.insert(slots_[ns].view(), ns);
  ranks_.reset();
}

bool NodeTable::slot_name_sorts_at_or_before(std::uint64_t s, std::uint64_t t) const {
  if (s < identity_ && t < identity_) return detail::decimal_text_sorts_at_or_before(s, t);
  if (s < slots_.size() && t < slots_.size()) {
    const auto& a = slots_[s];
    const auto& b = slots_[t];
    if ((a.tag() & b.tag()) & qvx::runtime::detail::CompactText::kInlineBit) return a.inline_sorts_at_or_before(b);
  }
  auto ns = name_in_slot(s), nt = name_in_slot(t);
  if (!ns || !nt) qvx::internal_failure("valid node slot");
  return ns->compare(*nt) <= 0;
}

// A name of at most seven bytes read as a big-endian number in the top seven bytes: byte-wise order,
// with the unused bytes zero, so a proper prefix sorts first unless the longer name continues with
// NUL bytes; the length in the low byte settles that tie as the byte-wise order does.
bool NodeTable::name_sort_keys(std::vector<std::uint64_t>& keys) const {
  if (has_holes()) return false;
  std::vector<std::uint64_t> out(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::string_view name = slots_[i].view();
    if (name.size() > kSortKeyLength) return false;
    std::uint64_t k = 0;
    for (std::size_t b = 0; b < kSortKeyLength; ++b)
      k = (k << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    out[i] = (k << 8) | name.size();
  }
  keys.swap(out);
  return true;
}

// A column (byte position) that every name reaching it holds the same byte in orders no two names:
// where two names first differ they both reach the column and differ there, or one has ended
// there. The keys are the first 16 columns that some two names differ in, each name's bytes there
// (zero past its end) as two big-endian words. Of two names whose keys differ, every column before
// the first key column that tells them apart holds equal bytes in both, skipped columns included,
// so at that column the greater holds a byte of its own; the other holds a smaller byte or has
// ended, being then a proper prefix: either way the byte-wise order is the keys' order. Keys that
// tie (names alike in all 16 columns, or one continuing with NUL bytes) decide nothing.
bool NodeTable::name_wide_sort_keys(std::vector<WideSortKey>& keys) const {
  if (has_holes()) return false;
  constexpr std::size_t kColumns = 16;
  // The first name's byte in each column read so far, whether a later name differs there, and the
  // column past the kColumns-th differing one (no column from there can be taken).
  std::vector<unsigned char> first;
  std::vector<unsigned char> differs;
  std::size_t limit = ~std::size_t{0};
  std::size_t found = 0;  // differing columns below limit
  const auto shrink_limit = [&] {
    std::size_t seen = 0;
    for (std::size_t k = 0; k < differs.size(); ++k)
      if (differs[k] && ++seen == kColumns) {
        limit = k + 1;
        break;
      }
    found = kColumns;
  };
  for (const auto& slot : slots_) {
    const std::string_view name = slot.view();
    const std::size_t reach = std::min(name.size(), limit);
    const std::size_t known = std::min(reach, first.size());
    // The limit shrinks as columns are found: past it nothing is read, so that a long name that
    // differs in many columns reads no more of them than it takes.
    for (std::size_t k = 0; k < known && k < limit; ++k) {
      if (differs[k] || static_cast<unsigned char>(name[k]) == first[k]) continue;
      differs[k] = 1;
      if (++found >= kColumns) shrink_limit();
    }
    for (std::size_t k = known; k < std::min(reach, limit); ++k) {
      first.push_back(static_cast<unsigned char>(name[k]));
      differs.push_back(0);
    }
  }
  std::size_t columns[kColumns];
  std::size_t taken = 0;
  for (std::size_t k = 0; k < differs.size() && taken < kColumns; ++k)
    if (differs[k]) columns[taken++] = k;
  std::vector<WideSortKey> out(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::string_view name = slots_[i].view();
    unsigned char bytes[kColumns] = {};
    for (std::size_t c = 0; c < taken; ++c)
      if (columns[c] < name.size()) bytes[c] = static_cast<unsigned char>(name[columns[c]]);
    std::uint64_t hi = 0, lo = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      hi = hi << 8 | bytes[b];
      lo = lo << 8 | bytes[8 + b];
    }
    out[i] = WideSortKey{hi, lo};
  }
  keys.swap(out);
  return true;
}

std::optional<std::string_view> NodeTable::name_in_slot(std::uint64_t slot) const noexcept {
  if (slot >= slots_.size() || slots_[slot].absent()) return std::nullopt;
  return slots_[slot].view();
}

const detail::FenwickRanks& NodeTable::ranks() const {
  return ranks_.get_or_init([this] {
    return detail::FenwickRanks::build(slots_.size(), [this](std::uint64_t s) { return !slots_[s].absent(); });
  });
}

std::optional<std::uint64_t> NodeTable::index_of_hashed(std::string_view name, std::uint64_t hash) const {
  auto slot = slot_of_hashed(name, hash);
  if (!slot) return std::nullopt;
  if (!has_holes()) return slot;
  if (!is_live(*slot)) return std::nullopt;
  if (*slot == 0) return 0;
  return ranks().prefix(*slot);
}

std::optional<std::uint64_t> NodeTable::slot_at(std::uint64_t dense) const {
  if (dense >= live_) return std::nullopt;
  if (!has_holes()) return dense;
  return ranks().select(dense);
}

std::optional<std::string_view> NodeTable::name_at(std::uint64_t dense) const {
  auto slot = slot_at(dense);
  if (!slot) return std::nullopt;
  return name_in_slot(*slot);
}

std::optional<std::vector<std::uint64_t>> NodeTable::slot_dense_map() const {
  if (!has_holes()) return std::nullopt;
  std::vector<std::uint64_t> map(slots_.size(), kNoSlot);
  std::uint64_t next = 0;
  for (std::uint64_t s = 0; s < slots_.size(); ++s)
    if (!slots_[s].absent()) map[s] = next++;
  return map;
}

bool NodeTable::has_decimal_names() const {
  return decimal_.get_or_init([this] {
    std::uint64_t c = 0;
    for (const auto& s : slots_) {
      if (s.absent()) continue;
      if (!is_decimal_text_of(s.view(), c)) return false;
      ++c;
    }
    return true;
  });
}

std::vector<std::string_view> NodeTable::live_names() const {
  std::vector<std::string_view> out;
  out.reserve(live_);
  for_each_live_name([&](std::string_view n) { out.push_back(n); });
  return out;
}

std::vector<std::string> dense_path_to_names(const NodeTable& table, const std::vector<std::uint64_t>& path) {
  std::vector<std::string> out;
  out.reserve(path.size());
  for (std::uint64_t k : path) {
    auto name = table.name_at(k);
    out.emplace_back(name ? std::string(*name) : std::string());
  }
  return out;
}

}  // namespace qvx_classes
