#pragma once
// Adjacency rows by slot (the Graph store's rows; the DiGraph store's successor and predecessor
// rows), with a lazily built copy of the live rows in dense indices for position-based readers
// while the node table has holes. Any mutable access to the rows discards the dense copy.
// Reads may run on many threads at once; mutations need exclusive access.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/inline_vector.hpp"
#include "classes/detail/once_cell.hpp"
#include "classes/node_table.hpp"

namespace qvx_classes {

// Row entries are node slots, which the node tables keep below 2^32 (kMaxStoredSlot): 32 bits per
// entry, where a graph of 10^6 edges lists 2 * 10^6 of them. A row keeps its first four entries
// inline (24 bytes, like a std::vector), so the many short rows of a sparse graph make no heap block;
// no pointer or span into a row may be held across a move of the row or a growth of the rows.
using RowEntry = std::uint32_t;
using Row = detail::InlineVector<RowEntry, 4>;
static_assert(sizeof(Row) == 24);
// A row read in place: the stored rows, or the dense copy while the node table has holes.
using RowSpan = std::span<const RowEntry>;

// Appends one entry to a row: inline up to four entries, then a heap block grown geometrically.
inline void push_row_entry(Row& row, Row::value_type v) { row.push_back(v); }

// One row per live node in dense order, as contiguous runs of dense indices.
class DenseRows {
 public:
  std::size_t size() const noexcept { return offsets_.size() - 1; }
  RowSpan row(std::size_t k) const noexcept {
    return {entries_.data() + offsets_[k], entries_.data() + offsets_[k + 1]};
  }

 private:
  friend class RowTable;
  std::vector<std::size_t> offsets_{0};
  std::vector<RowEntry> entries_;
};

// The edge-store position of every row entry, by slot and in row order: one flat run per slot.
// Built by the store that owns the rows (it alone knows the positions) and discarded with the dense
// rows on any mutable access to the rows and on any reorder that moves an entry.
struct RowPositions {
  std::vector<std::uint64_t> offsets{0};  // slot s: positions[offsets[s], offsets[s + 1])
  std::vector<std::uint32_t> positions;
  std::span<const std::uint32_t> row(std::uint64_t slot) const noexcept {
    return {positions.data() + offsets[slot], positions.data() + offsets[slot + 1]};
  }
};

// Row orders read into slots: per listed owner (in the order given) its slot, kNoSlot when the name
// is no node's, and the slots of its listed members, kNoSlot for a name of no node.
struct SlotRowOrders {
  std::vector<std::uint64_t> owners;
  std::vector<std::size_t> starts{0};  // owner i lists members[starts[i], starts[i + 1])
  std::vector<std::uint64_t> members;

  std::size_t size() const noexcept { return owners.size(); }
  std::span<const std::uint64_t> listed(std::size_t i) const noexcept {
    return {members.data() + starts[i], members.data() + starts[i + 1]};
  }
  // Appends an owner; its members follow with add_member.
  void add_owner(std::uint64_t slot) {
    owners.push_back(slot);
    starts.push_back(members.size());
  }
  void add_member(std::uint64_t slot) {
    members.push_back(slot);
    ++starts.back();
  }
};

// Row orders given by name, resolved in the node table.
SlotRowOrders slot_row_orders(const NodeTable& nodes,
                              const std::vector<std::pair<std::string, std::vector<std::string>>>& orders);

enum class InstallOutcome : std::uint8_t { Unchanged = 0, Changed = 1, Refused = 2 };

// A copy of every row. Rows sit in heap blocks of their own, scattered as they grew, so the pass
// loads a row's block some rows ahead and the misses overlap. Complexity: O(rows + entries).
std::vector<Row> copy_rows_loading_ahead(const std::vector<Row>& rows);

class RowTable {
 public:
  // `invalid_slot_message` is the internal-failure text for an entry naming no live slot.
  explicit RowTable(const char* invalid_slot_message = "adj_indices entries are valid node slots") noexcept
      : invalid_slot_message_(invalid_slot_message) {}
  // A copy takes the built dense rows and row positions along; its rows are copied loading ahead.
  RowTable(const RowTable& o)
      : invalid_slot_message_(o.invalid_slot_message_), rows_(copy_rows_loading_ahead(o.rows_)), dense_(o.dense_),
        positions_(o.positions_) {}
  RowTable(RowTable&&) noexcept = default;
  RowTable& operator=(const RowTable& o) {
    if (this != &o) *this = RowTable(o);
    return *this;
  }
  RowTable& operator=(RowTable&&) noexcept = default;

  std::size_t size() const noexcept { return rows_.size(); }
  const std::vector<Row>& rows() const noexcept { return rows_; }
  // Requires slot < size().
  const Row& row(std::uint64_t slot) const noexcept { return rows_[slot]; }
  // Exclusive access; both discard the dense rows.
  std::vector<Row>& rows_mut() noexcept {
    discard_dense_rows();
    return rows_;
  }
  Row& row_mut(std::uint64_t slot) noexcept {
    discard_dense_rows();
    return rows_[slot];
  }
  void discard_dense_rows() noexcept {
    dense_.reset();
    positions_.reset();
  }
  // The owner's cell of row positions; `build` runs once per reset.
  template <class Build>
  const RowPositions& row_positions(Build&& build) const {
    return positions_.get_or_init(std::forward<Build>(build));
  }
  // The cell's row positions when they are built and current, else null; never builds.
  const RowPositions* built_row_positions() const noexcept { return positions_.get(); }
  bool dense_rows_built() const noexcept { return dense_.is_built(); }

  // Built once per reset. Complexity: O(slots + entries) on first use, O(1) after.
  const DenseRows& dense_rows(const NodeTable& nodes) const;

  // Sets the rows of the slots in `owners`; new_rows[j] lists positions into `owners` and must be a
  // permutation of the stored row of owners[j]. Checked in full before anything is written.
  // Complexity: O(slots + entries of the rows concerned).
  InstallOutcome install_orders(const std::vector<std::uint64_t>& owners, const std::vector<Row>& new_rows);

  // Orders the rows of `slots` like their counterpart rows of another graph: members the other row
  // lists come first in its order, the rest keep their order behind them. `this_to_other` and
  // `other_to_this` map slots across (kNoSlot: no counterpart). Returns whether any row changed.
  // Complexity: O(slots + entries of the rows concerned and of their counterparts).
  bool reorder_like(const std::vector<std::uint64_t>& slots, const std::vector<std::uint64_t>& this_to_other,
                    const std::vector<Row>& other_rows, const std::vector<std::uint64_t>& other_to_this);

  // The names of a row's entries, borrowed from the node table, in row order.
  std::vector<std::string_view> row_names(const NodeTable& nodes, RowSpan row) const;
  // The same for the row of a node given by name; empty when the node is absent.
  std::vector<std::string_view> neighbor_names(const NodeTable& nodes, std::string_view name) const;

 private:
  const char* invalid_slot_message_;
  std::vector<Row> rows_;
  detail::ResettableOnce<DenseRows> dense_;
  detail::ResettableOnce<RowPositions> positions_;
};

// A node's row by dense position, in dense indices; none past the end.
// Complexity: O(1), plus the dense-row build on first use while the table has holes.
std::optional<RowSpan> row_at_position(const NodeTable& nodes, const RowTable& rows, std::uint64_t k);

}  // namespace qvx_classes
