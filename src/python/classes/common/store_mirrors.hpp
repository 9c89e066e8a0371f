#pragma once
// The Python side of a simple graph by the store's dense ids: the live attribute dict of each edge
// that has one by the edge's position in the store, with the dirty marks of the same edges, and
// per-node objects by slot. The owner forwards its store's events, so removals, clearing and
// compactions move the cells as they move the store's entries, with no lookup by name.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "python/classes/common/ref_cells.hpp"

namespace qvx::python {

// Which edges' dicts may hold edits the store lacks, by position; absent: any of them may.
class EdgeMarks {
 public:
  bool present() const noexcept { return present_; }
  void make_present() {
    present_ = true;
    bits_.clear();
  }
  void make_absent() noexcept {
    present_ = false;
    bits_.clear();
  }
  void mark(std::size_t pos);
  // Marks positions [0, count).
  void mark_first(std::size_t count);
  bool marked(std::size_t pos) const noexcept {
    return pos / 64 < bits_.size() && ((bits_[pos / 64] >> (pos % 64)) & 1U) != 0;
  }
  void moved(std::size_t pos, std::size_t last) noexcept;
  void clear() noexcept { bits_.clear(); }

 private:
  bool present_ = true;
  std::vector<std::uint64_t> bits_;
};

class EdgeDictMirror final : public RefCells {
 public:
  EdgeMarks& marks() noexcept { return marks_; }
  const EdgeMarks& marks() const noexcept { return marks_; }

  // Exchanges the cells and marks of two mirrors.
  void swap_contents(EdgeDictMirror& other) noexcept {
    RefCells::swap_contents(other);
    std::swap(marks_, other.marks_);
  }

  // Store events.
  void edge_removed(std::size_t pos, std::size_t last) noexcept;
  void edges_cleared() noexcept;

 private:
  EdgeMarks marks_;
};

// Per node slot: the node's live attribute dict, or its cached row; follows removals and
// compactions of the slots.
class SlotMirror final : public RefCells {
 public:
  // Store events.
  void node_removed(std::uint64_t slot) noexcept {
    drop(slot);
    trim();
  }
  // The owner lets the object at `slot` go (a handed-out row that cannot follow the store): the
  // next request makes it anew.
  void forget(std::uint64_t slot) noexcept {
    drop(slot);
    trim();
    release_dropped();
  }
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept;
};

}  // namespace qvx::python
