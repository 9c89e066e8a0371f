#pragma once
// Answers of membership tests and node-index lookups, valid for one value of a graph's node-mutation
// counter. Entries are keyed so that they agree with canonical node keys: exact ints by value, exact
// strs by hash and equality (both exact for these types), every other object by identity (the entry
// holds the object, so its address cannot be reused while cached). Python equality alone would be
// coarser than the keys: (1.0, 2) == (1, 2), yet the two can name different nodes.
// Reached with the interpreter lock held, through a borrowed graph.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

class RevisionCache {
 public:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  // Empties the cache when it belongs to another counter value, then stamps it.
  void sync(std::uint64_t seq);
  void clear();
  std::uint64_t revision() const noexcept { return revision_; }

  // Identity-keyed entries for objects that are neither exact str nor exact int.
  struct IdentEntry {
    py::Ref obj;
    std::optional<std::uint64_t> index;  // known dense index
  };
  const IdentEntry* find_ident(PyObject* o) const;
  void put_ident(PyObject* o, std::optional<std::uint64_t> index);

  std::optional<std::uint64_t> find_int(std::int64_t v) const;
  void put_int(std::int64_t v, std::uint64_t index) { ints_[v] = index; }
  bool int_absent(std::int64_t v) const { return absent_ints_.count(v) != 0; }
  void put_absent_int(std::int64_t v) { absent_ints_.insert(v); }

  // Exact str: equality of exact strs is equality of their keys. Throws ErrorAlreadySet when the
  // comparison raises (it cannot for exact strs, but the interface stays honest).
  std::optional<std::uint64_t> find_str(PyObject* s, Py_hash_t h) const;
  void put_str(PyObject* s, Py_hash_t h, std::uint64_t index);

  int traverse(visitproc visit, void* arg) const;
  std::size_t size() const noexcept { return ident_.size() + ints_.size() + absent_ints_.size() + strs_.size(); }

 private:
  struct StrEntry {
    py::Ref s;
    std::uint64_t index;
  };
  std::unordered_map<std::uintptr_t, IdentEntry> ident_;
  std::unordered_map<std::int64_t, std::uint64_t> ints_;
  std::unordered_set<std::int64_t> absent_ints_;
  std::unordered_multimap<Py_hash_t, StrEntry> strs_;
  std::uint64_t revision_ = kNever;
};

}  // namespace qvx::python
