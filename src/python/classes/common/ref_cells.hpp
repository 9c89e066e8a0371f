#pragma once
// A flat array of owned references indexed by a store's dense ids (edge positions or node slots),
// null where no object was made: the common part of the mirrors that follow a store. Objects that
// leave while the store is mid-mutation wait in a list until `release_dropped`, since releasing one
// may run Python code. Reached with the interpreter lock held.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::python {

class RefCells {
 public:
  RefCells() = default;
  RefCells(const RefCells&) = delete;
  RefCells& operator=(const RefCells&) = delete;
  ~RefCells() { release_all(); }

  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  // Borrowed; null when the cell is empty.
  PyObject* at(std::size_t i) const noexcept { return i < cells_.size() ? cells_[i] : nullptr; }
  py::Ref get(std::size_t i) const noexcept { return py::Ref::borrow(at(i)); }
  // Starts loading the cell of `i`, for passes that meet the ids in random order.
  void prefetch_cell(std::size_t i) const noexcept {
    if (i < cells_.size()) qvx::runtime::detail::prefetch_line(cells_.data() + i);
  }
  // Holds `o` at `i` (a reference of its own); the object it replaces, if any, comes back.
  py::Ref put(std::size_t i, PyObject* o);
  // Room for ids below `n`, so that a pass filling them does not grow the array on the way.
  void reserve(std::size_t n);

  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (cells_[i] != nullptr) f(i, cells_[i]);
  }
  // One past the highest id a cell may have.
  std::size_t extent() const noexcept { return cells_.size(); }
  // (id, object) of every cell, held: the caller may run Python code while it walks them.
  std::vector<std::pair<std::size_t, py::Ref>> held() const;
  // Fills this (empty) array with `make(object)` of every cell of `other`, at the same ids; a cell
  // for which `make` gives no object stays empty.
  template <class Make>
  void fill_from(const RefCells& other, Make&& make) {
    fill_from(other, std::forward<Make>(make), [](std::size_t) {});
  }
  // As above; `ahead(id)` runs before `make` reaches the cell at `id` (empty cells too), so that it
  // can start loading what later cells' objects hold.
  template <class Make, class Ahead>
  void fill_from(const RefCells& other, Make&& make, Ahead&& ahead) {
    const std::size_t n = other.cells_.size();
    std::vector<PyObject*> cells(n, nullptr);
    std::size_t live = 0;
    try {
      for (std::size_t i = 0; i < n; ++i) {
        ahead(i);
        if (other.cells_[i] != nullptr) {
          cells[i] = make(other.cells_[i]).release();
          if (cells[i] != nullptr) ++live;
        }
      }
    } catch (...) {
      for (PyObject* o : cells) Py_XDECREF(o);
      throw;
    }
    release_all();
    cells_ = std::move(cells);
    live_ = live;
  }
  void swap_contents(RefCells& other) noexcept {
    cells_.swap(other.cells_);
    std::swap(live_, other.live_);
    dropped_.swap(other.dropped_);
  }

  // Empties the array; the objects are released once it is empty.
  void release_all() noexcept;
  // Releases the objects that left during store mutations. Asked after every mutation, and almost
  // always with nothing to release: the check stays inline.
  void release_dropped() noexcept {
    if (!dropped_.empty()) release_dropped_slow();
  }
  int traverse(visitproc visit, void* arg) const;

 protected:
  // For store events, which run mid-mutation: nothing here runs Python code.
  // The object at `i` leaves for the dropped list.
  void drop(std::size_t i) noexcept;
  // Every object leaves for the dropped list.
  void drop_all() noexcept;
  // The object at `from` moves to `to`, which must be empty.
  void move_cell(std::size_t from, std::size_t to) noexcept;
  // Trailing empty cells go, so that the array never outgrows the store.
  void trim() noexcept;
  // Cells renumbered by `old_to_new` (`none` marks ids that go); the ones that go are dropped.
  void renumber(const std::vector<std::uint64_t>& old_to_new, std::uint64_t none) noexcept;

 private:
  void release_dropped_slow() noexcept;
  std::vector<PyObject*> cells_;
  std::size_t live_ = 0;
  std::vector<PyObject*> dropped_;
};

}  // namespace qvx::python
