#pragma once
// The Python side of a simple graph's edges: the live attribute dict of each edge that has one, in
// a flat array indexed by the edge's position in the store (null where none was made), and the
// dirty marks of the same edges. The mirror listens to its store, so removals and clearing move
// its cells as they move the store's entries, with no lookup by name. Reached with the interpreter
// lock held; dicts that leave during a store mutation wait in a list until `release_dropped`, since
// releasing one may run Python code.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "classes/edge_position_listener.hpp"
#include "python/py/ref.hpp"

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

class EdgeDictMirror final : public qvx_classes::EdgePositionListener {
 public:
  EdgeDictMirror() = default;
  EdgeDictMirror(const EdgeDictMirror&) = delete;
  EdgeDictMirror& operator=(const EdgeDictMirror&) = delete;
  ~EdgeDictMirror() { release_all(); }

  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  // Borrowed; null when the edge has no dict.
  PyObject* at(std::size_t pos) const noexcept { return pos < cells_.size() ? cells_[pos] : nullptr; }
  py::Ref get(std::size_t pos) const noexcept { return py::Ref::borrow(at(pos)); }
  // Holds `d` at `pos` (a reference of its own); the dict it replaces, if any, comes back.
  py::Ref put(std::size_t pos, PyObject* d);
  py::Ref take(std::size_t pos) noexcept;
  // Room for `edges` positions, so that a pass filling them does not grow the array on the way.
  void reserve(std::size_t edges);

  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i] != nullptr) f(i, cells_[i]);
  }
  // (position, dict) of every cell, held: the caller may run Python code while it walks them.
  std::vector<std::pair<std::size_t, py::Ref>> held() const;
  // Fills this (empty) mirror with `make(dict)` of every cell of `other`, at the same positions.
  template <class Make>
  void fill_from(const EdgeDictMirror& other, Make&& make) {
    std::vector<PyObject*> cells(other.cells_.size(), nullptr);
    std::size_t live = 0;
    try {
      for (std::size_t i = 0; i < other.cells_.size(); ++i)
        if (other.cells_[i] != nullptr) {
          cells[i] = make(other.cells_[i]).release();
          ++live;
        }
    } catch (...) {
      for (PyObject* o : cells) Py_XDECREF(o);
      throw;
    }
    release_all();
    cells_ = std::move(cells);
    live_ = live;
  }

  // Exchanges the cells and marks of two mirrors (each stays the listener of its own store).
  void swap_contents(EdgeDictMirror& other) noexcept {
    cells_.swap(other.cells_);
    std::swap(live_, other.live_);
    dropped_.swap(other.dropped_);
    std::swap(marks_, other.marks_);
  }
  // Empties the mirror; the dicts are released once it is empty.
  void release_all() noexcept;
  // Releases the dicts whose edges left the store.
  void release_dropped() noexcept;
  int traverse(visitproc visit, void* arg) const;

  EdgeMarks& marks() noexcept { return marks_; }
  const EdgeMarks& marks() const noexcept { return marks_; }

  void edge_removed(std::size_t pos, std::size_t last) noexcept override;
  void edges_cleared() noexcept override;

 private:
  std::vector<PyObject*> cells_;
  std::size_t live_ = 0;
  std::vector<PyObject*> dropped_;
  EdgeMarks marks_;
};

}  // namespace qvx::python
