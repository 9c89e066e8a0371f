#pragma once
// EdgeAttrWatch: the cell an edge attribute dictionary reports its writes to. Each graph holds its
// own, made on first use in the graph's watch cell; the graph drains the noted addresses before it
// reads native attributes.

#include <Python.h>

#include <cstdint>
#include <unordered_set>

#include "python/py/once.hpp"

namespace qvx::python {

// Registers the class's implementation with the type table (idempotent); the module calls it before
// it adds its classes.
void register_edge_attr_watch_class() noexcept;

// A graph's watch cell: empty until the graph makes its first watched dictionary.
class WatchCell {
 public:
  WatchCell() = default;
  WatchCell(const WatchCell&) = delete;
  WatchCell& operator=(const WatchCell&) = delete;
  ~WatchCell();
  // The graph's watch, created on first request (borrowed).
  PyObject* get_or_create();
  PyObject* get() const noexcept;
  // Moves the noted addresses out, leaving the set empty; the note count stays.
  std::unordered_set<std::uintptr_t> take_locked_slot();
  // For the collector: the watch object, if any.
  int traverse(visitproc visit, void* arg) const;

 private:
  py::OnceCell<PyObject*> cell_;
};

// Number of notes a watch has received (for tests and diagnostics).
std::uint64_t edge_attr_watch_note_count(PyObject* watch) noexcept;

}  // namespace qvx::python
