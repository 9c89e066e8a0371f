#pragma once
// An update of an existing edge's live dict that the store's merge after it can still take back.

#include <Python.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

// live.update(attr) made before the store merges the same items, and taken back (the values it
// replaced put back, the keys it added deleted) unless `keep()` is called: a merge that runs short
// after the dict took the items leaves the edge as it was. Taking back neither allocates nor
// moves a key, so the dict reads exactly as before, order included. The replaced values are read
// first, before anything changes; an update that fails part-way is taken back and raises.
class LiveDictUpdate {
 public:
  LiveDictUpdate(PyObject* live, PyObject* attr);
  ~LiveDictUpdate() { finish(); }
  LiveDictUpdate(const LiveDictUpdate&) = delete;
  LiveDictUpdate& operator=(const LiveDictUpdate&) = delete;
  void keep() noexcept { kept_ = true; }

 private:
  // Takes the update back unless kept, then lets go of the keys and values held.
  void finish() noexcept;
  void take_back() noexcept;
  void release() noexcept;

  py::Ref live_;
  // Each key of the update with the value it replaced (null: the key was not there). Small updates,
  // the usual ones, stay in place.
  static constexpr std::size_t kInPlace = 4;
  std::pair<PyObject*, PyObject*> in_place_[kInPlace] = {};
  std::vector<std::pair<PyObject*, PyObject*>> more_;
  std::size_t count_ = 0;
  bool kept_ = false;
  // Where the entries went is fixed by the update's size, not by how many were read: an update
  // refused part-way through a large one holds its entries in more_.
  bool spilled_ = false;

  std::pair<PyObject*, PyObject*>* entries() noexcept { return spilled_ ? more_.data() : in_place_; }
};

}  // namespace qvx::python
