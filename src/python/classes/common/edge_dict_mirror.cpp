// The edge dict mirror and its dirty marks.

#include "python/classes/common/edge_dict_mirror.hpp"

namespace qvx::python {

// Keeps per-edge dicts and dirty bits lined up with the positions of an edge store in which the
// last entry takes the place of a removed one. Removal and clearing notifications shift or empty
// the cells and park the owned references in dropped_, which release_dropped lets go later. live_
// counts the non-null cells, so code that fills or empties a cell must adjust it too.
void EdgeMarks::mark(std::size_t pos) {
  if (pos / 64 >= bits_.size()) bits_.resize(pos / 64 + 1, 0);
  bits_[pos / 64] |= std::uint64_t{1} << (pos % 64);
}

void EdgeMarks::mark_first(std::size_t count) {
  const std::size_t words = (count + 63) / 64;
  if (bits_.size() < words) bits_.resize(words, 0);
  for (std::size_t w = 0; w < count / 64; ++w) bits_[w] = ~std::uint64_t{0};
  // For count 70, words is 2: word 0 is filled whole and word 1 gains its low 6 bits. A multiple
  // of 64 must skip this, since bits_[count / 64] may then lie past the end.
  if (count % 64 != 0) bits_[count / 64] |= (std::uint64_t{1} << (count % 64)) - 1;
}

// The edge at `last` now lives at `pos`, so its mark overwrites the removed edge's. When both are
// equal, the closing clear wins and the position ends unmarked.
void EdgeMarks::moved(std::size_t pos, std::size_t last) noexcept {
  const bool was = marked(last);
  if (pos / 64 < bits_.size()) {
    if (was)
      bits_[pos / 64] |= std::uint64_t{1} << (pos % 64);
    else
      bits_[pos / 64] &= ~(std::uint64_t{1} << (pos % 64));
  }
  if (last / 64 < bits_.size()) bits_[last / 64] &= ~(std::uint64_t{1} << (last % 64));
}

py::Ref EdgeDictMirror::put(std::size_t pos, PyObject* d) {
  if (pos >= cells_.size()) cells_.resize(pos + 1, nullptr);
  PyObject* old = cells_[pos];
  cells_[pos] = Py_NewRef(d);
  if (old == nullptr) ++live_;
  return py::Ref::steal(old);
}

py::Ref EdgeDictMirror::take(std::size_t pos) noexcept {
  if (pos >= cells_.size() || cells_[pos] == nullptr) return {};
  --live_;
  return py::Ref::steal(std::exchange(cells_[pos], nullptr));
}

void EdgeDictMirror::reserve(std::size_t edges) {
  if (cells_.size() < edges) cells_.resize(edges, nullptr);
}

std::vector<std::pair<std::size_t, py::Ref>> EdgeDictMirror::held() const {
  std::vector<std::pair<std::size_t, py::Ref>> out;
  out.reserve(live_);
  for_each([&](std::size_t pos, PyObject* d) { out.emplace_back(pos, py::Ref::borrow(d)); });
  return out;
}

void EdgeDictMirror::release_all() noexcept {
  std::vector<PyObject*> cells;
  // Detached before any decref, so Python code run by a finalizer finds an empty mirror rather
  // than half-released cells.
  cells.swap(cells_);
  live_ = 0;
  for (PyObject* o : cells) Py_XDECREF(o);
  release_dropped();
}

void EdgeDictMirror::release_dropped() noexcept {
  while (!dropped_.empty()) {
    std::vector<PyObject*> dropped;
    // A finalizer may drop further dicts; they land in the fresh dropped_ and the loop takes
    // another round.
    dropped.swap(dropped_);
    for (PyObject* o : dropped) Py_DECREF(o);
  }
}

int EdgeDictMirror::traverse(visitproc visit, void* arg) const {
  for (PyObject* o : cells_) Py_VISIT(o);
  for (PyObject* o : dropped_) Py_VISIT(o);
  return 0;
}

void EdgeDictMirror::edge_removed(std::size_t pos, std::size_t last) noexcept {
  marks_.moved(pos, last);
  if (pos >= cells_.size()) return;  // no dict at pos, none at the later `last` either
  if (PyObject* gone = std::exchange(cells_[pos], nullptr)) {
    --live_;
    try {
      dropped_.push_back(gone);
    } catch (...) {
      // Without room to defer it the dict is kept alive rather than released mid-mutation.
    }
  }
  // The reference moves with its cell, so live_ stays as it is. If `last` lies beyond the array,
  // the moved edge has no dict and `pos` stays null.
  if (last < cells_.size() && last != pos) cells_[pos] = std::exchange(cells_[last], nullptr);
  // Trailing empty cells go, so that the array never outgrows the store.
  while (!cells_.empty() && cells_.back() == nullptr) cells_.pop_back();
}

void EdgeDictMirror::edges_cleared() noexcept {
  marks_.clear();
  for (PyObject*& o : cells_) {
    if (o == nullptr) continue;
    try {
      dropped_.push_back(o);
    } catch (...) {
    }
    o = nullptr;
  }
  live_ = 0;
  cells_.clear();
}

}  // namespace qvx::python
