/*
 * Remembers node lookup answers for one counter value, split by key kind so that each kind matches
 * in its own way. The finds never check the counter themselves, so `sync` has to run before them,
 * or answers from older nodes come back. Entries for objects and strs own references, which
 * `clear` gives up and `traverse` reports to the garbage collector.
 */
#include "python/classes/common/revision_cache.hpp"

#include <utility>

#include "python/py/errors.hpp"

namespace qvx::python {

void RevisionCache::sync(std::uint64_t seq) {
  if (revision_ == seq) return;
  clear();
  // Stamped last, since `clear` resets the stamp to `kNever`.
  revision_ = seq;
}

void RevisionCache::clear() {
  // Moved out first: releasing an object may run Python code that reaches this cache again.
  auto ident = std::move(ident_);
  auto strs = std::move(strs_);
  // A moved-from map has unspecified contents, so it is emptied explicitly.
  ident_.clear();
  strs_.clear();
  ints_.clear();
  absent_ints_.clear();
  revision_ = kNever;
}

const RevisionCache::IdentEntry* RevisionCache::find_ident(PyObject* o) const {
  auto it = ident_.find(reinterpret_cast<std::uintptr_t>(o));
  return it == ident_.end() ? nullptr : &it->second;
}

void RevisionCache::put_ident(PyObject* o, std::optional<std::uint64_t> index) {
  auto& e = ident_[reinterpret_cast<std::uintptr_t>(o)];
  if (!e.obj) e.obj = py::Ref::borrow(o);
  // A later put without an index keeps the one already known.
  if (index) e.index = index;
}

std::optional<std::uint64_t> RevisionCache::find_int(std::int64_t v) const {
  auto it = ints_.find(v);
  if (it == ints_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint64_t> RevisionCache::find_str(PyObject* s, Py_hash_t h) const {
  auto [lo, hi] = strs_.equal_range(h);
  // Different strs can share a hash, so equality decides.
  for (auto it = lo; it != hi; ++it) {
    if (it->second.s.get() == s) return it->second.index;
    int eq = PyObject_RichCompareBool(it->second.s.get(), s, Py_EQ);
    if (eq < 0) py::throw_already_set();
    if (eq == 1) return it->second.index;
  }
  return std::nullopt;
}

void RevisionCache::put_str(PyObject* s, Py_hash_t h, std::uint64_t index) {
  // Adds without looking for an equal str: putting one twice leaves two entries.
  strs_.emplace(h, StrEntry{py::Ref::borrow(s), index});
}

int RevisionCache::traverse(visitproc visit, void* arg) const {
  for (const auto& [_, e] : ident_) Py_VISIT(e.obj.get());
  for (const auto& [_, e] : strs_) Py_VISIT(e.s.get());
  return 0;
}

}  // namespace qvx::python
