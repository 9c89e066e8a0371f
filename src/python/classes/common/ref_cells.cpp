// The flat reference array behind the store-following mirrors.

#include "python/classes/common/ref_cells.hpp"

namespace qvx::python {

// Hands the displaced reference to the caller, so its decref, which may run Python code, comes
// after the cell and live_ are updated.
py::Ref RefCells::put(std::size_t i, PyObject* o) {
  if (i >= cells_.size()) cells_.resize(i + 1, nullptr);
  PyObject* old = cells_[i];
  cells_[i] = Py_NewRef(o);
  if (old == nullptr) ++live_;
  return py::Ref::steal(old);
}

// Grows the size, not just the capacity; the new cells are null, so live_ stays unchanged.
void RefCells::reserve(std::size_t n) {
  if (cells_.size() < n) cells_.resize(n, nullptr);
}

std::vector<std::pair<std::size_t, py::Ref>> RefCells::held() const {
  std::vector<std::pair<std::size_t, py::Ref>> out;
  out.reserve(live_);
  for_each([&](std::size_t i, PyObject* o) { out.emplace_back(i, py::Ref::borrow(o)); });
  return out;
}

// cells_ and live_ are reset before the first decref, since a finalizer may run code that reaches
// this array again.
void RefCells::release_all() noexcept {
  std::vector<PyObject*> cells;
  cells.swap(cells_);
  live_ = 0;
  for (PyObject* o : cells) Py_XDECREF(o);
  release_dropped();
}

void RefCells::release_dropped_slow() noexcept {
  // A decref may lead to further drops: each batch is swapped out first, and the loop repeats for
  // newcomers.
  while (!dropped_.empty()) {
    std::vector<PyObject*> dropped;
    dropped.swap(dropped_);
    for (PyObject* o : dropped) Py_DECREF(o);
  }
}

int RefCells::traverse(visitproc visit, void* arg) const {
  for (PyObject* o : cells_) Py_VISIT(o);
  // Dropped objects still hold their reference, so the collector must see them too.
  for (PyObject* o : dropped_) Py_VISIT(o);
  return 0;
}

void RefCells::drop(std::size_t i) noexcept {
  if (i >= cells_.size() || cells_[i] == nullptr) return;
  PyObject* gone = std::exchange(cells_[i], nullptr);
  --live_;
  try {
    dropped_.push_back(gone);
  } catch (...) {
    // Without room to defer it the object is kept alive rather than released mid-mutation.
  }
}

void RefCells::drop_all() noexcept {
  for (std::size_t i = 0; i < cells_.size(); ++i) drop(i);
  cells_.clear();
}

// Cell `to` must be empty: its pointer is overwritten without a decref.
void RefCells::move_cell(std::size_t from, std::size_t to) noexcept {
  if (from >= cells_.size() || from == to) return;
  if (to < cells_.size()) cells_[to] = std::exchange(cells_[from], nullptr);
}

void RefCells::trim() noexcept {
  while (!cells_.empty() && cells_.back() == nullptr) cells_.pop_back();
}

// With old_to_new = {0, none, 1} and three held cells, cell 1 is dropped and cell 2 moves into it.
void RefCells::renumber(const std::vector<std::uint64_t>& old_to_new, std::uint64_t none) noexcept {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i] == nullptr) continue;
    if (i >= old_to_new.size() || old_to_new[i] == none) {
      drop(i);
      continue;
    }
    // Compaction moves ids down only, in order: the target is free by the time it is reached.
    const std::uint64_t to = old_to_new[i];
    if (to != i) cells_[to] = std::exchange(cells_[i], nullptr);
  }
  trim();
}

}  // namespace qvx::python
