/*
 * Copies rows, builds the dense form of the rows for position readers, and permutes rows in place.
 * While the node table has no holes, a slot is its own position and stored rows are read directly;
 * otherwise readers go through a cached copy in which each live slot is renumbered by its rank.
 * Both reorders compare before writing and drop the cached copy and row positions just before the
 * first row that really changes, so a call that changes nothing keeps them.
 */
#include "classes/row_table.hpp"

#include "classes/detail/row_copies.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/error.hpp"

namespace qvx_classes {

std::vector<Row> copy_rows_loading_ahead(const std::vector<Row>& rows) {
  constexpr std::size_t kAhead = 8;
  std::vector<Row> out(rows.size());
  Row::ChunkCarver carver(detail::entries_past_inline(rows));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) {
      const Row& next = rows[i + kAhead];
      // An inline row holds its entries inside the Row itself, so there is no separate block to
      // ask for.
      if (!next.is_inline()) {
        __builtin_prefetch(next.data());
        // Sixteen 4-byte entries are 64 bytes, so a longer row gets a second hint 64 bytes into
        // its block.
        if (next.size() > 16) __builtin_prefetch(next.data() + 16);
      }
    }
    carver.copy(rows[i].data(), rows[i].size(), out[i]);
  }
  return out;
}

const DenseRows& RowTable::dense_rows(const NodeTable& nodes) const {
  return dense_.get_or_init([&] {
    // Every slot is live and its own dense index: the rows are copied as they are, each row's heap
    // block asked for a few rows ahead (the blocks lie scattered), and every entry checked to name
    // a slot in one pass over the copy (as the general path checks it, first of all).
    if (!nodes.has_holes() && nodes.slot_count() == rows_.size()) {
      DenseRows out;
      const std::size_t n = rows_.size();
      // One extra offset lets row s end where row s + 1 starts: row sizes 2, 0, 3 give offsets 0,
      // 2, 2, 5.
      out.offsets_.resize(n + 1);
      std::size_t total = 0;
      for (std::size_t s = 0; s < n; ++s) {
        out.offsets_[s] = total;
        total += rows_[s].size();
      }
      out.offsets_[n] = total;
      out.entries_.resize(total);
      constexpr std::size_t kAhead = 8;
      RowEntry* const dst = out.entries_.data();
      for (std::size_t s = 0; s < n; ++s) {
        if (s + kAhead < n) __builtin_prefetch(rows_[s + kAhead].data());
        const Row& r = rows_[s];
        // With no entries at all, dst may be null, which memcpy must not be given even for zero
        // bytes.
        if (!r.empty()) std::memcpy(dst + out.offsets_[s], r.data(), r.size() * sizeof(RowEntry));
      }
      RowEntry largest = 0;
      for (const RowEntry t : out.entries_) largest = std::max(largest, t);
      // The largest entry stands for all of them. Without the total test an empty table would fail
      // here, since 0 >= 0.
      if (total != 0 && largest >= n) qvx::internal_failure("index out of bounds");
      return out;
    }
    std::vector<std::uint64_t> to_dense(rows_.size(), kNoSlot);
    std::uint64_t live = 0;
    for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
      if (!nodes.is_live(s)) continue;
      if (s >= rows_.size()) qvx::internal_failure("index out of bounds");
      // Holes keep kNoSlot: with slots 0 and 2 live and 1 a hole, the map reads 0, kNoSlot, 1.
      to_dense[s] = live++;
    }
    DenseRows out;
    // offsets_ already starts with its leading 0, so the loop below appends just the end of each
    // live row.
    out.offsets_.reserve(live + 1);
    std::size_t total = 0;
    for (std::uint64_t s = 0; s < nodes.slot_count(); ++s)
      if (nodes.is_live(s)) total += rows_[s].size();
    out.entries_.reserve(total);
    for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
      if (!nodes.is_live(s)) continue;
      for (std::uint64_t t : rows_[s]) {
        if (t >= rows_.size()) qvx::internal_failure("index out of bounds");
        // An entry naming a hole would otherwise turn into a bogus dense index.
        if (to_dense[t] == kNoSlot) qvx::internal_failure(invalid_slot_message_);
        out.entries_.push_back(static_cast<RowEntry>(to_dense[t]));
      }
      out.offsets_.push_back(out.entries_.size());
    }
    return out;
  });
}

InstallOutcome RowTable::install_orders(const std::vector<std::uint64_t>& owners, const std::vector<Row>& new_rows) {
  if (new_rows.size() != owners.size()) return InstallOutcome::Refused;
  // mark[m] == owner means that m is in the owner's stored row and has not been listed yet.
  // Clearing a mark on use rejects repeats, and with equal sizes that proves a permutation. With
  // owners 5, 7, 9 and slot 5 storing [7, 9], the new row [2, 1] becomes [9, 7], while [2, 2] is
  // refused at its second entry.
  std::vector<std::uint64_t> mark(rows_.size(), kNoSlot);
  std::vector<Row> translated(owners.size());
  for (std::size_t j = 0; j < owners.size(); ++j) {
    const std::uint64_t owner = owners[j];
    if (owner >= rows_.size()) qvx::internal_failure("index out of bounds");
    const Row& stored = rows_[owner];
    const Row& wanted = new_rows[j];
    if (wanted.size() != stored.size()) return InstallOutcome::Refused;
    for (std::uint64_t m : stored) {
      if (m >= rows_.size()) qvx::internal_failure("index out of bounds");
      mark[m] = owner;
    }
    Row& out = translated[j];
    out.reserve(wanted.size());
    for (std::uint64_t pos : wanted) {
      if (pos >= owners.size()) return InstallOutcome::Refused;
      const std::uint64_t slot = owners[pos];
      if (slot >= rows_.size() || mark[slot] != owner) return InstallOutcome::Refused;
      mark[slot] = kNoSlot;
      out.push_back(slot);
    }
  }
  // Every row has been translated by now, so a refusal has left the table untouched.
  bool changed = false;
  for (std::size_t j = 0; j < owners.size(); ++j) {
    Row& stored = rows_[owners[j]];
    if (translated[j] == stored) continue;
    if (!changed) discard_dense_rows();  // the row positions follow the order too
    changed = true;
    stored = std::move(translated[j]);
  }
  return changed ? InstallOutcome::Changed : InstallOutcome::Unchanged;
}

bool RowTable::reorder_like(const std::vector<std::uint64_t>& slots, const std::vector<std::uint64_t>& this_to_other,
                            const std::vector<Row>& other_rows, const std::vector<std::uint64_t>& other_to_this) {
  std::vector<std::uint64_t> mark(rows_.size(), kNoSlot);
  bool changed = false;
  Row fresh;
  for (std::uint64_t s : slots) {
    if (s >= this_to_other.size() || s >= rows_.size()) qvx::internal_failure("index out of bounds");
    const std::uint64_t o = this_to_other[s];
    Row& row = rows_[s];
    // A row of fewer than two entries has a single order, so it needs no work.
    if (o == kNoSlot || row.size() < 2) continue;
    if (o >= other_rows.size()) qvx::internal_failure("index out of bounds");
    for (std::uint64_t m : row) {
      if (m >= rows_.size()) qvx::internal_failure("index out of bounds");
      mark[m] = s;
    }
    fresh.clear();
    fresh.reserve(row.size());
    for (std::uint64_t e : other_rows[o]) {
      if (e >= other_to_this.size()) qvx::internal_failure("index out of bounds");
      const std::uint64_t t = other_to_this[e];
      // Skips entries of the other row that have no slot here, are not in this row, or were
      // already placed.
      if (t == kNoSlot || t >= rows_.size() || mark[t] != s) continue;
      mark[t] = kNoSlot;
      fresh.push_back(t);
    }
    // Members still marked were not listed by the other row. If this row is [4, 6, 8] and the
    // other translates to [8, 3, 4], the first pass gives [8, 4] and this one appends 6.
    for (std::uint64_t m : row) {
      if (mark[m] != s) continue;
      mark[m] = kNoSlot;
      fresh.push_back(m);
    }
    if (fresh == row) continue;
    if (!changed) discard_dense_rows();  // the row positions follow the order too
    changed = true;
    row.swap(fresh);
  }
  return changed;
}

std::vector<std::string_view> RowTable::row_names(const NodeTable& nodes, RowSpan row) const {
  std::vector<std::string_view> out;
  out.reserve(row.size());
  for (std::uint64_t t : row) {
    auto name = nodes.name_in_slot(t);
    if (!name) qvx::internal_failure(invalid_slot_message_);
    out.push_back(*name);
  }
  return out;
}

std::vector<std::string_view> RowTable::neighbor_names(const NodeTable& nodes, std::string_view name) const {
  auto slot = nodes.slot_of(name);
  if (!slot) return {};
  if (*slot >= rows_.size()) qvx::internal_failure("index out of bounds");
  return row_names(nodes, rows_[*slot]);
}

std::optional<RowSpan> row_at_position(const NodeTable& nodes, const RowTable& rows, std::uint64_t k) {
  // Entries are slots, so without holes they are dense indices too and the stored row can be
  // returned as it is. Either span points into the table and must not be kept past a change to the
  // rows.
  if (!nodes.has_holes()) {
    if (k >= rows.size()) return std::nullopt;
    const Row& r = rows.row(k);
    return RowSpan(r.data(), r.size());
  }
  const DenseRows& dense = rows.dense_rows(nodes);
  if (k >= dense.size()) return std::nullopt;
  return dense.row(k);
}

SlotRowOrders slot_row_orders(const NodeTable& nodes,
                              const std::vector<std::pair<std::string, std::vector<std::string>>>& orders) {
  SlotRowOrders out;
  out.owners.reserve(orders.size());
  out.starts.reserve(orders.size() + 1);
  for (const auto& [name, listed] : orders) {
    // The owner goes first because add_member moves the end of the latest owner's run. Unknown
    // names stay as kNoSlot, keeping list lengths and positions. If a and b are slots 0 and 1 and
    // x is unknown, a: [b, x], b: [] gives starts 0, 2, 2 and members 1, kNoSlot.
    out.add_owner(nodes.slot_of(name).value_or(kNoSlot));
    for (const std::string& member : listed) out.add_member(nodes.slot_of(member).value_or(kNoSlot));
  }
  return out;
}

}  // namespace qvx_classes
